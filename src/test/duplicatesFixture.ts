// Verified groups and job statuses for the duplicates tests.

import type { DuplicatesStatus, VerifiedCopy, VerifiedGroup } from "../records";

export const MIB = 1024 * 1024;

export const copy = (path: string, modified: string, size = MIB): VerifiedCopy => {
  const at = path.lastIndexOf("/");
  return { path, name: path.slice(at + 1), folder: path.slice(0, at), modified, size };
};

export const group = (id: number, files: VerifiedCopy[]): VerifiedGroup => {
  const size = files[0]?.size ?? 0;
  return { id, size, count: files.length, wasted_space: size * (files.length - 1), files };
};

export const jobStatus = (
  state: DuplicatesStatus["state"],
  root = "/home/ann",
  more: Partial<DuplicatesStatus> = {},
): DuplicatesStatus => ({
  state,
  root,
  min_size: MIB,
  files: 0,
  files_hashed: 0,
  bytes_to_hash: 0,
  bytes_hashed: 0,
  current_file: "",
  skipped: 0,
  groups: 0,
  wasted_space: 0,
  elapsed_ms: 0,
  complete: state === "done",
  error: "",
  ...more,
});

/** Three groups under /home/ann: two copies, three copies, and four with a tie in time. */
export const GROUPS: VerifiedGroup[] = [
  group(1, [
    copy("/home/ann/Videos/trip.mp4", "2024-05-01T10:00:00"),
    copy("/home/ann/Backup/trip.mp4", "2024-06-01T10:00:00"),
  ]),
  group(2, [
    copy("/home/ann/Backup/setup.iso", "2023-01-01T00:00:00", 3 * MIB),
    copy("/home/ann/Downloads/setup.iso", "2024-01-01T00:00:00", 3 * MIB),
    copy("/home/ann/Downloads/old/setup.iso", "2022-01-01T00:00:00", 3 * MIB),
  ]),
  group(3, [
    copy("/home/ann/Pictures/b.jpg", "2024-03-03T03:03:03", 2 * MIB),
    copy("/home/ann/Pictures/a.jpg", "2024-03-03T03:03:03", 2 * MIB),
    copy("/home/ann/Desktop/c.jpg", "2020-01-01T00:00:00", 2 * MIB),
    copy("/home/ann/Desktop/d.jpg", "2020-01-01T00:00:00", 2 * MIB),
  ]),
];
