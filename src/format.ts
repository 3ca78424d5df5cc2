// Formatting helpers shared by every screen: sizes, ages, file glyphs, usage colours, counts.

import type { DriveInfo, SizeMode } from "./records";

/** Decimal units with one decimal place; anything that is not a positive number reads "0 B". */
export function formatSize(bytes: number | null | undefined): string {
  if (typeof bytes !== "number" || !Number.isFinite(bytes) || bytes <= 0) return "0 B";
  if (bytes >= 1e12) return `${(bytes / 1e12).toFixed(1)} TB`;
  if (bytes >= 1e9) return `${(bytes / 1e9).toFixed(1)} GB`;
  if (bytes >= 1e6) return `${(bytes / 1e6).toFixed(1)} MB`;
  if (bytes >= 1e3) return `${(bytes / 1e3).toFixed(1)} KB`;
  return `${bytes} B`;
}

/** The bytes of the megabyte a user gives for a threshold (the backend's `minSizeMb`): 2^20. */
export const MIB = 1_048_576;

/**
 * A threshold given in those megabytes, written in the units sizes are shown in: 50 reads
 * "52.4 MB", so a file shown as 51.0 MB is plainly under it.
 */
export const thresholdText = (mb: number): string => formatSize(mb * MIB);

/** A record measured both ways: its length (`size`) and the room it takes on disk. */
export interface Sized {
  size: number;
  /** Allocated bytes; a record from before this was measured has none. */
  disk_size?: number | undefined;
}

/** The size of `item` that `mode` shows (its length where the disk size is unknown); never < 0. */
export function sizeIn(item: Sized, mode: SizeMode): number {
  const bytes = mode === "disk" ? (item.disk_size ?? item.size) : item.size;
  return Number.isFinite(bytes) && bytes > 0 ? bytes : 0;
}

/** `items` largest first by the size `mode` shows; items of equal size keep their order. */
export const largestFirst = <T extends Sized>(items: readonly T[], mode: SizeMode): T[] =>
  [...items].sort((a, b) => sizeIn(b, mode) - sizeIn(a, mode));

/** The gap between length and room on disk from which a file counts as sparse (as the backend's). */
const SPARSE_GAP = 65_536;

/**
 * Whether a file takes less room on disk than its length by at least 64 KiB: a sparse file such
 * as a disk image. A record that says so itself is taken at its word.
 */
export function isSparse(item: Sized & { sparse?: boolean | undefined }): boolean {
  if (item.sparse !== undefined) return item.sparse;
  return item.disk_size !== undefined && item.size - item.disk_size >= SPARSE_GAP;
}

/** A count grouped by thousands in the user's locale. */
export function formatCount(count: number | null | undefined): string {
  return (count ?? 0).toLocaleString();
}

/**
 * A count and its noun, singular for exactly one: "1 item", "2 items". `many` defaults to `one`
 * with an "s".
 */
export function plural(count: number | null | undefined, one: string, many = `${one}s`): string {
  const n = count ?? 0;
  return `${formatCount(n)} ${n === 1 ? one : many}`;
}

/** Whether `path` is written the Windows way (a drive letter or a share), where "\\" separates too. */
const windowsStyle = (path: string): boolean => /^(?:[A-Za-z]:|\\\\)/.test(path);

/**
 * Where `path`'s last separator is, or -1. A POSIX path is cut at "/" only: a backslash is an
 * ordinary letter of a Linux file name.
 */
function lastSeparator(path: string): number {
  const slash = path.lastIndexOf("/");
  return windowsStyle(path) ? Math.max(slash, path.lastIndexOf("\\")) : slash;
}

/** The folder holding `path`: everything before its last separator ("/" for a top-level item). */
export function parentFolder(path: string): string {
  const cut = lastSeparator(path);
  if (cut < 0) return path;
  if (cut === 0) return path.slice(0, 1);
  // A Windows drive's root keeps its separator: C:\ rather than C:.
  return /^[A-Za-z]:$/.test(path.slice(0, cut)) ? path.slice(0, cut + 1) : path.slice(0, cut);
}

/**
 * `folder` and `name` joined by exactly one separator: none is added where `folder` already ends
 * with one, and any at the start of `name` are dropped. An empty `name` gives the folder with its
 * one closing separator, as a row's second line shows it.
 */
export function joinPath(folder: string, name: string): string {
  if (folder === "") return name;
  const separator = windowsStyle(folder) ? "\\" : "/";
  const ends = windowsStyle(folder) ? /[/\\]$/ : /\/$/;
  const rest = name.replace(windowsStyle(folder) ? /^[/\\]+/ : /^\/+/, "");
  return ends.test(folder) ? `${folder}${rest}` : `${folder}${separator}${rest}`;
}

/** The folder of `path` as a row's second line writes it: ending with one separator. */
export const folderLine = (path: string): string => joinPath(parentFolder(path), "");

const iconTable: [string[], string][] = [
  [["exe", "dll"], "⚙️"],
  [["msi"], "📦"],
  [["zip", "rar", "7z"], "🗜️"],
  [["iso"], "💿"],
  [["mp4", "mkv", "avi", "mov"], "🎬"],
  [["mp3", "flac", "wav"], "🎵"],
  [["jpg", "jpeg", "png", "gif"], "🖼️"],
  [["psd"], "🎨"],
  [["pdf"], "📕"],
  [["doc", "docx"], "📄"],
  [["xls", "xlsx"], "📊"],
  [["ppt", "pptx"], "📽️"],
  [["log", "txt"], "📝"],
  [["tmp"], "🗑️"],
];
const iconByExt = new Map(iconTable.flatMap(([exts, glyph]) => exts.map((e) => [e, glyph])));

export function fileIcon(ext: string | null | undefined): string {
  return iconByExt.get((ext ?? "").toLowerCase()) ?? "📄";
}

export function usageColor(percentage: number): string {
  if (percentage > 90) return "var(--color-danger)";
  if (percentage > 75) return "var(--color-warning)";
  return "var(--color-accent)";
}

export function usedPercentage(drive: Pick<DriveInfo, "used" | "total">): number {
  return drive.total > 0 ? (drive.used / drive.total) * 100 : 0;
}

const palette = ["blue", "purple", "accent", "pink", "warning", "danger", "cyan"];

/** The category palette colour of the item at `index` of a list. */
export function categoryColor(index: number): string {
  return `var(--color-${palette[index % palette.length] ?? "blue"})`;
}

const DAY_MS = 86_400_000;
// The backend writes its times in UTC without a zone designator; read bare date-times that way
// rather than as local time, which would shift every age by the user's offset.
const bareDateTime = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}(:\d{2}(\.\d+)?)?$/;

/** Milliseconds since the epoch of a backend time text; NaN when it is not one. */
export function parseTime(text: string): number {
  return Date.parse(bareDateTime.test(text) ? `${text}Z` : text);
}

/** Whole days since `text`, as a short phrase; empty for no text or one that is not a date. */
export function timeAgo(text: string | null | undefined, now: number = Date.now()): string {
  if (!text) return "";
  const then = parseTime(text);
  if (Number.isNaN(then)) return "";
  // A moment in the future (a skewed clock) reads as today rather than as a negative age.
  const days = Math.max(0, Math.floor((now - then) / DAY_MS));
  if (days === 0) return "Today";
  if (days === 1) return "Yesterday";
  if (days < 30) return `${plural(days, "day")} ago`;
  if (days < 365) return `${plural(Math.floor(days / 30), "month")} ago`;
  return `${plural(Math.floor(days / 365), "year")} ago`;
}
