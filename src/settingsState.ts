// What the page knows about the lasting settings: their limits and defaults (the backend's own,
// repeated so the form can say them), the record as `set_settings` takes it, and the findings
// an excluded folder takes off the screens.

import { isInside } from "./exploreState";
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
