// The Smart Clean rules: which findings become cleaning recommendations, in which order.

import { plural } from "./format";
import type { DuplicateGroup, FileInfo, RecycleBinInfo, TempInfo } from "./records";
import { word } from "./words";

export type RecommendationId = "temp" | "recycle" | "downloads" | "dups" | "large";
export type Risk = "safe" | "review" | "caution";
export type CleanAction = "cleanTemp" | "emptyBin" | "delDownloads";

export interface Recommendation {
  id: RecommendationId;
  title: string;
  size: number;
  files: number;
  risk: Risk;
  reason: string;
  action?: CleanAction;
  items?: FileInfo[];
}

export interface Findings {
  tempInfo: TempInfo | null | undefined;
  recycleBin: RecycleBinInfo | null | undefined;
  oldDownloads: FileInfo[] | null | undefined;
  duplicates: DuplicateGroup[] | null | undefined;
  largeFiles: FileInfo[] | null | undefined;
}

const MAX_ITEMS = 20;
const riskRank: Record<Risk, number> = { safe: 0, review: 1, caution: 2 };
const sum = <T>(list: T[], value: (item: T) => number): number =>
  list.reduce((total, item) => total + value(item), 0);

export function buildRecommendations(findings: Findings): Recommendation[] {
  const { tempInfo, recycleBin, oldDownloads, duplicates, largeFiles } = findings;
  const list: Recommendation[] = [];
  if (tempInfo && tempInfo.total_size > 0) {
    list.push({
      id: "temp",
      title: "Temp Files & System Cache",
      size: tempInfo.total_size,
      files: tempInfo.total_files,
      risk: "safe",
      reason: "Temporary files, crash dumps, logs. Regenerate as needed.",
      action: "cleanTemp",
    });
  }
  if (recycleBin && recycleBin.size > 0) {
    list.push({
      id: "recycle",
      title: word("trash"),
      size: recycleBin.size,
      files: recycleBin.count,
      risk: "safe",
      reason: "Previously deleted files still occupying space.",
      action: "emptyBin",
    });
  }
  if (oldDownloads && oldDownloads.length > 0) {
    list.push({
      id: "downloads",
      title: "Old Downloads (60+ days)",
      size: sum(oldDownloads, (f) => f.size),
      files: oldDownloads.length,
      risk: "review",
      reason: "Installers, archives, and files older than 60 days.",
      action: "delDownloads",
      items: oldDownloads.slice(0, MAX_ITEMS),
    });
  }
  if (duplicates && duplicates.length > 0) {
    list.push({
      id: "dups",
      title: "Potential Duplicates",
      size: sum(duplicates, (g) => g.wasted_space),
      files: sum(duplicates, (g) => g.count),
      risk: "review",
      reason: `${plural(duplicates.length, "set")} of same-size files found.`,
    });
  }
  if (largeFiles && largeFiles.length > 0) {
    list.push({
      id: "large",
      title: "Large Files (50MB+)",
      size: sum(largeFiles, (f) => f.size),
      files: largeFiles.length,
      risk: "caution",
      reason: "Large files in user directory. Review individually.",
      items: largeFiles.slice(0, MAX_ITEMS),
    });
  }
  // Array.prototype.sort is stable, so equal rank and size keep the rule order above.
  return list.sort((a, b) => riskRank[a.risk] - riskRank[b.risk] || b.size - a.size);
}
