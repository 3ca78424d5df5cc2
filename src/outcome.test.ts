// Reading a removal's answer: which of the sent paths went, which only leave the lists, which
// stayed and why; and that an answer not accounting for every path sent counts nothing.

import { describe, expect, test } from "vitest";
import { baseName, isLossy, settle, settlePlan } from "./outcome";
import { pathsResult, removal } from "./test/fakeBackend";

const sent = ["/a", "/b"];
const outcome = (path: string, kind: string, message = "") => ({ path, kind, message });
const withOutcomes = (outcomes: unknown) => ({ ...pathsResult(sent, 0, 9), outcomes });

describe("settle", () => {
  test.each([
    ["all went", pathsResult(sent, 0, 9), ["/a", "/b"], ["/a", "/b"], [], []],
    [
      "one failed",
      pathsResult(sent, 0, 9, { "/b": ["failed", "busy"] }),
      ["/a"],
      ["/a"],
      ["/b"],
      ["/b: busy"],
    ],
    [
      "one refused",
      pathsResult(sent, 0, 9, { "/a": ["refused", "protected"] }),
      ["/b"],
      ["/b"],
      ["/a"],
      ["/a: protected"],
    ],
    // It is not there: off the lists, but no item of this call, and nothing to tell.
    ["one missing", pathsResult(sent, 0, 9, { "/a": "missing" }), ["/b"], ["/a", "/b"], [], []],
    [
      "a message naming its path is shown as it is",
      pathsResult(sent, 0, 9, { "/b": ["failed", "/b: busy"] }),
      ["/a"],
      ["/a"],
      ["/b"],
      ["/b: busy"],
    ],
    [
      "a failure without a message still says which path",
      withOutcomes([outcome("/a", "gone"), outcome("/b", "failed")]),
      ["/a"],
      ["/a"],
      ["/b"],
      ["/b: not removed"],
    ],
  ])("%s", (_case, answer, gone, unlisted, stayed, problems) => {
    const settled = settle(sent, answer);
    expect(settled.answered).toBe(true);
    expect([...settled.gone]).toEqual(gone);
    expect(settled.unlisted).toEqual(unlisted);
    expect(settled.stayed).toEqual(stayed);
    expect(settled.problems).toEqual(problems);
  });

  // Each of these could credit a path that stayed: nothing counts and everything stays.
  test.each([
    ["no answer", null],
    ["no outcomes, whatever the counts and errors say", removal(9, 2, [], 9)],
    ["one outcome short", withOutcomes([outcome("/a", "gone")])],
    ["one outcome too many", withOutcomes([...sent, "/c"].map((p) => outcome(p, "gone")))],
    ["out of order", withOutcomes([outcome("/b", "gone"), outcome("/a", "gone")])],
    ["about another path", withOutcomes([outcome("/a", "gone"), outcome("/b/c", "gone")])],
    ["an unknown kind", withOutcomes([outcome("/a", "gone"), outcome("/b", "deleted")])],
    [
      "a message that is not text",
      withOutcomes([outcome("/a", "gone"), { path: "/b", kind: "gone" }]),
    ],
    ["outcomes that are not a list", withOutcomes({ "/a": "gone", "/b": "gone" })],
  ])("%s", (_case, answer) => {
    const settled = settle(sent, answer);
    expect(settled).toEqual({
      freed: 0,
      moved: 0,
      gone: new Set(),
      unlisted: [],
      stayed: sent,
      problems: [],
      answered: false,
    });
  });

  test.each([
    ["something went", { "/a": "failed" }, 700, 300],
    ["a failure may have taken part of a folder", { "/a": "failed", "/b": "failed" }, 700, 300],
    ["nothing was there or acted on", { "/a": "missing", "/b": "refused" }, 0, 0],
  ] as const)("bytes count when %s", (_case, fates, freed, moved) => {
    const settled = settle(sent, pathsResult(sent, 700, 300, fates));
    expect([settled.freed, settled.moved]).toEqual([freed, moved]);
  });

  test("a path sent twice stays when either of its outcomes says so", () => {
    const twice = ["/a", "/a"];
    const answer = {
      ...pathsResult(twice),
      outcomes: [outcome("/a", "gone"), outcome("/a", "failed", "x")],
    };
    const settled = settle(twice, answer);
    expect([[...settled.gone], settled.unlisted, settled.stayed]).toEqual([[], [], ["/a"]]);
  });

  test("bytes that are not a positive number count as none", () => {
    expect(settle(["/a"], pathsResult(["/a"], -5, Number.NaN)).freed).toBe(0);
    expect(settle(["/a"], pathsResult(["/a"], 700)).freed).toBe(700);
  });
});

describe("settlePlan", () => {
  test.each([
    ["a clean run: the listed entries went", removal(90, 40), ["/t/a", "/t/b"], []],
    // A run names no path of its own: which entry an error is about is not read from its text.
    [
      "a run with a failure: they all stay listed",
      removal(50, 39, ["/t/a: busy"]),
      [],
      ["/t/a", "/t/b"],
    ],
  ])("%s", (_case, answer, unlisted, stayed) => {
    const settled = settlePlan(["/t/a", "/t/b", "/t/a"], answer);
    expect([settled.unlisted, settled.stayed]).toEqual([unlisted, stayed]);
    expect(settled.freed).toBe(answer.freed_space);
    expect(settled.problems).toEqual(answer.errors);
  });

  test("an answer that is no result counts nothing", () => {
    expect(settlePlan(["/t/a"], true)).toMatchObject({
      answered: false,
      freed: 0,
      stayed: ["/t/a"],
    });
  });
});

test("lossy names and base names", () => {
  expect(isLossy("/home/ann/r\uFFFDsum\uFFFD.pdf")).toBe(true);
  expect(isLossy("/home/ann/résumé.pdf")).toBe(false);
  expect(isLossy(undefined)).toBe(false);
  expect(baseName("/home/ann/Downloads/")).toBe("Downloads");
  expect(baseName("C:\\Users\\a.txt")).toBe("a.txt");
});
