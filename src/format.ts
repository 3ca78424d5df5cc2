// Formatting helpers shared by every screen: sizes, ages, file glyphs, usage colours, counts.

import type { DriveInfo } from "./records";

/** Decimal units with one decimal place; anything that is not a positive number reads "0 B". */
export function formatSize(bytes: number | null | undefined): string {
  if (typeof bytes !== "number" || !Number.isFinite(bytes) || bytes <= 0) return "0 B";
  if (bytes >= 1e12) return `${(bytes / 1e12).toFixed(1)} TB`;
  if (bytes >= 1e9) return `${(bytes / 1e9).toFixed(1)} GB`;
  if (bytes >= 1e6) return `${(bytes / 1e6).toFixed(1)} MB`;
  if (bytes >= 1e3) return `${(bytes / 1e3).toFixed(1)} KB`;
  return `${bytes} B`;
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

/** The folder holding `path`: everything before its last separator ("/" for a top-level item). */
export function parentFolder(path: string): string {
  const cut = Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\"));
  if (cut < 0) return path;
  if (cut === 0) return path.slice(0, 1);
  // A Windows drive's root keeps its separator: C:\ rather than C:.
  return /^[A-Za-z]:$/.test(path.slice(0, cut)) ? path.slice(0, cut + 1) : path.slice(0, cut);
}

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
