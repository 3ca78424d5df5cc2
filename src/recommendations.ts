// The Smart Clean rules: which findings become cleaning recommendations, in which order, and
// what they add up to. A file counts once however many findings list it (an old download that is
// also a large file, two names of one hard-linked file), and in the bytes the user chose to see.

import { plural, thresholdText } from "./format";
import type { DuplicateGroup, FileInfo, RecycleBinInfo, SizeMode, TempInfo } from "./records";
import { word } from "./words";

export type RecommendationId = "temp" | "recycle" | "downloads" | "dups" | "large";
export type Risk = "safe" | "review" | "caution";
export type CleanAction = "cleanTemp" | "emptyBin" | "delDownloads";

/** One thing a recommendation's size counts: a file (by its identity) or a whole finding. */
export interface Unit {
  key: string;
  bytes: number;
}

export interface Recommendation {
  id: RecommendationId;
  title: string;
  size: number;
  files: number;
  risk: Risk;
  reason: string;
  /** What applying it does; absent for advice, which only points at a screen to review. */
  action?: CleanAction;
  items?: FileInfo[];
  /** What `size` adds up, each once; totals over several recommendations use these. */
  units: Unit[];
}

export interface Findings {
  tempInfo: TempInfo | null | undefined;
  recycleBin: RecycleBinInfo | null | undefined;
  oldDownloads: readonly FileInfo[] | null | undefined;
  duplicates: readonly DuplicateGroup[] | null | undefined;
  largeFiles: readonly FileInfo[] | null | undefined;
  /** Which bytes to count; on disk unless the user asked for apparent sizes. */
  sizeMode?: SizeMode | undefined;
  /** The Large Files threshold the scan used (MiB); the default when unread. */
  settings?: { large_file_min_mb?: number } | null | undefined;
}

const MAX_ITEMS = 20;
const riskRank: Record<Risk, number> = { safe: 0, review: 1, caution: 2 };

/** The size mode of a settings record: on disk unless apparent sizes were asked for. */
export const sizeModeOf = (settings: { size_mode?: SizeMode } | null | undefined): SizeMode =>
  settings?.size_mode === "apparent" ? "apparent" : "disk";

/**
 * The bytes a file counts for. Apparent sizes are the user's choice, except for a sparse file:
 * its apparent size was never taken from the disk, so it cannot be given back either.
 */
export function fileBytes(
  file: { size: number; disk_size?: number | undefined; sparse?: boolean | undefined },
  mode: SizeMode,
): number {
  const disk = file.disk_size ?? file.size;
  return mode === "disk" || file.sparse === true ? disk : file.size;
}

/** A file's identity across lists: its device and inode, or its path when the record has none. */
export const fileKey = (file: { path: string; file_id?: string | undefined }): string =>
  file.file_id !== undefined && file.file_id !== "" ? `id:${file.file_id}` : `path:${file.path}`;

function fileUnits(files: readonly FileInfo[], mode: SizeMode): Unit[] {
  const seen = new Set<string>();
  const units: Unit[] = [];
  for (const file of files) {
    const key = fileKey(file);
    if (seen.has(key)) continue;
    seen.add(key);
    units.push({ key, bytes: fileBytes(file, mode) });
  }
  return units;
}

/** The bytes of `units`, each key once. */
export function totalOf(units: Iterable<Unit>): number {
  const seen = new Set<string>();
  let total = 0;
  for (const unit of units) {
    if (seen.has(unit.key)) continue;
    seen.add(unit.key);
    total += unit.bytes;
  }
  return total;
}

/** What several recommendations reclaim together, each file once. */
export const reclaimableOf = (recs: readonly Recommendation[]): number =>
  totalOf(recs.flatMap((r) => r.units));

export const isAdvice = (rec: Recommendation): boolean => rec.action === undefined;

/**
 * The copies of each group that could go: all but one. The copy kept is one no other finding
 * already counts, where there is one, so the sum never says more can go than really can.
 */
