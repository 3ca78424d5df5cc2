// The history commands for a plain browser: three snapshots of whatever root was explored, made
// up from the index built (each folder a little smaller the further back), a growth line, a
// drive filling up, a file chooser that picks a server's export, and "Forget history".

import type {
  ChangePoint,
  ChangesResult,
  DriveTrend,
  FolderChange,
  GrowthSummary,
  SnapshotRecord,
} from "../records";
import { mockExploreFolders } from "./explore";

const DAY = 86_400_000;
/** How many days back each kept snapshot was taken. */
const AGES = [30, 8, 1];
let forgotten = false;

const stamp = (ms: number) => new Date(ms).toISOString().slice(0, 19);

function snapshots(root: string): SnapshotRecord[] {
  if (forgotten || root === "") return [];
  const now = Date.now();
  return AGES.map((days, i) => ({
    id: i + 1,
    time: stamp(now - days * DAY),
    root,
    apparent: 0,
    disk: 0,
    entries: 9_000 + i * 400,
  })).reverse();
}

/** A folder's size `days` ago: the same, smaller, or not there yet, by a rule of its name. */
function sizeThen(path: string, size: number, days: number): number {
  let seed = 7;
  for (let i = 0; i < path.length; i++) seed = (seed * 31 + path.charCodeAt(i)) % 1_000;
  if (path.endsWith("Games") && days > 8) return 0;
  if (seed % 3 === 0) return size;
  return Math.round(size * (1 - Math.min(0.9, (days * (seed % 7)) / 200)));
}

const daysOf = (point: ChangePoint) => (point === "now" ? 0 : (AGES[point - 1] ?? 0));

function changes(args: {
  root: string;
  from: ChangePoint;
  to: ChangePoint;
  depth?: number;
  folder?: string;
}): ChangesResult {
  const [older, newer] = [daysOf(args.from), daysOf(args.to)];
  const base = args.folder ?? args.root;
  const rows: FolderChange[] = [];
  for (const f of mockExploreFolders()) {
    if (f.depth > (args.depth ?? 3) || !f.path.startsWith(base)) continue;
    const before = sizeThen(f.path, f.disk, older);
    const after = sizeThen(f.path, f.disk, newer);
    if (before === after) continue;
    const status = before === 0 ? "new" : after === 0 ? "gone" : after > before ? "grew" : "shrank";
    rows.push({
      path: f.path,
      status,
      apparent_before: before,
      apparent_after: after,
      apparent_delta: after - before,
      disk_before: before,
      disk_after: after,
      disk_delta: after - before,
    });
  }
  rows.sort((a, b) => Math.abs(b.disk_delta) - Math.abs(a.disk_delta));
  const end = (point: ChangePoint, days: number) => ({
    id: point === "now" ? null : point,
    time: stamp(Date.now() - days * DAY),
    root: args.root,
  });
  return {
    from: end(args.from, older),
    to: end(args.to, newer),
    changes: rows,
    new_large_files: [],
  };
}

function growth(): GrowthSummary {
  const folders = mockExploreFolders().filter((f) => f.depth === 1);
  const root = mockExploreFolders()[0]?.path ?? "C:\\Users\\Dev";
  if (forgotten) return { since: null, root, disk_delta: 0, folders: [] };
  const grown = folders.map((f) => ({
    path: f.path,
    disk_delta: f.disk - sizeThen(f.path, f.disk, 8),
  }));
  const disk_delta = grown.reduce((t, f) => t + f.disk_delta, 0);
  return {
    since: stamp(Date.now() - 8 * DAY),
    root,
    disk_delta: disk_delta || 3.2e9,
    folders: grown,
  };
}

/** The mock's answer to a history command, or undefined for any other command. */
export function mockHistory(name: string, args: Record<string, unknown>): unknown {
  switch (name) {
    case "list_snapshots":
      return { snapshots: snapshots(typeof args.root === "string" ? args.root : "") };
    case "get_changes":
      if (mockExploreFolders().length === 0)
        throw new Error(`No explore index of ${String(args.root)}`);
      return changes(args as Parameters<typeof changes>[0]);
    case "get_growth_summary":
      return growth();
    case "get_drive_trend":
      return { days_until_full: forgotten ? null : 42.4, points: 12 } satisfies DriveTrend;
    case "forget_history":
      forgotten = true;
      return {};
    case "get_history_notice":
      return { notice: "" };
    case "choose_scan_file":
      return { path: "C:\\Users\\Dev\\Downloads\\server-home.json" };
    default:
      return undefined;
  }
}
