// Which copies of verified duplicate groups are picked for the trash. Every rule keeps at least
// one copy of each group: a selection that would take a whole group is never made here.

import { parseTime } from "./format";
import type { VerifiedCopy, VerifiedGroup } from "./records";

export type Selection = ReadonlySet<string>;

/** Copies whose time cannot be read count as older than any that can. */
const timeOf = (copy: VerifiedCopy): number => {
  const t = parseTime(copy.modified);
  return Number.isNaN(t) ? -Infinity : t;
};

/** Code-unit order, the same on every machine and locale. */
const byPath = (a: VerifiedCopy, b: VerifiedCopy) =>
  a.path < b.path ? -1 : a.path > b.path ? 1 : 0;

/**
 * The copy a rule keeps: the newest (or oldest) by modified time; of copies with the same time,
 * the first by path, so the choice never depends on the order the backend listed them in.
 */
export function keeperByTime(group: VerifiedGroup, which: "newest" | "oldest"): VerifiedCopy {
  const sign = which === "newest" ? -1 : 1;
  const sorted = [...group.files].sort((a, b) => sign * (timeOf(a) - timeOf(b)) || byPath(a, b));
  return sorted[0] as VerifiedCopy;
}

/** The copy kept in `folder`: the first by path there; null when the group has none in it. */
export function keeperInFolder(group: VerifiedGroup, folder: string): VerifiedCopy | null {
  const there = group.files.filter((f) => f.folder === folder).sort(byPath);
  return there[0] ?? null;
}

function allBut(groups: readonly VerifiedGroup[], keep: (g: VerifiedGroup) => VerifiedCopy | null) {
  const selected = new Set<string>();
  for (const group of groups) {
    if (group.files.length < 2) continue;
    const kept = keep(group);
    if (!kept) continue; // a group the rule does not speak about stays as it is: unselected
    for (const copy of group.files) if (copy.path !== kept.path) selected.add(copy.path);
  }
  return selected;
}

export type SelectionRule =
  { kind: "newest" } | { kind: "oldest" } | { kind: "folder"; folder: string };

/** Every group's copies but the one `rule` keeps; groups with no copy in the folder stay out. */
export function selectAllBut(groups: readonly VerifiedGroup[], rule: SelectionRule): Set<string> {
  if (rule.kind === "folder") return allBut(groups, (g) => keeperInFolder(g, rule.folder));
  return allBut(groups, (g) => keeperByTime(g, rule.kind));
}

/** The folders that hold a copy, each once, in path order. */
export function foldersOf(groups: readonly VerifiedGroup[]): string[] {
  const folders = new Set<string>();
  for (const group of groups) for (const copy of group.files) folders.add(copy.folder);
  return [...folders].sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));
}

/**
 * The selection after a click on `path` of `group`: answers null when selecting it would leave
 * the group with no copy kept.
 */
export function toggleCopy(
  selection: Selection,
  group: VerifiedGroup,
  path: string,
): Set<string> | null {
  const next = new Set(selection);
  if (next.delete(path)) return next;
  const kept = group.files.filter((f) => f.path !== path && !next.has(f.path));
  if (kept.length === 0) return null;
  next.add(path);
  return next;
}

/** The selected copies that are still listed, with their total size. */
export function selectedCopies(groups: readonly VerifiedGroup[], selection: Selection) {
  const paths: string[] = [];
  let size = 0;
  for (const group of groups) {
    for (const copy of group.files) {
      if (!selection.has(copy.path)) continue;
      paths.push(copy.path);
      size += copy.size;
    }
  }
  return { paths, size };
}

/** Whether `selection` takes every copy of some group (never sent: the page keeps one). */
export const takesWholeGroup = (groups: readonly VerifiedGroup[], selection: Selection) =>
  groups.some((g) => g.files.length > 0 && g.files.every((f) => selection.has(f.path)));
