// The history outside Explore: the growth line and the drives' trends read after a scan, the
// store's notice said once, and "Forget history" only after the user agreed.

import { describe, expect, test } from "vitest";
import { drive } from "./test/fakeBackend";
import { at } from "./test/historyFixture";
import { storeWith } from "./test/store";

const growth = {
  since: at("2026-12-02"),
  root: "/home/ann",
  disk_delta: 5e9,
  folders: [{ path: "/home/ann/Videos", disk_delta: 5e9 }],
};

const drives = [drive("/", 60, 100), drive("/data", 10, 100)];
const historyAnswers = {
  get_growth_summary: growth,
  get_drive_trend: ({ drive: d }: { drive: string }) =>
    d === "/" ? { days_until_full: 12, points: 8 } : new Error("no points"),
  get_history_notice: { notice: "" },
  forget_history: {},
};

const seeded = (table: Record<string, unknown> = {}) =>
  storeWith({ drives }, { ...historyAnswers, ...table });

test("after a scan: the home's growth, and a trend for each drive that has one", async () => {
  const { store } = await seeded();
  await store.readHistory();
  expect(store.getState().growth).toEqual(growth);
  expect(store.getState().driveTrends).toEqual({ "/": { days_until_full: 12, points: 8 } });
  // Reading history is no action of the user's: a drive without a trend tells nobody.
  expect(store.getState().notices).toEqual([]);
});

test("a growth summary that cannot be read hides the line from before", async () => {
  let locked = false;
  const { store, logError } = await seeded({
    get_growth_summary: () => (locked ? new Error("database is locked") : growth),
  });
  await store.readHistory();
  expect(store.getState().growth).toEqual(growth);
  locked = true;
  await store.readHistory();
  expect(store.getState().growth).toBeNull();
  expect(logError).toHaveBeenCalled();
});

test("the store's notice is said once, however often it is read", async () => {
  const notice = "The history file was damaged; it was set aside as history.sqlite3.damaged-1";
  const { store } = await seeded({ get_history_notice: { notice } });
  await store.readHistory();
  await store.readHistory();
  expect(store.getState().notices.map((n) => [n.title, n.details])).toEqual([
    ["History of scans", [notice]],
  ]);
});

describe("Forget history", () => {
  test.each([
    ["declined: nothing is sent and the line stays", false, {}, "kept", growth],
    ["agreed: the store is emptied and the line goes", true, {}, "forgotten", null],
    [
      "refused by the backend: its words, and the line stays",
      true,
      { forget_history: new Error("database is locked") },
      "failed",
      growth,
    ],
  ])("%s", async (_, agree, table, outcome, after) => {
    const { store, backend, confirm } = await seeded(table);
    await store.readHistory();
    confirm.mockImplementation(() => agree);
    const result = await store.forgetHistory();
    expect(confirm).toHaveBeenCalledOnce();
    expect(result.state).toBe(outcome);
    if (result.state === "failed") expect(result.error).toBe("database is locked");
    expect(backend.names().includes("forget_history")).toBe(agree);
    expect(store.getState().growth).toEqual(after);
  });

  test("the Changes view reads the emptied history again", async () => {
    const { store } = await seeded({ list_snapshots: { snapshots: [] } });
    await store.changes.load("/home/ann", true);
    expect(store.changes.getState().root).toBe("/home/ann");
    await store.forgetHistory();
    expect(store.changes.getState().root).toBeNull();
  });
});
