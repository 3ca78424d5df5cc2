// Reading a cleaning command's answer: which of the sent paths went and which stayed.

import { expect, test } from "vitest";
import { baseName, isLossy, settle } from "./outcome";

const answer = (deleted_count: number, errors: string[], freed_space = 9) => ({
  freed_space,
  deleted_count,
  errors,
});

test.each([
  ["all went", ["/a", "/b"], answer(2, []), ["/a", "/b"], []],
  ["an error names one", ["/a", "/b"], answer(1, ["/b: busy"]), ["/a"], ["/b"]],
  // "/a/b: c" is a name of its own, not an error about "/a/b".
  [
    "the longest path is blamed",
    ["/a/b", "/a/b: c"],
    answer(1, ["/a/b: c: busy"]),
    ["/a/b"],
    ["/a/b: c"],
  ],
  ["an error naming no sent path keeps all", ["/a", "/b"], answer(1, ["?: odd"]), [], ["/a", "/b"]],
  ["a count below what errors leave keeps all", ["/a", "/b"], answer(1, []), [], ["/a", "/b"]],
  ["not a result keeps all", ["/a"], null, [], ["/a"]],
  ["a result of the wrong shape keeps all", ["/a"], { freed_space: 1, errors: "x" }, [], ["/a"]],
])("%s", (_case, paths, reply, gone, stayed) => {
  const settled = settle(paths, reply);
  expect([...settled.gone]).toEqual(gone);
  expect(settled.stayed).toEqual(stayed);
});

test("folders: an error inside one keeps that folder, not a sibling sharing its prefix", () => {
  const settled = settle(["/c/app", "/c/app2"], answer(2, ["/c/app/x.db: busy"]), true);
  expect(settled.stayed).toEqual(["/c/app"]);
  expect([...settled.gone]).toEqual(["/c/app2"]);
  expect(settled.freed).toBe(9);
});

test("freed counts only a positive number from the answer", () => {
  expect(settle(["/a"], answer(1, [], -5)).freed).toBe(0);
  expect(settle(["/a"], answer(1, [], 700)).freed).toBe(700);
});

test("lossy names and base names", () => {
  expect(isLossy("/home/ann/r\uFFFDsum\uFFFD.pdf")).toBe(true);
  expect(isLossy("/home/ann/résumé.pdf")).toBe(false);
  expect(isLossy(undefined)).toBe(false);
  expect(baseName("/home/ann/Downloads/")).toBe("Downloads");
  expect(baseName("C:\\Users\\a.txt")).toBe("a.txt");
});