function duplicateUnits(
  groups: readonly DuplicateGroup[],
  counted: ReadonlySet<string>,
  mode: SizeMode,
): Unit[] {
  const units: Unit[] = [];
  groups.forEach((group, index) => {
    const copies = fileUnits(group.files, mode);
    // A group sent without its files (an older backend) is counted as it says.
    if (copies.length === 0) {
      units.push({ key: `group:${index}`, bytes: group.wasted_space });
      return;
    }
    const kept = copies.find((c) => !counted.has(c.key)) ?? copies[0];
    units.push(...copies.filter((c) => c !== kept));
  });
  return units;
}

const sumOf = (units: readonly Unit[]) => units.reduce((total, u) => total + u.bytes, 0);

export function buildRecommendations(findings: Findings): Recommendation[] {
  const { tempInfo, recycleBin, oldDownloads, duplicates, largeFiles } = findings;
  const mode = findings.sizeMode ?? "disk";
  const list: Recommendation[] = [];
  const tempBytes = tempInfo
    ? mode === "disk"
      ? (tempInfo.total_disk_size ?? tempInfo.total_size)
      : tempInfo.total_size
    : 0;
  if (tempInfo && Math.max(tempInfo.total_size, tempBytes) > 0) {
    list.push({
      id: "temp",
      title: "Temp Files & System Cache",
      size: tempBytes,
      files: tempInfo.total_files,
      risk: "safe",
      reason: "Temporary files, crash dumps, logs. Regenerate as needed.",
      action: "cleanTemp",
      units: [{ key: "temp", bytes: tempBytes }],
    });
  }
  const binBytes = recycleBin ? fileBytes(recycleBin, mode) : 0;
  if (recycleBin && Math.max(recycleBin.size, binBytes) > 0) {
    list.push({
      id: "recycle",
      title: word("trash"),
      size: binBytes,
      files: recycleBin.count,
      risk: "safe",
      reason: "Previously deleted files still occupying space.",
      action: "emptyBin",
      units: [{ key: "trash", bytes: binBytes }],
    });
  }
  const downloadUnits = fileUnits(oldDownloads ?? [], mode);
  const largeUnits = fileUnits(largeFiles ?? [], mode);
  if (oldDownloads && oldDownloads.length > 0) {
    list.push({
      id: "downloads",
      title: "Old Downloads (60+ days)",
      size: sumOf(downloadUnits),
      files: oldDownloads.length,
      risk: "review",
      reason: "Installers, archives, and files older than 60 days.",
      action: "delDownloads",
      items: oldDownloads.slice(0, MAX_ITEMS),
      units: downloadUnits,
    });
  }
  if (duplicates && duplicates.length > 0) {
    const counted = new Set([...downloadUnits, ...largeUnits].map((u) => u.key));
    const units = duplicateUnits(duplicates, counted, mode);
    list.push({
      id: "dups",
      title: "Potential Duplicates",
      size: sumOf(units),
      files: duplicates.reduce((total, g) => total + g.count, 0),
      risk: "review",
      reason: `${plural(duplicates.length, "set")} of same-size files found.`,
      units,
    });
  }
  if (largeFiles && largeFiles.length > 0) {
    list.push({
      id: "large",
      // The threshold is written in the units the sizes are: 50 MiB reads "52.4 MB".
      title: `Large Files (${thresholdText(findings.settings?.large_file_min_mb ?? 50)}+)`,
      size: sumOf(largeUnits),
      files: largeFiles.length,
      risk: "caution",
      reason: "Large files in user directory. Review individually.",
      items: largeFiles.slice(0, MAX_ITEMS),
      units: largeUnits,
    });
  }
  // Array.prototype.sort is stable, so equal rank and size keep the rule order above.
  return list.sort((a, b) => riskRank[a.risk] - riskRank[b.risk] || b.size - a.size);
}
