// A state holder as it is after start-up, seeded with chosen findings, for the action tests.

import { vi } from "vitest";
import { createAppState, type AppData, type AppDeps } from "../appState";
import type { Confirm } from "../confirmation";
import type { CommandName } from "../records";
import { drive, fakeBackend, settingsRecord, type Answer } from "./fakeBackend";

const refreshAnswers = {
  get_temp_info: { total_size: 0, total_files: 0 },
  get_recycle_bin_size: { size: 0, count: 0 },
  get_drives: [drive("/")],
};
export const REFRESH: CommandName[] = ["get_temp_info", "get_recycle_bin_size", "get_drives"];

/** A store whose state starts from `data`, answering from `table` plus the refresh commands. */
export async function storeWith(
  data: Partial<AppData>,
  table: Partial<Record<CommandName, Answer>> = {},
  extra: Partial<AppDeps> = {},
) {
  const backend = fakeBackend({ ...refreshAnswers, ...table });
  const logError = vi.fn();
  const confirm = vi.fn<Confirm>(() => true);
  const alert = vi.fn();
  const schedule = vi.fn();
  // Seed the findings through a scan answered with `data`, so the store is as after start-up.
  const seed = fakeBackend({
    get_settings: data.settings ?? settingsRecord(),
    get_system_info: { hostname: "h", home_dir: "/home/ann" },
    get_drives: data.drives ?? [drive("/")],
    scan_categories: [],
    find_large_files: data.largeFiles ?? [],
    find_old_downloads: data.oldDownloads ?? [],
    get_temp_info: data.tempInfo ?? null,
    get_recycle_bin_size: data.recycleBin ?? null,
    find_duplicates: data.duplicates ?? [],
    get_installed_apps: data.installedApps ?? [],
  });
  let call = seed.call;
  const store = createAppState({
    call: ((name: CommandName, args?: unknown) =>
      (call as (n: CommandName, a?: unknown) => Promise<unknown>)(name, args)) as AppDeps["call"],
    delay: () => Promise.resolve(),
    logError,
    confirm,
    alert,
    schedule,
    ...extra,
  });
  await store.runScan();
  call = backend.call;
  return { store, backend, logError, confirm, alert, schedule };
}
