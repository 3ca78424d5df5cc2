// The state holder's shared parts: a screen's own removal counted in the totals, Open, and the
// notices.

import { expect, test, vi } from "vitest";
import type { AppData } from "./appState";
import type { DuplicatesStatus } from "./records";
import { GROUPS, jobStatus, MIB } from "./test/duplicatesFixture";
import { pathsResult, sentPaths, type Fate } from "./test/fakeBackend";
import { REFRESH, storeWith } from "./test/store";

const shown = (data: AppData) => data.notices.map((n) => ({ tone: n.tone, details: n.details }));

test("duplicate copies moved to the trash count as moved, not freed", async () => {
  let push: (s: DuplicatesStatus) => void = () => undefined;
  const { store, backend } = await storeWith(
    {},
    {
      get_duplicates_status: jobStatus("idle", ""),
      start_duplicates: jobStatus("running", "/home/ann"),
      list_verified_duplicates: { complete: true, skipped: 0, groups: GROUPS },
      // Two of the copies sent went; the others were busy.
      trash_verified_duplicates: (args: unknown) => {
        const sent = sentPaths(args);
        const busy = sent.slice(2).map((p): [string, Fate] => [p, ["failed", "busy"]]);
        return pathsResult(sent, 0, 4 * MIB, Object.fromEntries(busy));
      },
    },
    {
      onDuplicatesProgress: (listener) => {
        push = listener;
        return () => undefined;
      },
    },
  );
  await store.verifyDuplicates();
  expect(store.getState().view).toBe("duplicates");
  push(jobStatus("done", "/home/ann"));
  await vi.waitFor(() => {
    expect(store.duplicates.getState().result).not.toBeNull();
  });
  store.duplicates.selectBy({ kind: "newest" });
  await store.duplicates.trashSelected();
  expect(store.getState().totalMovedToTrash).toBe(4 * MIB);
  expect(store.getState().totalFreed).toBe(0);
  expect(store.getState().notices.map((n) => [n.tone, n.title])).toEqual([
    ["partial", "2 of 6 duplicate copies moved to the Recycle Bin"],
  ]);
  expect(backend.names()).toEqual(expect.arrayContaining(REFRESH));
});

test("a refused Open says why", async () => {
  const refused = "/etc/shadow: was not reported by a scan in this run";
  const { store } = await storeWith({}, { open_in_explorer: new Error(refused) });
  await store.openFile("/etc/shadow");
  expect(shown(store.getState())).toEqual([{ tone: "failed", details: [refused] }]);
  expect(store.getState().notices[0]?.title).toBe("Could not show shadow");
});

test("notices can be dismissed, and only the latest few are kept", async () => {
  const { store } = await storeWith({}, { preview_clean_temp: new Error("x") });
  for (let i = 0; i < 6; i++) await store.quickCleanTemp();
  const ids = store.getState().notices.map((n) => n.id);
  expect(ids).toEqual([3, 4, 5, 6]);
  store.dismissNotice(4);
  expect(store.getState().notices.map((n) => n.id)).toEqual([3, 5, 6]);
});
