// What the page makes of the history of scans: a folder's change in the size mode shown, the
// timeline's points and the pair a comparison starts with, the Overview's growth line and the
// drive's "full in" words. No state here; the screens and their stores use these.

import { formatCount, formatSize, joinPath, parentFolder, parseTime } from "./format";
import type {
  ChangePoint,
  ChangeStatus,
  ChangesResult,
  DriveTrend,
  FolderChange,
  GrowthSummary,
  SizeMode,
  SnapshotRecord,
} from "./records";

/**
 * What a snapshot keeps of a folder: every folder of at least this many bytes, and every folder
 * at most `RECORDED_DEPTH` below the root whatever its size. A folder deeper than that and new
 * since a snapshot may have been there, under the threshold.
 */
export const RECORDED_FOLDER_BYTES = 1_048_576;
export const RECORDED_DEPTH = 2;

/** Folders the Overview's growth line names before "…". */
export const GROWTH_FOLDERS = 3;

const DAY_MS = 86_400_000;

/** One row of the Changes view: a folder's change in the size mode shown. */
export interface ShownChange {
  path: string;
  name: string;
  status: ChangeStatus;
  before: number;
  after: number;
  delta: number;
  /** New since a snapshot that could not have named it (under its threshold there). */
  maybeSmall: boolean;
}

/** A folder's sizes before and after, and the change between, in `mode`. */
export function changeIn(change: FolderChange, mode: SizeMode) {
  return mode === "disk"
    ? { before: change.disk_before, after: change.disk_after, delta: change.disk_delta }
    : {
        before: change.apparent_before,
        after: change.apparent_after,
        delta: change.apparent_delta,
      };
}

/**
 * The status a row shows in `mode`: new and gone as the backend says; otherwise grew or shrank by
 * the sign of that mode's change (a folder may grow in length and shrink on disk). Null when it
 * did not change in `mode`.
 */
export function statusIn(change: FolderChange, mode: SizeMode): ChangeStatus | null {
  if (change.status === "new" || change.status === "gone") return change.status;
  const { delta } = changeIn(change, mode);
  if (delta === 0) return null;
  return delta > 0 ? "grew" : "shrank";
}

