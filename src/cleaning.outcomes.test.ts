// What each cleaning action counts, keeps listed and tells the user, when the backend says that
// everything, part or nothing went, or does not say; and that names decoded lossily are never
// acted on.

import { describe, expect, test } from "vitest";
import type { AppData } from "./appState";
import type { AppInfo, FileInfo } from "./records";
import { file, forPaths, plan, removal as result, type Fate } from "./test/fakeBackend";
import { REFRESH, storeWith } from "./test/store";

const shown = (data: AppData) => data.notices.map((n) => ({ tone: n.tone, details: n.details }));

describe("Delete on Large Files", () => {
  const movie = file("movie.mp4", 500);
  const other = file("other.iso", 300);
  const denied = "Permission denied (os error 13)";
  const unreported = "was not reported by a scan in this run";
  const fate = (kind: "missing" | "refused" | "failed", message: string) =>
    forPaths(0, 0, { [movie.path]: [kind, message] });

  test.each([
    ["moved", forPaths(0, 512), [other], 512, []],
    ["failed", fate("failed", denied), [movie, other], 0, [`${movie.path}: ${denied}`]],
    ["refused", fate("refused", unreported), [movie, other], 0, [`${movie.path}: ${unreported}`]],
    // It is not on the disk either way: it leaves the list, and nothing is counted or told.
    ["no longer there", fate("missing", "No such file or directory"), [other], 0, []],
    [
      "rejected",
      new Error("Trash folder is not usable"),
      [movie, other],
      0,
      ["Trash folder is not usable"],
    ],
    ["no result", null, [movie, other], 0, [expect.stringContaining("No result came back")]],
    // The counts and error texts of an answer that names no outcome are not read.
    [
      "a result without outcomes",
      result(0, 1, [], 512),
      [movie, other],
      0,
      [expect.stringContaining("No result came back")],
    ],
  ])("%s", async (_case, answer, listed, moved, errors) => {
    const { store } = await storeWith({ largeFiles: [movie, other] }, { delete_items: answer });
    await store.deleteOne(movie.path, movie.size);
    const state = store.getState();
    expect(state.largeFiles).toEqual(listed);
    // A move to the trash frees nothing: it is counted apart.
    expect(state.totalMovedToTrash).toBe(moved);
    expect(state.totalFreed).toBe(0);
    expect(shown(state)).toEqual(errors.length ? [{ tone: "failed", details: errors }] : []);
    if (errors.length)
      expect(state.notices[0]?.title).toBe("Could not move movie.mp4 to the Recycle Bin");
  });
});

describe.each([
  ["Empty Trash", "quickEmptyBin", "preview_empty_trash", "empty_recycle_bin", "empty_trash"],
  ["Clean Temp", "quickCleanTemp", "preview_clean_temp", "clean_temp_files", "clean_temp"],
] as const)("%s", (_name, action, preview, command, kind) => {
  const shownPlan = plan(kind, [
    { name: "old.iso", disk_size: 3000 },
    { name: "notes.txt", disk_size: 100 },
  ]);
  const busy = `${shownPlan.items[0]?.path ?? ""}: Device or resource busy (os error 16)`;
  test.each([
    ["all of it", result(3100, 2), 3100, []],
    ["part of it", result(100, 1, [busy]), 100, [{ tone: "partial", details: [busy] }]],
    ["none of it", result(0, 0, [busy]), 0, [{ tone: "failed", details: [busy] }]],
    ["rejected", new Error("denied"), 0, [{ tone: "failed", details: ["denied"] }]],
    ["a plan no longer current", new Error("stale"), 0, [{ tone: "failed", details: ["stale"] }]],
    ["no result", true, 0, [{ tone: "failed", details: [expect.stringContaining("No result")] }]],
  ])("%s", async (_case, answer, freed, notices) => {
    const { store, backend } = await storeWith({}, { [preview]: shownPlan, [command]: answer });
    await store[action]();
    expect(backend.calls[1]).toEqual({ name: command, args: { planId: 7 } });
    expect(store.getState().totalFreed).toBe(freed);
    expect(store.getState().totalMovedToTrash).toBe(0);
    expect(shown(store.getState())).toEqual(notices);
  });
});
describe("Clean on Applications", () => {
  const cache = "/home/ann/.cache/gimp";
  const config = "/home/ann/.config/GIMP/cache";
  const gimp: AppInfo = {
    name: "Gimp",
    publisher: "",
    size: 1,
    cache_size: 1000,
    cache_paths: [cache, config],
  };
  const inside = "locked.bin: Permission denied (os error 13)";
  const itself = "Not a directory (os error 20)";
  const told = (path: string, why: string) => `${path}: ${why}`;

  test.each([
    ["both emptied", forPaths(1000), 1000, 0, [], null, []],
    [
      "one partly emptied",
      forPaths(600, 0, { [config]: ["failed", inside] }),
      600,
      400,
      [config],
      "partial",
      [told(config, inside)],
    ],
    [
      "neither",
      forPaths(0, 0, { [cache]: ["failed", itself], [config]: ["failed", inside] }),
      0,
      1000,
      [cache, config],
      "failed",
      [told(cache, itself), told(config, inside)],
    ],
    // A folder that is not there has no cache left in it; the other one was emptied.
    ["one no longer there", forPaths(700, 0, { [cache]: "missing" }), 700, 0, [], null, []],
    [
      "an answer without outcomes",
      result(1000, 2),
      0,
      1000,
      [cache, config],
      "failed",
      [expect.stringContaining("No result came back")],
    ],
    ["rejected", new Error("denied"), 0, 1000, [cache, config], "failed", ["denied"]],
  ])("%s", async (_case, answer, freed, left, paths, tone, details) => {
    const { store } = await storeWith({ installedApps: [gimp] }, { clean_app_cache: answer });
    await store.cleanAppCache(gimp);
    const state = store.getState();
    expect(state.totalFreed).toBe(freed);
    expect(state.installedApps[0]?.cache_size).toBe(left);
    expect(state.installedApps[0]?.cache_paths).toEqual(paths);
    expect(state.notices.map((n) => n.tone)).toEqual(tone ? [tone] : []);
    expect(state.notices[0]?.details ?? []).toEqual(details);
  });
});

