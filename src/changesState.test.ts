// The Changes view's store against a fake backend: the default pair, picking two points, drilling
// down and up, late answers dropped, and the backend's errors shown.

import { describe, expect, test, vi } from "vitest";
import { createChangesState } from "./changesState";
import type { ChangePoint } from "./records";
import { deferred, fakeBackend, type Answer } from "./test/fakeBackend";
import { at, change, changesResult, snapshot } from "./test/historyFixture";

const HOME = "/home/ann";
const NOW = Date.parse("2026-12-10T12:00:00Z");
const SNAPSHOTS = [
  snapshot(3, at("2026-12-10")),
  snapshot(2, at("2026-12-05")),
  snapshot(1, at("2026-11-01")),
];

function setup(table: Record<string, Answer> = {}) {
  const backend = fakeBackend({
    list_snapshots: { snapshots: SNAPSHOTS },
    get_changes: changesResult([change(`${HOME}/Videos`, 10, 20)]),
    ...table,
  });
  const logError = vi.fn();
  const store = createChangesState({ call: backend.call, logError, now: () => NOW });
  const asked = () =>
    backend.calls.filter((c) => c.name === "get_changes").map((c) => c.args as object);
  return { store, backend, logError, asked };
}

test("a first look lists the root's snapshots and compares now with the newest a day old", async () => {
  const t = setup();
  await t.store.load(HOME, true);
  expect(t.backend.calls[0]).toEqual({ name: "list_snapshots", args: { root: HOME } });
  expect(t.asked()).toEqual([{ root: HOME, from: 2, to: "now", depth: 1 }]);
  expect(t.store.getState()).toMatchObject({ from: 2, to: "now", folder: HOME, error: null });
  expect(t.store.getState().result?.changes).toHaveLength(1);

  // Looking again at the same root and index reads nothing again.
  await t.store.load(HOME, true);
  expect(t.backend.calls).toHaveLength(2);
});

test("without two points nothing is compared", async () => {
  const t = setup({ list_snapshots: { snapshots: [snapshot(1, at("2026-12-01"))] } });
  await t.store.load(HOME, false);
  expect(t.asked()).toEqual([]);
  expect(t.store.getState()).toMatchObject({ from: null, to: null, result: null, loading: false });
});

describe("picking two points", () => {
  test.each<[string, ChangePoint[], { from: ChangePoint; to: ChangePoint } | null]>([
    ["older first", [1, 3], { from: 1, to: 3 }],
    ["newer first: the older is still from", ["now", 1], { from: 1, to: "now" }],
    ["the same point twice cancels", [3, 3], null],
  ])("%s", async (_, clicks, pair) => {
    const t = setup();
    await t.store.load(HOME, true);
    const before = t.asked().length;
    for (const point of clicks) await t.store.pick(point);
    if (pair === null) {
      expect(t.asked()).toHaveLength(before);
      expect(t.store.getState()).toMatchObject({ pending: null, from: 2, to: "now" });
    } else {
      expect(t.asked().at(-1)).toMatchObject({ ...pair, root: HOME });
      expect(t.store.getState()).toMatchObject({ ...pair, pending: null });
    }
  });

  test("the first click only marks a point: the pair shown stays until the second", async () => {
    const t = setup();
    await t.store.load(HOME, true);
    await t.store.pick(1);
    expect(t.store.getState()).toMatchObject({ pending: 1, from: 2, to: "now" });
    expect(t.asked()).toHaveLength(1);
  });
});

test("drilling asks for one folder a level deeper, and up comes back to the root", async () => {
  const t = setup();
  await t.store.load(HOME, true);
  await t.store.open(`${HOME}/Videos`);
  await t.store.open(`${HOME}/Videos/2026`);
  await t.store.up();
  await t.store.up();
  await t.store.up();
  expect(
    t.asked().map((a) => [(a as { folder?: string }).folder, (a as { depth: number }).depth]),
  ).toEqual([
    [undefined, 1],
    [`${HOME}/Videos`, 2],
    [`${HOME}/Videos/2026`, 3],
    [`${HOME}/Videos`, 2],
    [undefined, 1],
  ]);
  // A folder outside the root is not asked for.
  await t.store.open("/etc");
  expect(t.asked()).toHaveLength(5);
  expect(t.store.getState().folder).toBe(HOME);
});

test("a pair picked while drilled in compares that folder", async () => {
  const t = setup();
  await t.store.load(HOME, true);
  await t.store.open(`${HOME}/Videos`);
  await t.store.pick(1);
  await t.store.pick(3);
  expect(t.asked().at(-1)).toEqual({
    root: HOME,
    from: 1,
    to: 3,
    depth: 2,
    folder: `${HOME}/Videos`,
  });
});

test("an answer that comes after a newer request is dropped", async () => {
  const slow = deferred<unknown>();
  let first = true;
  const t = setup({
    get_changes: () => {
      if (!first) return changesResult([change(`${HOME}/Docs/a`, 1, 2)]);
      first = false;
      return slow.promise;
    },
  });
  const loading = t.store.load(HOME, true);
  await vi.waitFor(() => {
    expect(t.asked()).toHaveLength(1);
  });
  await t.store.open(`${HOME}/Docs`);
  slow.resolve(changesResult([change(`${HOME}/Videos`, 1, 2)]));
  await loading;
  expect(t.store.getState().folder).toBe(`${HOME}/Docs`);
  expect(t.store.getState().result?.changes.map((c) => c.path)).toEqual([`${HOME}/Docs/a`]);
});

test.each([
  ["the snapshots", { list_snapshots: new Error("History needs winsqlite3.dll") }],
  ["the changes", { get_changes: new Error(`No explore index of ${HOME}`) }],
])(
  "%s cannot be read: the backend's words are shown, and the next look tries again",
  async (_, table) => {
    const t = setup(table);
    await t.store.load(HOME, true);
    const error = Object.values(table)[0] as Error;
    expect(t.store.getState()).toMatchObject({ error: error.message, loading: false });
    expect(t.logError).toHaveBeenCalled();
    const calls = t.backend.calls.length;
    await t.store.load(HOME, true);
    expect(t.backend.calls.length).toBeGreaterThan(calls);
  },
);

test("reset forgets what was read, keeping the view shown", async () => {
  const t = setup();
  t.store.show(true);
  await t.store.load(HOME, true);
  t.store.reset();
  expect(t.store.getState()).toMatchObject({
    shown: true,
    root: null,
    snapshots: [],
    result: null,
  });
  await t.store.load(HOME, true);
  expect(t.backend.names().filter((n) => n === "list_snapshots")).toHaveLength(2);
});

test("a folder asked for before the history is read is compared once it is, or at once after", async () => {
  const t = setup();
  await t.store.showAt(`${HOME}/Videos`);
  expect(t.store.getState().shown).toBe(true);
  await t.store.load(HOME, true);
  expect(t.asked().at(-1)).toMatchObject({ folder: `${HOME}/Videos`, depth: 2 });
  await t.store.showAt(`${HOME}/Docs`);
  expect(t.asked().at(-1)).toMatchObject({ folder: `${HOME}/Docs`, depth: 2 });
  // A folder of another root waits for that root's history.
  await t.store.showAt("/srv/data");
  expect(t.asked()).toHaveLength(2);
});
