// What the page knows about the lasting settings: their limits and defaults (the backend's own,
// repeated so the form can say them), the record as `set_settings` takes it, the findings an
// excluded folder takes off the screens, and the actions that read and change the settings.

import type { Core } from "./appState";
import { isInside } from "./exploreState";
import { baseName } from "./outcome";
import type { DuplicateGroup, FileInfo, Settings, SettingsArgs, SizeMode } from "./records";

/** The scan's thresholds when the settings could not be read. */
export const DEFAULT_LARGE_FILE_MB = 50;
export const DEFAULT_OLD_DOWNLOAD_DAYS = 60;

/** Sizes on disk, as du counts them, unless the user asked for apparent sizes. */
export const DEFAULT_SIZE_MODE: SizeMode = "disk";

/** The sizes every screen shows: the settings' choice, or sizes on disk when they are unknown. */
export const sizeModeOf = (settings: Settings | null): SizeMode =>
  settings?.size_mode ?? DEFAULT_SIZE_MODE;

/** The ranges the backend accepts; the form's fields carry them too. */
export const LARGE_FILE_MB_LIMITS = { min: 1, max: 1_048_576 } as const;
export const OLD_DOWNLOAD_DAYS_LIMITS = { min: 1, max: 36_500 } as const;
export const MAX_EXCLUDED_FOLDERS = 256;

/** The thresholds the scan uses: the settings' own, or the defaults when they are unknown. */
export function scanThresholds(settings: Settings | null): { minSizeMb: number; daysOld: number } {
  return {
    minSizeMb: settings?.large_file_min_mb ?? DEFAULT_LARGE_FILE_MB,
    daysOld: settings?.old_download_days ?? DEFAULT_OLD_DOWNLOAD_DAYS,
  };
}

/** The record in the shape `set_settings` takes, every field present. */
export function settingsArgs(settings: Settings): SettingsArgs {
  return {
    largeFileMinMb: settings.large_file_min_mb,
    oldDownloadDays: settings.old_download_days,
    exploreRoot: settings.explore_root,
    sizeMode: settings.size_mode,
    excludedFolders: [...settings.excluded_folders],
  };
}

/** Whether `path` is one of `folders` or lies below one. */
export function isExcluded(path: string, folders: readonly string[]): boolean {
  return folders.some((folder) => isInside(path, folder));
}

/** The files of `files` outside every folder of `folders`. */
export function filesOutside(files: FileInfo[], folders: readonly string[]): FileInfo[] {
  if (folders.length === 0) return files;
  const kept = files.filter((f) => !isExcluded(f.path, folders));
  return kept.length === files.length ? files : kept;
}

/**
 * The groups of `groups` with their copies in `folders` taken out; a group left with fewer than
 * two copies is no longer a group of duplicates. A group the backend sent without its files is
 * kept as it is: nothing says where its copies are.
 */
export function groupsOutside(
  groups: DuplicateGroup[],
  folders: readonly string[],
): DuplicateGroup[] {
  if (folders.length === 0) return groups;
  const result: DuplicateGroup[] = [];
  let changed = false;
  for (const group of groups) {
    const files = filesOutside(group.files, folders);
    if (files === group.files) {
      result.push(group);
      continue;
    }
    changed = true;
    if (files.length < 2) continue;
    const count = files.length;
    result.push({ ...group, files, count, wasted_space: group.size * (count - 1) });
  }
  return changed ? result : groups;
}

/** How a save of the settings went: stored, or the backend's reason it was not. */
export type SaveOutcome = { saved: true } | { saved: false; error: string };

/** What the settings tell the other concerns. */
export interface SettingsHooks {
  /** Explore's kept root ("" = home) and the size mode every screen shows. */
  useSettings: (exploreRoot: string, sizeMode: SizeMode) => void;
  /** Findings left the lists: the selection keeps only what is still there. */
  unlisted: () => void;
}

export function createSettings(core: Core, hooks: SettingsHooks) {
  const { call, update, attempt } = core;

  // A notice the backend gives once stays once, however often it is read again.
  const noticed = new Set<string>();
  const tellNotice = (settings: Settings) => {
    if (settings.notice === "" || noticed.has(settings.notice)) return;
    noticed.add(settings.notice);
    core.notify("partial", "Settings were reset", [settings.notice]);
  };

  /** The record the scan read first: kept, and its root and size mode applied. */
  const read = (settings: Settings) => {
    update({ settings });
    tellNotice(settings);
    hooks.useSettings(settings.explore_root, settings.size_mode);
  };

  // Changes go one after another, each from the record the previous one answered, so two quick
  // changes (a size mode, then a root) never write over each other.
  let turn: Promise<unknown> = Promise.resolve();
  const inTurn = <T>(task: () => Promise<T>): Promise<T> => {
    const mine = turn.then(task, task);
    turn = mine.catch(() => undefined);
    return mine;
  };

  /** Takes the backend's stored record and takes what it now excludes off the screens. */
  const adopt = (settings: Settings) => {
    const folders = settings.excluded_folders;
    update((s) => ({
      settings,
      largeFiles: filesOutside(s.largeFiles, folders),
      oldDownloads: filesOutside(s.oldDownloads, folders),
      duplicates: groupsOutside(s.duplicates, folders),
    }));
    hooks.useSettings(settings.explore_root, settings.size_mode);
    hooks.unlisted();
  };

  /** Reads the settings again, after they could not be read by the scan. */
  const reloadSettings = (): Promise<void> =>
    inTurn(async () => {
      const got = await attempt(() => call("get_settings"), {
        log: "Reading the settings failed:",
        title: "Could not read the settings",
      });
      if (!got.ok) return;
      tellNotice(got.value);
      adopt(got.value);
      update((s) => ({ scanFailures: s.scanFailures.filter((f) => f.stage !== "Settings") }));
    });

  /** Stores `next` as the lasting settings; answers why not when the backend refused. */
  const saveSettings = (next: SettingsArgs): Promise<SaveOutcome> =>
    inTurn(async () => {
      const stored = await attempt(() => call("set_settings", next), {
        log: "Saving the settings failed:",
      });
      if (!stored.ok) return { saved: false, error: stored.error };
      adopt(stored.value);
      return { saved: true };
    });

  /** Leaves `path` and all below it out of every scan and cleaning from now on. */
  const excludeFolder = (path: string): Promise<void> =>
    inTurn(async () => {
      const stored = await attempt(() => call("exclude_folder", { path }), {
        log: `Excluding ${path} failed:`,
        title: `Could not exclude ${baseName(path)}`,
      });
      if (stored.ok) adopt(stored.value);
    });

  /** Takes `path` off the excluded folders; its files come back with the next scan. */
  const includeFolder = (path: string): Promise<void> =>
    inTurn(async () => {
      const stored = await attempt(() => call("include_folder", { path }), {
        log: `Including ${path} again failed:`,
        title: `Could not include ${baseName(path)} again`,
      });
      if (stored.ok) adopt(stored.value);
    });

  /** Keeps Explore's root or size mode when the user changes it there. */
  const rememberExplore = (change: { exploreRoot?: string; sizeMode?: SizeMode }): Promise<void> =>
    inTurn(async () => {
      const current = core.state().settings;
      // Unread settings are never written: the excluded folders would be lost with them.
      if (!current) return;
      const next = { ...settingsArgs(current), ...change };
      const stored = await attempt(() => call("set_settings", next), {
        log: "Saving the Explore settings failed:",
        title: "Could not keep the Explore setting",
      });
      if (stored.ok) update({ settings: stored.value });
    });

  return { read, reloadSettings, saveSettings, excludeFolder, includeFolder, rememberExplore };
}
