// A stand-in for the command bridge in tests: answers from a table, records every call, and
// can hold an answer back until the test releases it.

import type {
  CallCommand,
  CleanPlan,
  CommandName,
  PathOutcome,
  PathsResult,
  Settings,
} from "../records";

/** A value to answer with, or a function of the arguments giving it. */
export type Answer = unknown;

export interface FakeBackend {
  call: CallCommand;
  calls: { name: CommandName; args: unknown }[];
  names: () => CommandName[];
}

/** Error values in the table reject the call; functions are called with the arguments. */
export function fakeBackend(table: Partial<Record<CommandName, Answer>>): FakeBackend {
  const calls: FakeBackend["calls"] = [];
  const call = ((name: CommandName, args?: unknown) => {
    calls.push({ name, args });
    if (!(name in table)) return Promise.reject(new Error(`Command ${name} not found`));
    const entry = table[name];
    const value: unknown =
      typeof entry === "function" ? (entry as (a: unknown) => unknown)(args) : entry;
    return value instanceof Error ? Promise.reject(value) : Promise.resolve(value);
  }) as CallCommand;
  return { call, calls, names: () => calls.map((c) => c.name) };
}

/** A promise the test settles by hand, for answers that arrive later. */
export function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

export const drive = (letter: string, used = 50, total = 100, name = "") => ({
  letter,
  name,
  fs_type: "ext4",
  total,
  used,
  free: total - used,
});

export const file = (name: string, size: number, folder = "/home/ann/") => ({
  name,
  path: `${folder}${name}`,
  size,
  ext: name.includes(".") ? (name.split(".").pop() ?? "") : "",
  modified: "2024-01-01T00:00:00",
});

/** The backend's settings record: the defaults, changed by `change`. */
export const settingsRecord = (change: Partial<Settings> = {}): Settings => ({
  large_file_min_mb: 50,
  old_download_days: 60,
  explore_root: "",
  size_mode: "disk",
  excluded_folders: [],
  notice: "",
  ...change,
});

/** A full, successful scan's answers, for tests that need findings in place. */
export const scanAnswers = () => ({
  get_settings: settingsRecord(),
  get_system_info: { hostname: "ann-pc", home_dir: "/home/ann" },
  get_drives: [drive("/", 60, 100, "root"), drive("/data", 10, 100, "Data")],
  scan_categories: [
    { name: "Documents", icon: "📄", size: 10, items: 3, paths: ["/home/ann/Documents"] },
  ],
  find_large_files: [file("a.mp4", 300), file("b.iso", 200)],
  find_old_downloads: [file("setup.msi", 40, "/home/ann/Downloads/")],
  get_temp_info: { total_size: 70, total_files: 7 },
  get_recycle_bin_size: { size: 30, count: 3 },
  find_duplicates: [{ size: 5, count: 2, wasted_space: 5, files: [] }],
  get_installed_apps: [{ name: "Gimp", publisher: "GNOME", size: 1000 }],
});

/** A plan a preview answers: its entries (name and bytes on disk), `more` beyond them. */
export const plan = (
  action: CleanPlan["action"],
  entries: { name: string; disk_size: number; size?: number }[],
  plan_id = 7,
  more = 0,
  folder = action === "clean_temp" ? "/var/tmp/" : "/home/ann/.local/share/Trash/files/",
): CleanPlan => {
  const items = entries.map(({ name, disk_size, size }) => ({
    path: `${folder}${name}`,
    name,
    size: size ?? disk_size,
    disk_size,
    is_dir: false,
    original_path: `${folder}${name}`,
  }));
  const total = (key: "size" | "disk_size") => items.reduce((t, i) => t + i[key], 0);
  return {
    plan_id,
    action,
    count: items.length + more,
    size: total("size"),
    disk_size: total("disk_size"),
    items,
    more,
  };
};

/** A plan run's answer: bytes freed for good, items gone, errors, bytes moved. */
export const removal = (
  freed_space: number,
  deleted_count: number,
  errors: string[] = [],
  moved_to_trash = 0,
) => ({ freed_space, deleted_count, errors, moved_to_trash });

/** What became of a path: its kind, or its kind and the backend's message. */
export type Fate = PathOutcome["kind"] | [PathOutcome["kind"], string];

/** The paths a removal command was sent: its `paths`, or the paths of its `items`. */
export function sentPaths(args: unknown): string[] {
  const sent = args as { paths?: string[]; items?: { path: string }[] };
  return sent.paths ?? sent.items?.map((i) => i.path) ?? [];
}

/**
 * The answer of a removal sent `paths`: every path gone unless `fates` says otherwise, with the
 * bytes freed for good and moved to the trash; the error texts name each path that was not.
 */
export function pathsResult(
  paths: readonly string[],
  freed_space = 0,
  moved_to_trash = 0,
  fates: Record<string, Fate> = {},
): PathsResult {
  const outcomes = paths.map((path): PathOutcome => {
    const fate = fates[path] ?? "gone";
    const [kind, message] = Array.isArray(fate) ? fate : [fate, fate === "gone" ? "" : fate];
    return { path, kind, message };
  });
  const stayed = outcomes.filter((o) => o.kind !== "gone");
  return {
    freed_space,
    deleted_count: outcomes.length - stayed.length,
    errors: stayed.map((o) => `${o.path}: ${o.message}`),
    moved_to_trash,
    outcomes,
  };
}

/** `pathsResult` as a fake backend's answer: for whichever paths the call was sent. */
export const forPaths =
  (freed_space = 0, moved_to_trash = 0, fates: Record<string, Fate> = {}) =>
  (args: unknown): PathsResult =>
    pathsResult(sentPaths(args), freed_space, moved_to_trash, fates);