describe("Smart Clean run", () => {
  const downloads = [file("a.zip", 10), file("b.zip", 20), file("c.zip", 30)].map((f) => ({
    ...f,
    path: `/home/ann/Downloads/${f.name}`,
  }));
  const notPermitted = "Operation not permitted (os error 1)";
  const seed = {
    tempInfo: { total_size: 50, total_files: 5 },
    recycleBin: { size: 700, count: 7 },
    oldDownloads: downloads,
  };
  const all = ["temp", "recycle", "downloads"] as const;
  const plans = {
    preview_clean_temp: plan("clean_temp", [{ name: "t", disk_size: 50 }], 3),
    preview_empty_trash: plan("empty_trash", [{ name: "x", disk_size: 700 }], 4),
  };
  const each = (why: string) =>
    Object.fromEntries(downloads.map((d): [string, Fate] => [d.path, ["failed", why]]));

  test.each([
    [
      "everything went",
      {
        clean_temp_files: result(50, 1),
        empty_recycle_bin: result(700, 1),
        delete_items: forPaths(0, 60),
      },
      [750, 60],
      [],
      null,
      [],
    ],
    [
      "part went",
      {
        clean_temp_files: result(50, 1),
        empty_recycle_bin: result(0, 0, ["x: busy"]),
        delete_items: forPaths(0, 40, { [downloads[1]?.path ?? ""]: ["failed", notPermitted] }),
      },
      [50, 40],
      ["b.zip"],
      "partial",
      ["x: busy", `${downloads[1]?.path ?? ""}: ${notPermitted}`],
    ],
    [
      "nothing went",
      {
        clean_temp_files: new Error("busy"),
        empty_recycle_bin: result(0, 0, ["x: busy"]),
        delete_items: forPaths(0, 0, each("busy")),
      },
      [0, 0],
      ["a.zip", "b.zip", "c.zip"],
      "failed",
      ["Temp Files & System Cache: busy", "x: busy", ...downloads.map((d) => `${d.path}: busy`)],
    ],
  ] as const)("%s", async (_case, table, [freed, moved], stays, tone, problems) => {
    const { store } = await storeWith(seed, { ...plans, ...table });
    for (const id of all) store.toggleSelect(id);
    await store.executeClean();
    const state = store.getState();
    expect([state.totalFreed, state.totalMovedToTrash]).toEqual([freed, moved]);
    expect([state.lastRun?.freed, state.lastRun?.moved]).toEqual([freed, moved]);
    expect(state.oldDownloads.map((f) => f.name)).toEqual(stays);
    expect(state.notices.map((n) => n.tone)).toEqual(tone ? [tone] : []);
    const details = state.notices[0]?.details ?? [];
    for (const problem of problems) expect(details).toContain(problem);
  });
});

describe("names that are not valid UTF-8 are never acted on", () => {
  const lossy: FileInfo = file("r\uFFFDsum\uFFFD.pdf", 70);

  test("Delete asks nothing, sends nothing and says why", async () => {
    const { store, backend, confirm } = await storeWith({ largeFiles: [lossy] });
    await store.deleteOne(lossy.path, lossy.size);
    expect(confirm).not.toHaveBeenCalled();
    expect(backend.calls).toEqual([]);
    expect(store.getState().largeFiles).toEqual([lossy]);
    expect(store.getState().notices[0]?.details[0]).toMatch(/not valid UTF-8/);
  });

  test("Open sends nothing", async () => {
    const { store, backend } = await storeWith({});
    await store.openFile(lossy.path);
    expect(backend.calls).toEqual([]);
  });

  test("a Smart Clean batch leaves them out and says so", async () => {
    const fine = file("fine.zip", 5, "/home/ann/Downloads/");
    const { store, backend, confirm } = await storeWith(
      { oldDownloads: [lossy, fine] },
      { delete_items: forPaths(0, 5) },
    );
    store.toggleSelect("downloads");
    await store.executeClean();
    expect(confirm.mock.calls[0]?.[0].steps[0]?.names).toEqual(["fine.zip"]);
    expect(backend.calls[0]?.args).toEqual({
      items: [{ path: fine.path, size: 5, move_to_trash: true }],
    });
    expect(backend.names().slice(1)).toEqual(REFRESH);
    expect(store.getState().oldDownloads).toEqual([lossy]);
    expect(store.getState().notices[0]?.details[0]).toMatch(/^1 old download skipped: not valid/);
  });

  test("a cache folder with such a name is not sent and stays listed", async () => {
    const odd = "/home/ann/.cache/\uFFFDapp";
    const app: AppInfo = {
      name: "Odd",
      publisher: "",
      size: 1,
      cache_size: 90,
      cache_paths: ["/home/ann/.cache/odd", odd],
    };
    const { store, backend } = await storeWith(
      { installedApps: [app] },
      { clean_app_cache: forPaths(40) },
    );
    await store.cleanAppCache(app);
    expect(backend.calls).toEqual([
      { name: "clean_app_cache", args: { paths: ["/home/ann/.cache/odd"] } },
    ]);
    expect(store.getState().installedApps[0]?.cache_paths).toEqual([odd]);
    expect(store.getState().installedApps[0]?.cache_size).toBe(50);
  });
});
