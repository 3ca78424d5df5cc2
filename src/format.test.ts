// Formatting helpers: sizes, glyphs, usage colours and ages at their edges.

import { describe, expect, test } from "vitest";
import {
  fileIcon,
  folderLine,
  formatSize,
  isSparse,
  joinPath,
  largestFirst,
  parentFolder,
  plural,
  sizeIn,
  thresholdText,
  timeAgo,
  usageColor,
  usedPercentage,
} from "./format";

describe("formatSize", () => {
  test.each([
    [0, "0 B"],
    [-5, "0 B"],
    [undefined, "0 B"],
    [null, "0 B"],
    [Number.NaN, "0 B"],
    [999, "999 B"],
    [1_000, "1.0 KB"],
    [1_000_000, "1.0 MB"],
    [1_500_000_000, "1.5 GB"],
    [2_500_000_000, "2.5 GB"],
    [999_999_999_999, "1000.0 GB"],
    [1e12, "1.0 TB"],
  ])("%s bytes read %s", (bytes, text) => {
    expect(formatSize(bytes)).toBe(text);
  });
});

describe("fileIcon", () => {
  test.each([
    ["MP4", "🎬"],
    ["mkv", "🎬"],
    ["Zip", "🗜️"],
    ["msi", "📦"],
    ["bak", "📄"],
    ["", "📄"],
    [undefined, "📄"],
  ])("%s gives %s", (ext, glyph) => {
    expect(fileIcon(ext)).toBe(glyph);
  });
});

describe("usageColor", () => {
  test.each([
    [50, "var(--color-accent)"],
    [75, "var(--color-accent)"],
    [75.1, "var(--color-warning)"],
    [90, "var(--color-warning)"],
    [90.1, "var(--color-danger)"],
  ])("%s%% is %s", (percentage, color) => {
    expect(usageColor(percentage)).toBe(color);
  });
});

test("a drive of no size counts as 0 % used", () => {
  expect(usedPercentage({ used: 5, total: 0 })).toBe(0);
  expect(usedPercentage({ used: 25, total: 100 })).toBe(25);
});

describe("timeAgo", () => {
  const now = Date.parse("2025-06-15T12:00:00Z");
  const hoursAgo = (h: number) => new Date(now - h * 3_600_000).toISOString();

  test.each([
    ["no text", undefined, ""],
    ["empty text", "", ""],
    ["not a date", "soon", ""],
    ["under 24 h", hoursAgo(23), "Today"],
    ["24 h", hoursAgo(24), "Yesterday"],
    ["47 h", hoursAgo(47), "Yesterday"],
    ["29 days", hoursAgo(29 * 24), "29 days ago"],
    ["30 days", hoursAgo(30 * 24), "1 month ago"],
    ["60 days", hoursAgo(60 * 24), "2 months ago"],
    ["364 days", hoursAgo(364 * 24), "12 months ago"],
    ["400 days", hoursAgo(400 * 24), "1 year ago"],
    ["800 days", hoursAgo(800 * 24), "2 years ago"],
    ["in the future", hoursAgo(-30), "Today"],
  ])("%s", (_case, text, phrase) => {
    expect(timeAgo(text, now)).toBe(phrase);
  });

  test("a backend time without a zone is read as UTC", () => {
    // 11:30 UTC is half an hour before `now` wherever the test runs.
    expect(timeAgo("2025-06-15T11:30:00", now)).toBe("Today");
    expect(timeAgo("2025-06-14T11:30:00", now)).toBe("Yesterday");
  });
});

describe("plural", () => {
  test.each([
    [0, "item", undefined, "0 items"],
    [1, "item", undefined, "1 item"],
    [2, "item", undefined, "2 items"],
    [null, "app", undefined, "0 apps"],
    [1, "copy", "copies", "1 copy"],
    [3, "copy", "copies", "3 copies"],
    [12_345, "file", undefined, `${(12_345).toLocaleString()} files`],
  ])("%s %s", (count, one, many, text) => {
    expect(plural(count, one, many)).toBe(text);
  });
});

