// Canned answers used when the page runs in a plain browser, without the window host. Only a
// development build reaches this folder: the bridge imports it behind the development flag.

import { mockCleaning } from "./cleaning";
import { mockDuplicates } from "./duplicates";
import { mockExplore } from "./explore";
import { mockHistory } from "./history";
import type { CommandName, Settings, SettingsArgs } from "../records";

// The mock keeps its settings for as long as the page is open, like the window keeps them on disk.
let mockSettings: Settings = {
  large_file_min_mb: 50,
  old_download_days: 60,
  explore_root: "",
  size_mode: "disk",
  excluded_folders: [],
  notice: "",
};

function mockSettingsCommand(name: string, args: Record<string, unknown>): Settings | undefined {
  const path = typeof args.path === "string" ? args.path : "";
  const folders = mockSettings.excluded_folders;
  if (name === "set_settings") {
    const next = args as unknown as SettingsArgs;
    mockSettings = {
      large_file_min_mb: next.largeFileMinMb,
      old_download_days: next.oldDownloadDays,
      explore_root: next.exploreRoot,
      size_mode: next.sizeMode,
      excluded_folders: [...next.excludedFolders],
      notice: "",
    };
  } else if (name === "exclude_folder") {
    if (!/^(?:[A-Za-z]:\\|\/)/.test(path)) throw new Error(`${path} is not an absolute folder`);
    if (!folders.includes(path))
      mockSettings = { ...mockSettings, excluded_folders: [...folders, path] };
  } else if (name === "include_folder") {
    mockSettings = { ...mockSettings, excluded_folders: folders.filter((f) => f !== path) };
  } else if (name !== "get_settings") {
    return undefined;
  }
  return mockSettings;
}

const mockTable: Partial<Record<CommandName, () => unknown>> = {
  get_system_info: () => ({ hostname: "DEV-PC", os_type: "Windows", home_dir: "C:\\Users\\Dev" }),
  get_drives: () => [
    {
      letter: "C:",
      name: "Windows",
      fs_type: "NTFS",
      total: 500_000_000_000,
      used: 250_000_000_000,
      free: 250_000_000_000,
      reserved: 0,
    },
  ],
  scan_categories: () => [
    { name: "Documents", icon: "📄", size: 10_000_000_000, items: 1200, paths: ["C:\\Docs"] },
    { name: "Videos", icon: "🎬", size: 50_000_000_000, items: 100, paths: ["C:\\Videos"] },
  ],
  get_installed_apps: () => [
    { name: "VS Code", publisher: "Microsoft", install_date: "2024-01-01", size: 500_000_000 },
  ],
};

/**
 * The canned result for a command name; the explore, duplicates, cleaning, history and settings
 * commands read their arguments (and answer a rejected promise where the window would answer an error).
 */
export function mockCommand(name: string, args: Record<string, unknown> = {}): unknown {
  try {
    const explored =
      mockExplore(name, args) ??
      mockDuplicates(name, args) ??
      mockCleaning(name, args) ??
      mockHistory(name, args) ??
      mockSettingsCommand(name, args);
    if (explored !== undefined) return explored;
  } catch (error) {
    return Promise.reject(error instanceof Error ? error : new Error(String(error)));
  }
  const answer = mockTable[name as CommandName];
  return answer ? answer() : null;
}
