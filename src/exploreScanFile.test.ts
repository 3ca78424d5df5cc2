// Explore on a scan file: chosen through the host's chooser and read as the index shown, marked as
// from a file, never acted on, and never taken for the disk's own folders of the same paths.

import { describe, expect, test } from "vitest";
import { FROM_FILE_REASON } from "./exploreState";
import type { ExploreStatus } from "./records";
import { status } from "./test/exploreFixture";
import { HOME, setup } from "./test/exploreStore";

const FILE = "/home/ann/Downloads/server.json.gz";
const fromFile = (state: ExploreStatus["state"], bytes = 0): ExploreStatus => ({
  ...status(state, HOME, bytes),
  from_file: true,
});

/** A store showing the tree of FILE (an export of a tree rooted at HOME). */
async function opened() {
  const t = setup({
    get_explore_status: status("idle", ""),
    open_scan_file: fromFile("running"),
  });
  t.deps.chooseScanFile.mockResolvedValue(FILE);
  await t.store.openScanFile();
  t.push(fromFile("done", 17_150));
  await t.opened(HOME);
  return t;
}

test("the file chosen is read as the index, and its end opens the root", async () => {
  const t = await opened();
  expect(t.backend.calls.find((c) => c.name === "open_scan_file")?.args).toEqual({ path: FILE });
  expect(t.backend.names()).not.toContain("start_explore");
  expect(t.store.getState()).toMatchObject({ scanFile: FILE, rootSize: 17_150 });
  expect(t.deps.built).toHaveBeenCalledOnce();
  expect(t.deps.remember).not.toHaveBeenCalled();
});

test.each<[string, () => Promise<string | null>, string[]]>([
  ["cancelled", () => Promise.resolve(null), []],
  [
    "refused by the host",
    () => Promise.reject(new Error("Unknown command choose_scan_file")),
    ["Could not choose a scan file"],
  ],
])("a chooser %s reads nothing", async (_, answer, titles) => {
  const t = setup();
  t.deps.chooseScanFile.mockImplementation(answer);
  await t.store.openScanFile();
  expect(t.backend.names()).not.toContain("open_scan_file");
  expect(t.deps.notify.mock.calls.map((c: unknown[]) => c[1])).toEqual(titles);
});

test("a bad file shows the backend's words (where it went wrong)", async () => {
  const t = setup({ open_scan_file: new Error("server.json: line 3, column 17: expected ','") });
  t.deps.chooseScanFile.mockResolvedValue(FILE);
  await t.store.openScanFile();
  expect(t.store.getState().error).toBe("server.json: line 3, column 17: expected ','");
});

describe("nothing of a file's tree is acted on", () => {
  test("Move to Trash says why and sends nothing", async () => {
    const t = await opened();
    const entry = t.store.getState().rows[0];
    if (!entry) throw new Error("no rows");
    await t.store.trash(entry);
    expect(t.backend.names()).not.toContain("trash_explore_item");
    expect(t.deps.confirm).not.toHaveBeenCalled();
    expect(t.deps.notify.mock.calls[0]?.[2]).toEqual([FROM_FILE_REASON]);
  });

  test("removals on this disk under the same paths leave it as it is", async () => {
    const t = await opened();
    t.store.forget([`${HOME}/Videos/a.mp4`], true);
    t.store.changed([`${HOME}/Docs`], true);
    await Promise.resolve();
    expect(t.backend.names()).not.toContain("start_explore");
    expect(t.store.getState().rows.map((r) => r.name)).toContain("Videos");
  });
});

test("a link from another screen explores the disk's folder, not the file's", async () => {
  const t = await opened();
  await t.store.openAt(`${HOME}/Docs`);
  expect(t.backend.calls.at(-1)).toEqual({
    name: "start_explore",
    args: { rootPath: `${HOME}/Docs` },
  });
  expect(t.store.getState().scanFile).toBeNull();
});

test("Rescan reads the same file again, where the user was", async () => {
  const t = await opened();
  await t.store.open(`${HOME}/Docs`);
  await t.store.rescan();
  expect(t.backend.calls.at(-1)).toEqual({ name: "open_scan_file", args: { path: FILE } });
  t.push(fromFile("done", 17_150));
  await t.opened(`${HOME}/Docs`);
});
