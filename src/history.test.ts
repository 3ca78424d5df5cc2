// The history's rules as the screens use them: a change in each size mode, the rows of one
// folder, the pair a comparison starts with, the growth line and the "full in" words.

import { describe, expect, test } from "vitest";
import {
  childChanges,
  defaultPair,
  depthBelow,
  fullInText,
  growthLine,
  signedSize,
  statusIn,
  trailOf,
} from "./history";
import type { ChangePoint, DriveTrend, GrowthSummary, SizeMode } from "./records";
import { at, change, changesResult, snapshot } from "./test/historyFixture";

describe("statusIn", () => {
  test.each<[string, ReturnType<typeof change>, SizeMode, string | null]>([
    ["grew on disk", change("/h/a", 10, 20), "disk", "grew"],
    ["shrank in length, grew on disk", change("/h/a", 50, 40, [10, 30]), "apparent", "shrank"],
    ["the same folder on disk", change("/h/a", 50, 40, [10, 30]), "disk", "grew"],
    ["unchanged in length", change("/h/a", 50, 50, [10, 30]), "apparent", null],
    ["new stays new in either mode", change("/h/a", 0, 5), "apparent", "new"],
    ["gone stays gone", change("/h/a", 5, 0), "disk", "gone"],
  ])("%s", (_, record, mode, expected) => {
    expect(statusIn(record, mode)).toBe(expected);
  });
});

test.each([
  ["/home/ann", "/home/ann", 0],
  ["/home/ann/", "/home/ann", 0],
  ["/home/ann/a/b", "/home/ann", 2],
  ["/home/anne/a", "/home/ann", -1],
  ["/a", "/", 1],
  ["C:\\Users\\Dev\\Videos", "C:\\", 3],
])("depthBelow(%j, %j) is %d", (path, root, depth) => {
  expect(depthBelow(path, root)).toBe(depth);
});

test.each([
  ["/home/ann", "/home/ann/a/b", ["/home/ann", "/home/ann/a", "/home/ann/a/b"]],
  ["/", "/srv", ["/", "/srv"]],
  ["C:\\", "C:\\Users\\Dev", ["C:\\", "C:\\Users", "C:\\Users\\Dev"]],
  // A backslash is a letter of a Linux name, not a separator.
  ["/home/ann", "/home/ann/a\\b", ["/home/ann", "/home/ann/a\\b"]],
  ["/home/ann", "/elsewhere", ["/home/ann"]],
])("trailOf(%j, %j)", (root, folder, paths) => {
  expect(trailOf(root, folder).map((c) => c.path)).toEqual(paths);
});

describe("childChanges", () => {
  const rows = [
    change("/home/ann", 100, 300, [100, 400]),
    change("/home/ann/Videos", 100, 150, [100, 300]),
    change("/home/ann/Docs", 80, 20, [80, 60]),
    change("/home/ann/Videos/2026", 0, 50, [0, 200]),
    change("/home/ann/New", 0, 40),
    change("/home/ann/Old", 30, 0),
    change("/home/ann/Same", 70, 70, [70, 90]),
  ];

  test.each<[SizeMode, string[], number[]]>([
    [
      "disk",
      ["/home/ann/Videos", "/home/ann/New", "/home/ann/Old", "/home/ann/Docs", "/home/ann/Same"],
      [200, 40, -30, -20, 20],
    ],
    // In length, Same did not change and Docs shrank more than Videos grew.
    [
      "apparent",
      ["/home/ann/Docs", "/home/ann/Videos", "/home/ann/New", "/home/ann/Old"],
      [-60, 50, 40, -30],
    ],
  ])("the root's own subfolders only, largest change first, in %s sizes", (mode, paths, deltas) => {
    const shown = childChanges(changesResult(rows), "/home/ann", "/home/ann", mode);
    expect(shown.map((r) => r.path)).toEqual(paths);
    expect(shown.map((r) => r.delta)).toEqual(deltas);
  });

  test.each<[string, string, ChangePoint, boolean]>([
    ["at depth 2 a snapshot knew every folder", "/home/ann/a/new", 1, false],
    ["below depth 2 a snapshot kept only folders of 1 MiB", "/home/ann/a/b/new", 1, true],
    ["the index shown knows every folder", "/home/ann/a/b/new", "now", false],
  ])("a new folder: %s", (_, path, from, maybeSmall) => {
    const folder = path.slice(0, path.lastIndexOf("/"));
    const result = changesResult([change(path, 0, 10)], from, from === "now" ? 2 : "now");
    const [row] = childChanges(result, "/home/ann", folder, "disk");
    expect(row?.maybeSmall).toBe(maybeSmall);
  });
});

