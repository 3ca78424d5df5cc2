// The Smart Clean rules: which findings become recommendations, their texts and order.

import { describe, expect, test } from "vitest";
import { buildRecommendations, type Findings } from "./recommendations";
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
      ["Large Files (50MB+)", "caution", undefined, 21, 20],
    ]);
    expect(list.map((r) => r.reason)).toEqual([
      "Temporary files, crash dumps, logs. Regenerate as needed.",
      "Previously deleted files still occupying space.",
      "Large files in user directory. Review individually.",
    ]);
  });
});