/** A path written the Windows way (a drive letter or a share), where "\\" separates too. */
const windowsStyle = (path: string) => /^(?:[A-Za-z]:|\\\\)/.test(path);
const separators = (path: string) => (windowsStyle(path) ? /[/\\]/ : /\//);
/** `path` without separators at its end, except a root's own ("/", "C:\\"). */
const trimmed = (path: string) => {
  const cut = path.replace(windowsStyle(path) ? /[/\\]+$/ : /\/+$/, "");
  return cut === "" || /^[A-Za-z]:$/.test(cut) ? path : cut;
};

/** How many levels `path` lies below `root` (0 for the root itself); -1 when outside it. */
export function depthBelow(path: string, root: string): number {
  const [p, r] = [trimmed(path), trimmed(root)];
  if (p === r) return 0;
  const sep = separators(r);
  const base = sep.test(r.slice(-1)) ? r : `${r}${windowsStyle(r) ? "\\" : "/"}`;
  if (!p.startsWith(base)) return -1;
  return p.slice(base.length).split(sep).filter(Boolean).length;
}

const lastName = (path: string) => path.split(separators(path)).filter(Boolean).pop() ?? path;

/** The crumbs from `root` down to `folder` inside it: the root by its full path, then names. */
export function trailOf(root: string, folder: string): { name: string; path: string }[] {
  const crumbs = [{ name: root, path: root }];
  if (depthBelow(folder, root) <= 0) return crumbs;
  const r = trimmed(root);
  const rest = trimmed(folder).slice(r.length).split(separators(root)).filter(Boolean);
  let path = r;
  for (const name of rest) {
    path = joinPath(path, name);
    crumbs.push({ name, path });
  }
  return crumbs;
}

/**
 * The changes of `folder`'s own subfolders in `mode`, largest change first (ties by path): the
 * rows of the Changes view. `root` is the root compared, which says how deep a folder lies.
 */
export function childChanges(
  result: ChangesResult,
  root: string,
  folder: string,
  mode: SizeMode,
): ShownChange[] {
  const fromSnapshot = result.from.id !== null;
  const rows: ShownChange[] = [];
  for (const change of result.changes) {
    if (trimmed(parentFolder(change.path)) !== trimmed(folder) || change.path === folder) continue;
    const status = statusIn(change, mode);
    if (status === null) continue;
    const maybeSmall =
      status === "new" && fromSnapshot && depthBelow(change.path, root) > RECORDED_DEPTH;
    const name = lastName(change.path);
    rows.push({ path: change.path, name, status, ...changeIn(change, mode), maybeSmall });
  }
  return rows.sort((a, b) => Math.abs(b.delta) - Math.abs(a.delta) || a.path.localeCompare(b.path));
}

/** A size change with its sign: "+1.2 GB", "−300.0 MB", "0 B". */
export function signedSize(delta: number): string {
  if (!Number.isFinite(delta) || delta === 0) return "0 B";
  return `${delta > 0 ? "+" : "−"}${formatSize(Math.abs(delta))}`;
}

/** One point of the timeline, oldest first; "now" (the index shown) last. */
export interface TimelinePoint {
  point: ChangePoint;
  /** The snapshot's time; null for "now". */
  time: string | null;
}

export function timelinePoints(snapshots: SnapshotRecord[], now: boolean): TimelinePoint[] {
  const points: TimelinePoint[] = [...snapshots]
    .sort((a, b) => parseTime(a.time) - parseTime(b.time) || a.id - b.id)
    .map((s) => ({ point: s.id, time: s.time }));
  if (now) points.push({ point: "now", time: null });
  return points;
}

/**
 * The pair a comparison starts with, as the command line's defaults: the current index (else the
 * newest snapshot) against the newest snapshot at least a day older than `nowMs` (else the
 * oldest). Null when there are not two points.
 */
export function defaultPair(
  snapshots: SnapshotRecord[],
  now: boolean,
  nowMs: number,
): { from: ChangePoint; to: ChangePoint } | null {
  const points = timelinePoints(snapshots, now);
  const to = points.at(-1);
  const earlier = points.slice(0, -1);
  if (!to || earlier.length === 0) return null;
  const dayOld = earlier.filter((p) => p.time !== null && nowMs - parseTime(p.time) >= DAY_MS);
  const from = dayOld.at(-1) ?? earlier[0];
  return from ? { from: from.point, to: to.point } : null;
}

/** A time as a short date: "Dec 10" this year, "Dec 10, 2025" another. */
export function shortDate(text: string, nowMs: number = Date.now()): string {
  const when = new Date(parseTime(text));
  if (Number.isNaN(when.getTime())) return text;
  const sameYear = when.getFullYear() === new Date(nowMs).getFullYear();
  return when.toLocaleDateString("en-US", {
    month: "short",
    day: "numeric",
    ...(sameYear ? {} : { year: "numeric" }),
  });
}

/** A snapshot's time on the timeline: its date and the time of day, "Dec 10, 14:05". */
export function pointTime(text: string, nowMs: number = Date.now()): string {
  const when = new Date(parseTime(text));
  if (Number.isNaN(when.getTime())) return text;
  const hh = String(when.getHours()).padStart(2, "0");
  const mm = String(when.getMinutes()).padStart(2, "0");
  return `${shortDate(text, nowMs)}, ${hh}:${mm}`;
}

/** The Overview's growth line in pieces, or null when there is nothing to compare. */
export interface GrowthLine {
  since: string;
  delta: string;
  /** The folders that grew most, largest first. */
  folders: { path: string; name: string }[];
  /** More folders grew than are named. */
  more: boolean;
}

export function growthLine(
  summary: GrowthSummary | null,
  nowMs: number = Date.now(),
): GrowthLine | null {
  if (!summary || summary.since === null) return null;
  const grew = summary.folders
    .filter((f) => f.disk_delta > 0)
    .sort((a, b) => b.disk_delta - a.disk_delta);
  return {
    since: shortDate(summary.since, nowMs),
    delta: signedSize(summary.disk_delta),
    folders: grew.slice(0, GROWTH_FOLDERS).map((f) => ({ path: f.path, name: lastName(f.path) })),
    more: grew.length > GROWTH_FOLDERS,
  };
}

/** "Full in about N days", or null unless the trend gives a number of days. */
export function fullInText(trend: DriveTrend | null | undefined): string | null {
  const days = trend?.days_until_full;
  if (typeof days !== "number" || !Number.isFinite(days) || days < 0) return null;
  const whole = Math.max(1, Math.round(days));
  return `Full in about ${formatCount(whole)} ${whole === 1 ? "day" : "days"}`;
}
