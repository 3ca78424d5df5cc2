// The Explore treemap's geometry, apart from any drawing: a folder's two listed levels laid out
// by d3-hierarchy's squarified treemap, what a point of it hits, and where a click leads.

import { hierarchy, treemap, treemapSquarify } from "d3-hierarchy";
import type { ExploreEntry, ExploreFolder, ExploreGroup, SizeMode } from "./records";
import { plural, sizeIn } from "./format";

export { sizeIn };

/**
 * Children of the shown folder drawn as blocks of their own, largest first; the rest share one
 * block. However many children a folder has, the map stays this many blocks (each with at most
 * the children its listing holds).
 */
export const MAX_TILES = 200;

/** One laid-out rectangle, in the coordinates of the area the layout was given. */
export interface TreemapRect {
  x: number;
  y: number;
  w: number;
  h: number;
  depth: 1 | 2;
  /** The entry drawn, or null for the share of smaller items the listing left out. */
  entry: ExploreEntry | null;
  /** The child of the shown folder this rectangle lies in (the entry itself at depth 1). */
  top: ExploreEntry | null;
  /** The path of the folder holding what the rectangle stands for. */
  parentPath: string;
  label: string;
  size: number;
  group: ExploreGroup;
}

/** The folder as the layout reads it: its size and its children, each with theirs. */
export type TreemapFolder = Pick<
  ExploreFolder,
  "path" | "size" | "disk_size" | "children" | "total_children"
>;

interface Cell {
  entry: ExploreEntry | null;
  top: ExploreEntry | null;
  parentPath: string;
  label: string;
  group: ExploreGroup;
  value: number;
  cells?: Cell[];
}

/** Whether a row or rectangle of this entry leads into it: only folders that were read. */
export const enterable = (entry: ExploreEntry): boolean =>
  entry.kind === "folder" && entry.note === "";

function rest(
  total: number,
  listed: Cell[],
  parentPath: string,
  label: string,
  top: ExploreEntry | null,
): Cell[] {
  const left = total - listed.reduce((sum, cell) => sum + cell.value, 0);
  if (left <= 0) return [];
  return [{ entry: null, top, parentPath, label, group: "other", value: left }];
}

function cellOf(entry: ExploreEntry, parentPath: string, mode: SizeMode): Cell {
  const value = sizeIn(entry, mode);
  const base = { entry, top: entry, parentPath, label: entry.name, group: entry.group, value };
  if (entry.children.length === 0) return base;
  const cells: Cell[] = entry.children.map((child) => ({
    entry: child,
    top: entry,
    parentPath: entry.path,
    label: child.name,
    group: child.group,
    value: sizeIn(child, mode),
  }));
  // The listing holds only a folder's largest children; the rest keeps the area true to size.
  cells.push(...rest(value, cells, entry.path, "smaller items", entry));
  return { ...base, cells };
}

/**
 * Lays `folder` out in a `width` x `height` area: its children at depth 1, their own listed
 * children inside them at depth 2. Every rectangle's area is proportional to its size in `mode`;
 * what the listing left out of a folder (and the shown folder's children past `MAX_TILES`) takes
 * a rectangle of its own (entry null). Parents come before their children in the answer.
 */
export function layoutTreemap(
  folder: TreemapFolder,
  mode: SizeMode,
  width: number,
  height: number,
): TreemapRect[] {
  if (!(width > 0) || !(height > 0)) return [];
  const drawn = folder.children.slice(0, MAX_TILES);
  const cells = drawn.map((entry) => cellOf(entry, folder.path, mode));
  const unlisted = folder.total_children - drawn.length;
  const label = unlisted > 0 ? plural(unlisted, "smaller item") : "other items";
  cells.push(...rest(sizeIn(folder, mode), cells, folder.path, label, null));
  const rootCell: Cell = {
    entry: null,
    top: null,
    parentPath: "",
    label: "",
    group: "other",
    value: 0,
    cells,
  };
  const root = hierarchy(rootCell, (cell) => cell.cells)
    .sum((cell) => (cell.cells ? 0 : cell.value))
    .sort((a, b) => (b.value ?? 0) - (a.value ?? 0));
  if (!(root.value && root.value > 0)) return [];
  const laid = treemap<Cell>().tile(treemapSquarify).size([width, height]).round(false)(root);
  const rects: TreemapRect[] = [];
  for (const node of laid.descendants()) {
    if (node.depth === 0) continue;
    const { entry, top, parentPath, label: text, group } = node.data;
    rects.push({
      x: node.x0,
      y: node.y0,
      w: node.x1 - node.x0,
      h: node.y1 - node.y0,
      depth: node.depth === 1 ? 1 : 2,
      entry,
      top,
      parentPath,
      label: text,
      size: node.value ?? 0,
      group,
    });
  }
  return rects;
}

/** The deepest rectangle under the point (x, y), or null. */
export function hitTest(rects: readonly TreemapRect[], x: number, y: number): TreemapRect | null {
  for (let i = rects.length - 1; i >= 0; i--) {
    const r = rects[i];
    if (r && x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h) return r;
  }
  return null;
}

/**
 * The folder a click on `rect` opens: the child of the shown folder it lies in, when that is a
 * folder that was read. One level per click, as the list's rows go.
 */
export function drillTarget(rect: TreemapRect): string | null {
  return rect.top && enterable(rect.top) ? rect.top.path : null;
}

/** The theme colour (a CSS variable of src/index.css) each kind of content is drawn in. */
export const GROUP_COLORS: Record<ExploreGroup, string> = {
  media: "--color-purple",
  documents: "--color-blue",
  archives: "--color-warning",
  applications: "--color-cyan",
  cache: "--color-pink",
  other: "--color-text-muted",
};

export const GROUP_LABELS: Record<ExploreGroup, string> = {
  media: "Media",
  documents: "Documents",
  archives: "Archives",
  applications: "Applications",
  cache: "Cache",
  other: "Other",
};
