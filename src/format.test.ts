// Formatting helpers: sizes, glyphs, usage colours and ages at their edges.

import { describe, expect, test } from "vitest";
import {
  fileIcon,
  formatSize,
  parentFolder,
  plural,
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
    ["plain", "plain"],
  ])("%s is in %s", (path, folder) => {
    expect(parentFolder(path)).toBe(folder);
  });
});
