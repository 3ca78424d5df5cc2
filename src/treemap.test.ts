// The treemap's geometry: areas true to sizes on both levels, what a point hits, where a click
// leads.

import { describe, expect, test } from "vitest";
import type { ExploreEntry } from "./records";
import {
  drillTarget,
  hitTest,
  layoutTreemap,
  MAX_TILES,
  type TreemapFolder,
  type TreemapRect,
} from "./treemap";

function entry(name: string, size: number, extra: Partial<ExploreEntry> = {}): ExploreEntry {
  return {
    name,
    path: `/r/${name}`,
    kind: "file",
    size,
    disk_size: size,
    items: 0,
    modified: "",
    group: "other",
    note: "",
    children: [],
    ...extra,
  };
}

const folderEntry = (name: string, children: ExploreEntry[], extra: Partial<ExploreEntry> = {}) => {
  const size = children.reduce((t, c) => t + c.size, 0);
  return entry(name, size, {
    kind: "folder",
    disk_size: size,
    children: children.map((c) => ({ ...c, path: `/r/${name}/${c.name}` })),
    ...extra,
  });
};

function folder(children: ExploreEntry[], extra: Partial<TreemapFolder> = {}): TreemapFolder {
  const size = children.reduce((t, c) => t + c.size, 0);
  const disk = children.reduce((t, c) => t + c.disk_size, 0);
  return { path: "/r", size, disk_size: disk, children, total_children: children.length, ...extra };
}

const area = (r: TreemapRect) => r.w * r.h;
const byLabel = (rects: TreemapRect[], label: string) => {
  const found = rects.find((r) => r.label === label);
  if (!found) throw new Error(`no rectangle ${label}`);
  return found;
};
const inside = (inner: TreemapRect, outer: TreemapRect) =>
  inner.x >= outer.x - 1e-9 &&
  inner.y >= outer.y - 1e-9 &&
  inner.x + inner.w <= outer.x + outer.w + 1e-9 &&
  inner.y + inner.h <= outer.y + outer.h + 1e-9;

describe("areas", () => {
  test.each([
    ["apparent", [600, 300, 100]],
    // Disk usage orders them the other way round.
    ["disk", [100, 300, 600]],
  ] as const)(
    "in %s size, each child's share of the area is its share of the size",
    (mode, want) => {
      const children = [
        entry("a", 600, { disk_size: 100 }),
        entry("b", 300, { disk_size: 300 }),
        entry("c", 100, { disk_size: 600 }),
      ];
      const rects = layoutTreemap(folder(children), mode, 200, 50);
      expect(rects.map((r) => r.label).sort()).toEqual(["a", "b", "c"]);
      const shares = ["a", "b", "c"].map((l) => area(byLabel(rects, l)) / (200 * 50));
      shares.forEach((share, i) => {
        expect(share).toBeCloseTo((want[i] ?? 0) / 1000, 9);
      });
    },
  );

  test("two levels: a folder's listed children lie inside it, true to size, with the unlisted rest", () => {
    // The folder holds 1000 bytes but its listing shows only its two largest (700 of them).
    const videos = folderEntry("Videos", [entry("x.mp4", 500), entry("y.mp4", 200)], {
      size: 1000,
      disk_size: 1000,
    });
    const rects = layoutTreemap(folder([videos, entry("z", 1000)]), "apparent", 100, 100);
    const outer = byLabel(rects, "Videos");
    expect(outer.depth).toBe(1);
    expect(area(outer)).toBeCloseTo(5000, 6);
    const inner = rects.filter((r) => r.depth === 2);
    expect(inner.map((r) => [r.label, r.entry?.path ?? null])).toEqual([
      ["x.mp4", "/r/Videos/x.mp4"],
      ["smaller items", null],
      ["y.mp4", "/r/Videos/y.mp4"],
    ]);
    for (const r of inner) {
      expect(inside(r, outer)).toBe(true);
      expect(r.top?.name).toBe("Videos");
    }
    expect(area(byLabel(inner, "x.mp4"))).toBeCloseTo(2500, 6);
    expect(area(byLabel(inner, "smaller items"))).toBeCloseTo(1500, 6);
    // Parents come before their children, so the deepest hit is the last one.
    expect(rects.indexOf(outer)).toBeLessThan(rects.indexOf(byLabel(inner, "x.mp4")));
  });

  test("children the listing left out take their share of the folder as one rectangle", () => {
    const rects = layoutTreemap(
      folder([entry("a", 300), entry("b", 100)], { size: 800, total_children: 1502 }),
      "apparent",
      80,
      10,
    );
    const rest = byLabel(rects, "1,500 smaller items");
    expect(rest.entry).toBeNull();
    expect(area(rest)).toBeCloseTo(400, 6);
  });

  test("ten thousand children: the largest get blocks, the rest one block, the area exact", () => {
    const children = Array.from({ length: 10_000 }, (_, i) => entry(`f${i}`, 10_000 - i));
    const rects = layoutTreemap(folder(children), "apparent", 640, 480);
    expect(rects).toHaveLength(MAX_TILES + 1);
    expect(rects.filter((r) => r.entry !== null).map((r) => r.label)).toEqual(
      children.slice(0, MAX_TILES).map((c) => c.name),
    );
    const rest = byLabel(rects, `${(10_000 - MAX_TILES).toLocaleString()} smaller items`);
    const restBytes = children.slice(MAX_TILES).reduce((t, c) => t + c.size, 0);
    expect(rest.size).toBe(restBytes);
    const total = rects.reduce((t, r) => t + area(r), 0);
    expect(total).toBeCloseTo(640 * 480, 3);
  });

  test.each([
    ["no area", 0, 100],
    ["no height", 100, 0],
  ])("%s gives no rectangles", (_, w, h) => {
    expect(layoutTreemap(folder([entry("a", 1)]), "apparent", w, h)).toEqual([]);
  });

  test("an empty folder gives no rectangles", () => {
    expect(layoutTreemap(folder([entry("a", 0)]), "apparent", 10, 10)).toEqual([]);
  });
});

describe("hit-test and drilling", () => {
  const docs = folderEntry("Docs", [
    entry("a.pdf", 300),
    entry("b.pdf", 100),
    folderEntry("Old", [entry("c.pdf", 100)]),
  ]);
  const rects = layoutTreemap(
    folder([
      docs,
      entry("big.iso", 400),
      folderEntry("Net", [], { size: 100, note: "mount point" }),
      folderEntry("Locked", [], { size: 100, note: "unreadable: Permission denied (os error 13)" }),
    ]),
    "apparent",
    100,
    100,
  );
  const centre = (r: TreemapRect) => [r.x + r.w / 2, r.y + r.h / 2] as const;

  test("a point answers the deepest rectangle under it", () => {
    for (const label of ["a.pdf", "b.pdf", "Old", "big.iso", "Net", "Locked"]) {
      const target = byLabel(rects, label);
      expect(hitTest(rects, ...centre(target))?.label).toBe(label);
    }
    expect(hitTest(rects, -1, 50)).toBeNull();
    expect(hitTest(rects, 50, 100)).toBeNull();
  });

  test.each([
    ["a file inside a folder opens that folder", "a.pdf", "/r/Docs"],
    ["a folder opens itself", "Docs", "/r/Docs"],
    ["a folder inside a folder opens the outer one: one level a click", "Old", "/r/Docs"],
    ["a file of the folder shown leads nowhere", "big.iso", null],
    ["a mount point is not entered", "Net", null],
    ["an unreadable folder is not entered", "Locked", null],
  ])("%s", (_, label, path) => {
    expect(drillTarget(byLabel(rects, label))).toBe(path);
  });
});