describe("parentFolder", () => {
  test.each([
    ["/home/ann/Videos/movie.mkv", "/home/ann/Videos"],
    ["/home/ann/Videos", "/home/ann"],
    ["/top.iso", "/"],
    ["C:\\Users\\ann\\big.iso", "C:\\Users\\ann"],
    ["C:\\big.iso", "C:\\"],
    ["\\\\nas\\share\\big.iso", "\\\\nas\\share"],
    // On Linux a backslash is a letter of the name, not a separator.
    ["/home/ann/a\\b.txt", "/home/ann"],
    ["plain", "plain"],
  ])("%s is in %s", (path, folder) => {
    expect(parentFolder(path)).toBe(folder);
  });
});

describe("paths joined with one separator", () => {
  test.each([
    ["/home/ann", "x.iso", "/home/ann/x.iso"],
    ["/home/ann/", "x.iso", "/home/ann/x.iso"],
    ["/home/ann", "/x.iso", "/home/ann/x.iso"],
    ["/", "x.iso", "/x.iso"],
    ["/home/ann", "", "/home/ann/"],
    ["/", "", "/"],
    ["", "x.iso", "x.iso"],
    ["C:\\Users\\ann", "x.iso", "C:\\Users\\ann\\x.iso"],
    ["C:\\", "x.iso", "C:\\x.iso"],
    ["C:\\Users\\ann\\", "", "C:\\Users\\ann\\"],
    // A Linux folder whose name ends with a backslash still needs its slash.
    ["/home/ann/odd\\", "x", "/home/ann/odd\\/x"],
  ])("%j + %j = %j", (folder, name, joined) => {
    expect(joinPath(folder, name)).toBe(joined);
  });

  test.each([
    // A file named like a folder above it: the name's first occurrence is not the folder's end.
    ["/home/ann/Projects/debug/target/debug", "/home/ann/Projects/debug/target/"],
    ["/home/ann/clip.mp4/clip.mp4", "/home/ann/clip.mp4/"],
    ["/top.iso", "/"],
    ["C:\\Users\\ann\\big.iso", "C:\\Users\\ann\\"],
    ["C:\\big.iso", "C:\\"],
  ])("the folder line of %s is %s", (path, line) => {
    expect(folderLine(path)).toBe(line);
  });
});

describe("sizes in the shown mode", () => {
  // A sparse image: 8 GiB long, 1 MiB on disk.
  const image = { size: 8 * 1024 ** 3, disk_size: 1024 ** 2 };
  const text = { size: 1000, disk_size: 4096 };
  const old = { size: 700 };

  test.each([
    ["disk", image, 1024 ** 2],
    ["apparent", image, 8 * 1024 ** 3],
    ["disk", text, 4096],
    // A record that carries no disk size shows its length either way.
    ["disk", old, 700],
    ["disk", { size: 5, disk_size: -1 }, 0],
  ] as const)("in %s size %j reads %d", (mode, item, bytes) => {
    expect(sizeIn(item, mode)).toBe(bytes);
  });

  test("ranking follows the mode and keeps the order of equal sizes", () => {
    const items = [
      { name: "image", ...image },
      { name: "a", size: 2e6, disk_size: 2e6 },
      { name: "b", size: 2e6, disk_size: 2e6 },
    ];
    expect(largestFirst(items, "disk").map((i) => i.name)).toEqual(["a", "b", "image"]);
    expect(largestFirst(items, "apparent").map((i) => i.name)).toEqual(["image", "a", "b"]);
    expect(items.map((i) => i.name)).toEqual(["image", "a", "b"]);
  });

  test.each([
    ["a record's own word", { size: 10, disk_size: 10, sparse: true }, true],
    ["a record's own word against the gap", { ...image, sparse: false }, false],
    ["64 KiB short", { size: 200_000, disk_size: 200_000 - 65_536 }, true],
    ["just under 64 KiB short", { size: 200_000, disk_size: 200_000 - 65_535 }, false],
    ["larger on disk than long", text, false],
    ["no disk size known", old, false],
  ])("sparse: %s", (_case, item, sparse) => {
    expect(isSparse(item)).toBe(sparse);
  });
});

describe("thresholds in the units sizes are shown in", () => {
  test.each([
    [50, "52.4 MB"],
    [1, "1.0 MB"],
    [1024, "1.1 GB"],
  ])("%d MiB reads %s", (mb, text) => {
    expect(thresholdText(mb)).toBe(text);
  });
});
