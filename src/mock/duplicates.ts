// The duplicates commands for a plain browser: a short verification that pushes its progress as
// the window's host does, a few verified groups under the chosen folder, and moves to the trash.

import {
  JOB_EVENT,
  type DuplicatesStatus,
  type PathOutcome,
  type PathsResult,
  type VerifiedDuplicates,
  type VerifiedGroup,
} from "../records";

const JOB_MS = 1500;
const TICK_MS = 150;
const MIB = 1024 * 1024;

const idle: DuplicatesStatus = {
  state: "idle",
  root: "",
  min_size: 0,
  files: 0,
  files_hashed: 0,
  bytes_to_hash: 0,
  bytes_hashed: 0,
  current_file: "",
  skipped: 0,
  groups: 0,
  wasted_space: 0,
  elapsed_ms: 0,
  complete: false,
  error: "",
};

let status = idle;
let groups: VerifiedGroup[] = [];
let timer: ReturnType<typeof setInterval> | null = null;

function makeGroups(root: string, minSize: number): VerifiedGroup[] {
  const sep = root.includes("\\") ? "\\" : "/";
  const base = root.replace(/[/\\]$/, "");
  const copy = (folder: string, name: string, size: number, daysOld: number) => {
    const dir = `${base}${sep}${folder.split("/").join(sep)}`;
    const modified = new Date(Date.UTC(2026, 10, 30) - daysOld * 86_400_000)
      .toISOString()
      .slice(0, 19);
    const disk_size = Math.ceil(size / 4096) * 4096;
    return { path: `${dir}${sep}${name}`, name, folder: dir, modified, size, disk_size };
  };
  const made = [
    [
      ["Videos", "trip.mp4", 740 * MIB, 200],
      ["Backup/Videos", "trip.mp4", 740 * MIB, 30],
    ],
    [
      ["Downloads", "setup-2.4.iso", 310 * MIB, 90],
      ["Downloads/old", "setup-2.4 (1).iso", 310 * MIB, 80],
      ["Backup", "setup-2.4.iso", 310 * MIB, 10],
    ],
    [
      ["Pictures", "IMG_0412.jpg", 4 * MIB, 400],
      ["Pictures/Export", "IMG_0412.jpg", 4 * MIB, 400],
      ["Backup/Pictures", "IMG_0412.jpg", 4 * MIB, 12],
      ["Desktop", "IMG_0412 copy.jpg", 4 * MIB, 3],
    ],
  ] as const;
  return made
    .map((copies, id) => {
      const files = copies.map(([folder, name, size, days]) => copy(folder, name, size, days));
      const size = files[0]?.size ?? 0;
      return { id, size, count: files.length, wasted_space: size * (files.length - 1), files };
    })
    .filter((g) => g.size >= minSize);
}

function push() {
  window.dispatchEvent(new CustomEvent(JOB_EVENT, { detail: { job: "duplicates", status } }));
}

const totals = (list: VerifiedGroup[]) => ({
  groups: list.length,
  wasted_space: list.reduce((t, g) => t + g.wasted_space, 0),
});

function start({ rootPath, minSize }: { rootPath: string; minSize: number }): DuplicatesStatus {
  if (timer) clearInterval(timer);
  const found = makeGroups(rootPath, minSize);
  const files = found.flatMap((g) => g.files);
  const toHash = files.reduce((t, f) => t + f.size, 0);
  const started = Date.now();
  groups = [];
  status = { ...idle, state: "running", root: rootPath, min_size: minSize, files: files.length };
  status = { ...status, bytes_to_hash: toHash };
  const tick = () => {
    const share = Math.min(1, (Date.now() - started) / JOB_MS);
    const at = Math.min(files.length - 1, Math.floor(share * files.length));
    status = {
      ...status,
      files_hashed: Math.round(files.length * share),
      bytes_hashed: Math.round(toHash * share),
      current_file: files[at]?.path ?? "",
      elapsed_ms: Date.now() - started,
    };
    if (share >= 1 && timer) {
      clearInterval(timer);
      timer = null;
      groups = found;
      status = { ...status, state: "done", complete: true, current_file: "", ...totals(found) };
    }
    push();
  };
  timer = setInterval(tick, TICK_MS);
  tick();
  return status;
}

function stop(): DuplicatesStatus {
  if (timer) {
    clearInterval(timer);
    timer = null;
    status = { ...status, state: "stopped", complete: false, current_file: "" };
    setTimeout(push, 0);
  }
  return status;
}

function list(): VerifiedDuplicates {
  if (status.state === "running") throw new Error("The duplicate verification is still running");
  if (status.state === "idle") throw new Error("No duplicate verification has run");
  return { complete: status.complete, skipped: 0, groups };
}

function trash({ paths }: { paths: string[] }): PathsResult {
  const wanted = new Set(paths);
  const fate = new Map<string, PathOutcome>();
  // A move to the trash frees nothing: its bytes are counted as moved.
  const result: PathsResult = {
    freed_space: 0,
    deleted_count: 0,
    errors: [],
    moved_to_trash: 0,
    outcomes: [],
  };
  groups = groups
    .map((group) => {
      const picked = group.files.filter((f) => wanted.has(f.path));
      if (picked.length === group.files.length) {
        const message = "every copy of its group was listed";
        result.errors.push(`${picked[0]?.path ?? ""}: ${message}`);
        for (const f of picked) fate.set(f.path, { path: f.path, kind: "refused", message });
        return group;
      }
      for (const f of picked) {
        result.moved_to_trash = (result.moved_to_trash ?? 0) + Math.ceil(f.size / 4096) * 4096;
        result.deleted_count++;
        fate.set(f.path, { path: f.path, kind: "gone", message: "" });
      }
      const files = group.files.filter((f) => !wanted.has(f.path));
      return {
        ...group,
        files,
        count: files.length,
        wasted_space: group.size * (files.length - 1),
      };
    })
    .filter((g) => g.files.length > 1);
  const unlisted = (path: string): PathOutcome => {
    const message = "not a copy of a verified group";
    result.errors.push(`${path}: ${message}`);
    return { path, kind: "refused", message };
  };
  result.outcomes = paths.map((path) => fate.get(path) ?? unlisted(path));
  return result;
}

/** The mock's answer to a duplicates command, or undefined for any other command. */
export function mockDuplicates(name: string, args: Record<string, unknown>): unknown {
  switch (name) {
    case "start_duplicates":
      return start(args as { rootPath: string; minSize: number });
    case "stop_duplicates":
      return stop();
    case "get_duplicates_status":
      return status;
    case "list_verified_duplicates":
      return list();
    case "trash_verified_duplicates":
      return trash(args as { paths: string[] });
    default:
      return undefined;
  }
}
