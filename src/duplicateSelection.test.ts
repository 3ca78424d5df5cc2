// The selection rules on a table of groups: which copy each keeps (ties by time go to the first
// path), and that no rule or click ever takes every copy of a group.

import { describe, expect, test } from "vitest";
import {
  foldersOf,
  selectAllBut,
  selectedCopies,
  takesWholeGroup,
  toggleCopy,
  type SelectionRule,
} from "./duplicateSelection";
import { copy, group, GROUPS } from "./test/duplicatesFixture";

/** The copies a rule leaves unselected, per group. */
const keptBy = (rule: SelectionRule, groups = GROUPS) => {
  const selected = selectAllBut(groups, rule);
  return groups.map((g) => g.files.filter((f) => !selected.has(f.path)).map((f) => f.path));
};

describe("all but …", () => {
  test.each<[string, SelectionRule, string[][]]>([
    [
      "the newest (a tie in time keeps the first path)",
      { kind: "newest" },
      [
        ["/home/ann/Backup/trip.mp4"],
        ["/home/ann/Downloads/setup.iso"],
        ["/home/ann/Pictures/a.jpg"],
      ],
    ],
    [
      "the oldest (a tie in time keeps the first path)",
      { kind: "oldest" },
      [
        ["/home/ann/Videos/trip.mp4"],
        ["/home/ann/Downloads/old/setup.iso"],
        ["/home/ann/Desktop/c.jpg"],
      ],
    ],
    [
      "the one in a folder (groups with no copy there stay unselected)",
      { kind: "folder", folder: "/home/ann/Backup" },
      [
        ["/home/ann/Backup/trip.mp4"],
        ["/home/ann/Backup/setup.iso"],
        GROUPS[2]?.files.map((f) => f.path) ?? [],
      ],
    ],
    [
      "the one in a folder holding two copies of a group keeps the first of them by path",
      { kind: "folder", folder: "/home/ann/Desktop" },
      [
        GROUPS[0]?.files.map((f) => f.path) ?? [],
        GROUPS[1]?.files.map((f) => f.path) ?? [],
        ["/home/ann/Desktop/c.jpg"],
      ],
    ],
  ])("%s", (_, rule, kept) => {
    expect(keptBy(rule)).toEqual(kept);
  });

  test("the listed order of copies does not change the choice", () => {
    const reversed = GROUPS.map((g) => ({ ...g, files: [...g.files].reverse() }));
    for (const kind of ["newest", "oldest"] as const)
      expect(keptBy({ kind }, reversed)).toEqual(keptBy({ kind }));
  });

  test("a time that cannot be read counts as older than any other", () => {
    const g = group(9, [copy("/a/x", "not a time"), copy("/b/x", "2001-01-01T00:00:00")]);
    expect(keptBy({ kind: "newest" }, [g])).toEqual([["/b/x"]]);
    expect(keptBy({ kind: "oldest" }, [g])).toEqual([["/a/x"]]);
    const unknown = group(9, [copy("/b/x", ""), copy("/a/x", "??")]);
    expect(keptBy({ kind: "newest" }, [unknown])).toEqual([["/a/x"]]);
  });

  test("every rule keeps one copy of every group, a group of one copy included", () => {
    const groups = [...GROUPS, group(7, [copy("/only/one", "2024-01-01T00:00:00")])];
    const rules: SelectionRule[] = [
      { kind: "newest" },
      { kind: "oldest" },
      ...foldersOf(groups).map((folder) => ({ kind: "folder" as const, folder })),
    ];
    for (const rule of rules) {
      const selected = selectAllBut(groups, rule);
      expect(takesWholeGroup(groups, selected)).toBe(false);
    }
  });
});

test("the folders offered are every folder holding a copy, once each, in path order", () => {
  expect(foldersOf(GROUPS)).toEqual([
    "/home/ann/Backup",
    "/home/ann/Desktop",
    "/home/ann/Downloads",
    "/home/ann/Downloads/old",
    "/home/ann/Pictures",
    "/home/ann/Videos",
  ]);
});

describe("a click on one copy", () => {
  const g = GROUPS[1] ?? group(0, []);
  const [a, b, c] = g.files.map((f) => f.path) as [string, string, string];

  test("selects and unselects it", () => {
    const once = toggleCopy(new Set(), g, a);
    expect([...(once ?? [])]).toEqual([a]);
    expect([...(toggleCopy(once ?? new Set(), g, a) ?? ["x"])]).toEqual([]);
  });

  test("is refused when it would select the group's last unselected copy", () => {
    expect(toggleCopy(new Set([a, b]), g, c)).toBeNull();
    // Copies of other groups do not count as kept.
    const other = GROUPS[0]?.files[0]?.path ?? "";
    expect(toggleCopy(new Set([other, a]), g, b)).not.toBeNull();
  });
});

test("the selected copies still listed and their size; stale paths do not count", () => {
  const picked = selectedCopies(GROUPS, new Set(["/home/ann/Backup/setup.iso", "/gone"]));
  expect(picked).toEqual({ paths: ["/home/ann/Backup/setup.iso"], size: 3 * 1024 * 1024 });
});
