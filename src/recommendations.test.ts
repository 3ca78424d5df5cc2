// The Smart Clean rules: which findings become recommendations, their texts and order, and
// what they add up to.

import { describe, expect, test } from "vitest";
import {
  buildRecommendations,
  reclaimableOf,
  type Findings,
  type Recommendation,
} from "./recommendations";
import type { FileInfo } from "./records";
import { file } from "./test/fakeBackend";

const none: Findings = {
  tempInfo: null,
  recycleBin: null,
  oldDownloads: [],
  duplicates: [],
  largeFiles: [],
};
const ids = (findings: Partial<Findings>) =>
  buildRecommendations({ ...none, ...findings }).map((r) => r.id);
const manyFiles = (count: number, prefix: string) =>
  Array.from({ length: count }, (_, i) => file(`${prefix}-${i}.zip`, 1_000 + i));

describe("which rules hold, and the order", () => {
  test.each([
    ["no findings at all", none, []],
    ["undefined lists", { oldDownloads: undefined, largeFiles: undefined }, []],
    [
      "zero temp files and an empty bin",
      { tempInfo: { total_size: 0, total_files: 3 }, recycleBin: { size: 0, count: 0 } },
      [],
    ],
    [
      "equal temp and bin sizes keep rule order",
      { tempInfo: { total_size: 5, total_files: 1 }, recycleBin: { size: 5, count: 1 } },
      ["temp", "recycle"],
    ],
    [
      "the larger safe one leads",
      { tempInfo: { total_size: 5, total_files: 1 }, recycleBin: { size: 9, count: 1 } },
      ["recycle", "temp"],
    ],
    [
      "risk before size; large files always last",
      {
        tempInfo: { total_size: 1, total_files: 1 },
        recycleBin: { size: 2, count: 1 },
        oldDownloads: [file("a.zip", 10)],
        duplicates: [{ size: 50, count: 2, wasted_space: 50, files: [] }],
        largeFiles: [file("huge.iso", 1e12)],
      },
      ["recycle", "temp", "dups", "downloads", "large"],
    ],
  ])("%s", (_case, findings, expected) => {
    expect(ids(findings)).toEqual(expected);
  });
});

describe("what each recommendation says", () => {
  test("25 old downloads: size and count of all, the first 20 carried", () => {
    const downloads = manyFiles(25, "dl");
    const [rec] = buildRecommendations({ ...none, oldDownloads: downloads });
    expect(rec).toMatchObject({
      id: "downloads",
      title: "Old Downloads (60+ days)",
      size: downloads.reduce((t, f) => t + f.size, 0),
      files: 25,
      risk: "review",
      reason: "Installers, archives, and files older than 60 days.",
      action: "delDownloads",
    });
    expect(rec?.items).toEqual(downloads.slice(0, 20));
  });

  test("duplicates sum wasted space and counts, and name the number of groups", () => {
    const group = (wasted: number, count: number) => ({
      size: 1,
      count,
      wasted_space: wasted,
      files: [],
    });
    const [rec] = buildRecommendations({ ...none, duplicates: [group(10, 2), group(30, 4)] });
    expect(rec).toMatchObject({
      id: "dups",
      title: "Potential Duplicates",
      size: 40,
      files: 6,
      reason: "2 sets of same-size files found.",
    });
    expect(rec?.action).toBeUndefined();
  });

  test("temp, bin and large files carry their texts and actions", () => {
    const list = buildRecommendations({
      ...none,
      tempInfo: { total_size: 3, total_files: 30 },
      recycleBin: { size: 2, count: 20 },
      largeFiles: manyFiles(21, "big"),
    });
    expect(list.map((r) => [r.title, r.risk, r.action, r.files, r.items?.length])).toEqual([
      ["Temp Files & System Cache", "safe", "cleanTemp", 30, undefined],
      ["Recycle Bin", "safe", "emptyBin", 20, undefined],
      ["Large Files (52.4 MB+)", "caution", undefined, 21, 20],
    ]);
    expect(list.map((r) => r.reason)).toEqual([
      "Temporary files, crash dumps, logs. Regenerate as needed.",
      "Previously deleted files still occupying space.",
      "Large files in user directory. Review individually.",
    ]);
  });
});

describe("what they add up to", () => {
  // A file of 10 apparent bytes taking `disk` on the disk, known by `id` (dev:ino).
  const f = (name: string, id: string, disk: number, extra: Partial<FileInfo> = {}): FileInfo => ({
    ...file(name, 10_000),
    disk_size: disk,
    file_id: id,
    ...extra,
  });
  const iso = f("debian.iso", "1:10", 8192, { path: "/home/ann/Downloads/debian.iso" });
  const movie = f("movie.mkv", "1:11", 12_288);
  const movieLink = { ...movie, path: "/home/ann/Backup/movie.mkv" };
  const image = f("disk.img", "1:12", 4096, { size: 8_000_000, sparse: true });
  const copyA = f("a.jpg", "1:20", 4096);
  const copyB = f("b.jpg", "1:21", 4096);
  const both = (...recs: Recommendation[]) => reclaimableOf(recs);

  test.each([
    // An old download that is also a large file counts once; two names of a file count once.
    ["disk", [iso, movie, movieLink], [iso], 8192 + 12_288, 8192],
    ["apparent", [iso, movie, movieLink], [iso], 20_000, 10_000],
    // A sparse file counts its blocks even in apparent sizes: it cannot give back more.
    ["apparent", [image], [], 4096, 0],
    ["disk", [image], [], 4096, 0],
  ] as const)("in %s sizes", (sizeMode, largeFiles, oldDownloads, large, downloads) => {
    const list = buildRecommendations({ ...none, sizeMode, largeFiles, oldDownloads });
    const byId = new Map(list.map((r) => [r.id, r]));
    expect(byId.get("large")?.size).toBe(large);
    expect(byId.get("downloads")?.size ?? 0).toBe(downloads);
    expect(both(...list)).toBe(large);
  });

  test("duplicates: all copies but one, the one kept being a copy no other finding counts", () => {
    const group = { size: 10_000, count: 3, wasted_space: 20_000, files: [copyA, copyB, iso] };
    const list = buildRecommendations({ ...none, duplicates: [group], oldDownloads: [iso] });
    const dups = list.find((r) => r.id === "dups");
    // Kept: a.jpg (the ISO is already counted as an old download); b.jpg and the ISO could go.
    expect(dups?.units.map((u) => u.key)).toEqual(["id:1:21", "id:1:10"]);
    expect(dups?.size).toBe(4096 + 8192);
    expect(both(...list)).toBe(4096 + 8192);
    // Two names of one file are no duplicate of each other.
    const linked = { size: 10_000, count: 2, wasted_space: 10_000, files: [movie, movieLink] };
    expect(buildRecommendations({ ...none, duplicates: [linked] })[0]?.size).toBe(0);
  });

  test("temp and trash count their bytes on disk, or apparent ones when asked", () => {
    const findings = {
      ...none,
      tempInfo: { total_size: 100, total_disk_size: 8192, total_files: 2 },
      recycleBin: { size: 50, count: 1, disk_size: 4096 },
    };
    expect(buildRecommendations(findings).map((r) => r.size)).toEqual([8192, 4096]);
    const apparent = buildRecommendations({ ...findings, sizeMode: "apparent" });
    expect(apparent.map((r) => r.size)).toEqual([100, 50]);
  });
});
