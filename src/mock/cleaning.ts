// The findings and cleaning commands for a plain browser: a few large files and old downloads
// (one of them both, two names of one hard-linked file, a sparse disk image), temporary files
// and a trash that previews and removes as the window does, moves to the trash that free nothing.

import type {
  CleanPlan,
  DeleteItem,
  DeleteResult,
  DuplicateGroup,
  FileInfo,
  PathsResult,
  PlanItem,
  RecycleBinInfo,
  TempInfo,
} from "../records";

const HOME = "C:\\Users\\Dev";
const DAY = 86_400_000;
const blocks = (size: number) => Math.ceil(size / 4096) * 4096;
const stamp = (daysOld: number) =>
  new Date(Date.UTC(2026, 11, 1) - daysOld * DAY).toISOString().slice(0, 19);

interface MockFile extends FileInfo {
  disk_size: number;
  file_id: string;
}

let nextInode = 100;
function mockFile(folder: string, name: string, size: number, daysOld: number, extra = {}) {
  const ext = name.includes(".") ? (name.split(".").pop() ?? "") : "";
  const made: MockFile = {
    path: `${HOME}\\${folder}\\${name}`,
    name,
    size,
    disk_size: blocks(size),
    modified: stamp(daysOld),
    accessed: stamp(daysOld),
    ext,
    is_dir: false,
    sparse: false,
    file_id: `2049:${String(++nextInode)}`,
    ...extra,
  };
  return made;
}

const iso = mockFile("Downloads", "debian-12-amd64-DVD-1.iso", 3_900_000_000, 400);
const video = mockFile("Videos", "big_video.mp4", 5_000_000_000, 30);
// Two names of one file: listed twice, counted once.
const linked = mockFile("Videos", "trip.mkv", 900_000_000, 200);
const link = { ...linked, path: `${HOME}\\Backup\\trip.mkv` };
const image = mockFile("VMs", "disk.img", 8_589_934_592, 90, {
  disk_size: 1_200_000_000,
  sparse: true,
});
const setup = mockFile("Downloads", "setup-2.4.exe", 84_000_000, 120);

let files: MockFile[] = [image, video, iso, linked, link, setup];
const isLarge = (f: MockFile) => f.size >= 50 * 1024 * 1024;
const isOldDownload = (f: MockFile) => f.path.startsWith(`${HOME}\\Downloads\\`);

interface Entry {
  path: string;
  name: string;
  size: number;
  disk_size: number;
  original_path: string;
}

const temp = (name: string, size: number): Entry => {
  const path = `${HOME}\\AppData\\Local\\Temp\\${name}`;
  return { path, name, size, disk_size: blocks(size), original_path: path };
};
let tempEntries: Entry[] = [
  temp("crash-2026-10-02.dmp", 640_000_000),
  temp("setup-cache", 410_000_000),
  ...Array.from({ length: 40 }, (_, i) => temp(`tmp${String(i)}.log`, 9_000_000 + i * 1000)),
];
let trash: Entry[] = [
  {
    path: "$Recycle.Bin\\old-report.pdf",
    name: "old-report.pdf",
    size: 2_400_000,
    disk_size: blocks(2_400_000),
    original_path: `${HOME}\\Documents\\old-report.pdf`,
  },
  {
    path: "$Recycle.Bin\\holiday.mov",
    name: "holiday.mov",
    size: 980_000_000,
    disk_size: blocks(980_000_000),
    original_path: `${HOME}\\Videos\\holiday.mov`,
  },
];

const sum = (list: readonly Entry[], key: "size" | "disk_size") =>
  list.reduce((total, e) => total + e[key], 0);

// The plans kept until run or replaced, as the window keeps them.
let lastPlan = 0;
const plans = new Map<CleanPlan["action"], { id: number; paths: Set<string> }>();

