// Records of the history of scans for tests: snapshots, folder changes written as sizes before
// and after, and the answer of a comparison.

import type { ChangePoint, ChangesResult, FolderChange, SnapshotRecord } from "../records";

/** Noon UTC on `date` (YYYY-MM-DD), as the backend writes times: the same day in any zone. */
export const at = (date: string) => `${date}T12:00:00`;

export const snapshot = (id: number, time: string, root = "/home/ann"): SnapshotRecord => ({
  id,
  time,
  root,
  apparent: 1000 * id,
  disk: 1000 * id,
  entries: 10 * id,
});

/**
 * A folder's change from `before` to `after` (apparent bytes; on disk the same unless `disk`
 * gives [before, after]). The status is the backend's: by the change on disk.
 */
export function change(
  path: string,
  before: number,
  after: number,
  disk: [number, number] = [before, after],
  status?: FolderChange["status"],
): FolderChange {
  const [diskBefore, diskAfter] = disk;
  const byDisk =
    diskBefore === 0
      ? "new"
      : diskAfter === 0
        ? "gone"
        : diskAfter > diskBefore
          ? "grew"
          : "shrank";
  return {
    path,
    status: status ?? byDisk,
    apparent_before: before,
    apparent_after: after,
    apparent_delta: after - before,
    disk_before: diskBefore,
    disk_after: diskAfter,
    disk_delta: diskAfter - diskBefore,
  };
}

/** The answer of a comparison of `root` between `from` and `to`. */
export function changesResult(
  changes: FolderChange[],
  from: ChangePoint = 1,
  to: ChangePoint = "now",
  root = "/home/ann",
): ChangesResult {
  const end = (point: ChangePoint) => ({
    id: point === "now" ? null : point,
    time: at("2026-12-01"),
    root,
  });
  return { from: end(from), to: end(to), changes, new_large_files: [] };
}