test.each([
  [1_500_000_000, "+1.5 GB"],
  [-2_000_000, "−2.0 MB"],
  [0, "0 B"],
  [Number.NaN, "0 B"],
])("signedSize(%d) is %j", (delta, text) => {
  expect(signedSize(delta)).toBe(text);
});

describe("defaultPair", () => {
  const now = Date.parse("2026-12-10T12:00:00Z");
  const [today, yesterday, lastWeek, lastMonth] = [
    snapshot(4, at("2026-12-10")),
    snapshot(3, at("2026-12-09")),
    snapshot(2, at("2026-12-02")),
    snapshot(1, at("2026-11-01")),
  ];
  const all = [today, yesterday, lastWeek, lastMonth];
  const thisMorning = snapshot(9, "2026-12-10T06:00:00");
  test.each<[string, typeof all, boolean, { from: ChangePoint; to: ChangePoint } | null]>([
    ["now against the newest a day old or more", all, true, { from: 3, to: "now" }],
    ["without now, the newest snapshot is the newer end", all, false, { from: 3, to: 4 }],
    ["none a day old: the oldest", [today, thisMorning], true, { from: 9, to: "now" }],
    ["one snapshot and now", [lastMonth], true, { from: 1, to: "now" }],
    ["one snapshot alone is no pair", [lastMonth], false, null],
    ["nothing recorded", [], true, null],
  ])("%s", (_, list, withNow, pair) => {
    expect(defaultPair(list, withNow, now)).toEqual(pair);
  });
});

describe("growthLine", () => {
  const now = Date.parse("2026-12-10T12:00:00Z");
  const summary = (change: Partial<GrowthSummary>): GrowthSummary => ({
    since: at("2026-12-02"),
    root: "/home/ann",
    disk_delta: 3_200_000_000,
    folders: [],
    ...change,
  });

  test("hidden when there are not two snapshots", () => {
    expect(growthLine(summary({ since: null }), now)).toBeNull();
    expect(growthLine(null, now)).toBeNull();
  });

  test("names the folders that grew most, and says when more did", () => {
    const line = growthLine(
      summary({
        folders: [
          { path: "/home/ann/Docs", disk_delta: 5 },
          { path: "/home/ann/Videos", disk_delta: 3_000_000_000 },
          { path: "/home/ann/Old", disk_delta: -100 },
          { path: "/home/ann/.cache", disk_delta: 150_000_000 },
          { path: "/home/ann/Music", disk_delta: 50 },
        ],
      }),
      now,
    );
    expect(line).toEqual({
      since: "Dec 2",
      delta: "+3.2 GB",
      folders: [
        { path: "/home/ann/Videos", name: "Videos" },
        { path: "/home/ann/.cache", name: ".cache" },
        { path: "/home/ann/Music", name: "Music" },
      ],
      more: true,
    });
  });

  test("a shrinking home and an older year", () => {
    const line = growthLine(summary({ since: at("2025-12-20"), disk_delta: -4e9 }), now);
    expect(line).toMatchObject({ since: "Dec 20, 2025", delta: "−4.0 GB", folders: [] });
  });
});

test.each<[DriveTrend | undefined, string | null]>([
  [{ days_until_full: 41.6, points: 9 }, "Full in about 42 days"],
  [{ days_until_full: 0.4, points: 3 }, "Full in about 1 day"],
  [{ days_until_full: 12_000, points: 30 }, "Full in about 12,000 days"],
  [{ days_until_full: null, points: 2 }, null],
  [{ days_until_full: -3, points: 5 }, null],
  [undefined, null],
])("fullInText(%j) is %j", (trend, text) => {
  expect(fullInText(trend)).toBe(text);
});