function preview(action: CleanPlan["action"], entries: readonly Entry[]): CleanPlan {
  const id = ++lastPlan;
  plans.set(action, { id, paths: new Set(entries.map((e) => e.path)) });
  const largest = [...entries].sort((a, b) => b.disk_size - a.disk_size).slice(0, 200);
  const items: PlanItem[] = largest.map((e) => ({ ...e, is_dir: !e.name.includes(".") }));
  return {
    plan_id: id,
    action,
    count: entries.length,
    size: sum(entries, "size"),
    disk_size: sum(entries, "disk_size"),
    items,
    more: entries.length - items.length,
  };
}

/** Removes for good the entries of the plan `planId`, and nothing added since. */
function runPlan(action: CleanPlan["action"], planId: unknown, entries: Entry[]) {
  const plan = plans.get(action);
  if (!plan || plan.id !== planId)
    throw new Error("This cleaning plan is no longer current; preview it again");
  plans.delete(action);
  const going = entries.filter((e) => plan.paths.has(e.path));
  const result: DeleteResult = {
    freed_space: sum(going, "disk_size"),
    deleted_count: going.length,
    errors: [],
    moved_to_trash: 0,
  };
  return { result, left: entries.filter((e) => !plan.paths.has(e.path)) };
}

function deleteItems(items: DeleteItem[]): PathsResult {
  const result: PathsResult = {
    freed_space: 0,
    deleted_count: 0,
    errors: [],
    moved_to_trash: 0,
    outcomes: [],
  };
  for (const item of items) {
    const found = files.find((f) => f.path === item.path);
    if (!found) {
      const message = "No such file or directory (os error 2)";
      result.errors.push(`${item.path}: ${message}`);
      result.outcomes.push({ path: item.path, kind: "missing", message });
      continue;
    }
    files = files.filter((f) => f !== found);
    const shared = files.some((f) => f.file_id === found.file_id);
    const moved = shared ? 0 : found.disk_size;
    if (item.move_to_trash) {
      result.moved_to_trash = (result.moved_to_trash ?? 0) + moved;
      trash.push({ ...found, path: `$Recycle.Bin\\${found.name}`, original_path: found.path });
    } else {
      result.freed_space += moved;
    }
    result.deleted_count++;
    result.outcomes.push({ path: item.path, kind: "gone", message: "" });
  }
  return result;
}

const tempInfo = (): TempInfo => ({
  total_size: sum(tempEntries, "size"),
  total_disk_size: sum(tempEntries, "disk_size"),
  total_files: tempEntries.length,
  details: [
    {
      path: `${HOME}\\AppData\\Local\\Temp`,
      size: sum(tempEntries, "size"),
      disk_size: sum(tempEntries, "disk_size"),
      files: tempEntries.length,
    },
  ],
});

const binInfo = (): RecycleBinInfo => ({
  size: sum(trash, "size"),
  count: trash.length,
  disk_size: sum(trash, "disk_size"),
});

function duplicates(): DuplicateGroup[] {
  const copies = files.filter((f) => f.name === "trip.mkv");
  return copies.length < 2
    ? []
    : [{ size: linked.size, count: copies.length, wasted_space: linked.size, files: copies }];
}

/** The mock's answer to a findings or cleaning command, or undefined for any other command. */
export function mockCleaning(name: string, args: Record<string, unknown>): unknown {
  switch (name) {
    case "find_large_files":
      return files.filter(isLarge).sort((a, b) => b.disk_size - a.disk_size);
    case "find_old_downloads":
      return files.filter(isOldDownload);
    case "find_duplicates":
      return duplicates();
    case "get_temp_info":
      return tempInfo();
    case "preview_clean_temp":
      return preview("clean_temp", tempEntries);
    case "clean_temp_files": {
      const { result, left } = runPlan("clean_temp", args.planId, tempEntries);
      tempEntries = left;
      return result;
    }
    case "get_recycle_bin_size":
      return binInfo();
    case "preview_empty_trash":
      return preview("empty_trash", trash);
    case "empty_recycle_bin": {
      const { result, left } = runPlan("empty_trash", args.planId, trash);
      trash = left;
      return result;
    }
    case "delete_items":
      return deleteItems((args.items ?? []) as DeleteItem[]);
    default:
      return undefined;
  }
}
