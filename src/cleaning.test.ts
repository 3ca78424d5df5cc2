// The cleaning actions: Smart Clean run, quick actions, single delete, an application's cache.

import { describe, expect, test, vi } from "vitest";
import type { RemovalStep } from "./confirmation";
import type { AppInfo } from "./records";
import { deferred, file, forPaths, pathsResult, plan, removal } from "./test/fakeBackend";
import { REFRESH, storeWith } from "./test/store";

/** The steps a question showed: label, way, count, bytes, names and more. */
const steps = (list: readonly RemovalStep[]) =>
  list.map((s) => [s.label, s.way, s.count, s.bytes, s.names, s.more]);

describe("executeClean", () => {
  const iso = { ...file("debian.iso", 4000, "/home/ann/Downloads/"), disk_size: 4096 };
  const trashPlan = plan("empty_trash", [{ name: "older.txt", disk_size: 800 }], 9);
  const tempPlan = plan("clean_temp", [{ name: "a.tmp", disk_size: 50 }], 3, 12);
  const isoCopy = file("debian.iso", 4000, "/home/ann/Backup/");
  const movie = file("movie.mkv", 9000);

  test("asks once with every step, takes every plan before anything moves, then runs them", async () => {
    const { store, backend, confirm } = await storeWith(
      {
        tempInfo: { total_size: 50, total_files: 13 },
        recycleBin: { size: 700, count: 1, disk_size: 800 },
        oldDownloads: [iso],
        // The ISO is also a large file and a copy in a group of two.
        largeFiles: [iso, movie],
        duplicates: [{ size: 4000, count: 2, wasted_space: 4000, files: [iso, isoCopy] }],
      },
      {
        preview_clean_temp: tempPlan,
        preview_empty_trash: trashPlan,
        delete_items: forPaths(0, 4096),
        empty_recycle_bin: removal(800, 1),
        clean_temp_files: removal(50, 13),
      },
    );
    store.toggleSelect("downloads");
    store.toggleSelect("recycle");
    store.toggleSelect("temp");
    await store.executeClean();
    // The trash's plan is read before the download goes there: emptying it cannot take the ISO.
    expect(backend.names()).toEqual([
      "preview_empty_trash",
      "preview_clean_temp",
      "delete_items",
      "empty_recycle_bin",
      "clean_temp_files",
      ...REFRESH,
    ]);
    expect(backend.calls[3]?.args).toEqual({ planId: 9 });
    expect(backend.calls[4]?.args).toEqual({ planId: 3 });
    expect(confirm).toHaveBeenCalledOnce();
    const question = confirm.mock.calls[0]?.[0];
    expect(question?.title).toBe("Clean 3 steps?");
    expect(steps(question?.steps ?? [])).toEqual([
      ["Old Downloads (60+ days)", "trash", 1, 4096, ["debian.iso"], 0],
      ["Recycle Bin", "permanent", 1, 800, ["older.txt"], 0],
      ["Temp Files & System Cache", "permanent", 13, 50, ["a.tmp"], 12],
    ]);
    const state = store.getState();
    expect([state.totalFreed, state.totalMovedToTrash]).toEqual([850, 4096]);
    expect(state.lastRun).toMatchObject({ freed: 850, moved: 4096, items: 15, problems: 0 });
    // What went left every list at once; a group left with one copy is no group.
    expect(state.oldDownloads).toEqual([]);
    expect(state.largeFiles).toEqual([movie]);
    expect(state.duplicates).toEqual([]);
    expect(state.selected.size).toBe(0);
  });

  test("Cancel removes nothing, counts nothing and keeps the selection", async () => {
    const { store, backend } = await storeWith(
      { recycleBin: { size: 700, count: 1 }, oldDownloads: [iso] },
      { preview_empty_trash: trashPlan },
      { confirm: () => false },
    );
    store.toggleSelect("recycle");
    store.toggleSelect("downloads");
    await store.executeClean();
    expect(backend.names()).toEqual(["preview_empty_trash"]);
    expect(store.getState().totalFreed + store.getState().totalMovedToTrash).toBe(0);
    expect([...store.getState().selected]).toEqual(["recycle", "downloads"]);
    expect(store.getState().oldDownloads).toEqual([iso]);
  });

  test("25 old downloads: every one is named by the question and moved, each path once", async () => {
    const downloads = Array.from({ length: 25 }, (_, i) => file(`f${i}.zip`, 100 + i));
    const { store, backend, confirm } = await storeWith(
      { oldDownloads: [...downloads, downloads[0] ?? iso] },
      { delete_items: forPaths(0, 9000) },
    );
    store.toggleSelect("downloads");
    await store.executeClean();
    expect(backend.calls[0]).toEqual({
      name: "delete_items",
      args: { items: downloads.map((f) => ({ path: f.path, size: f.size, move_to_trash: true })) },
    });
    expect(confirm.mock.calls[0]?.[0].steps[0]).toMatchObject({ count: 25, way: "trash" });
    expect(store.getState().totalMovedToTrash).toBe(9000);
    expect(store.getState().totalFreed).toBe(0);
    expect(store.getState().oldDownloads).toEqual([]);
  });

  test("a step whose plan fails or holds nothing is left out; the others are asked", async () => {
    const { store, backend, confirm } = await storeWith(
      {
        tempInfo: { total_size: 50, total_files: 5 },
        recycleBin: { size: 700, count: 7 },
        oldDownloads: [iso],
      },
      {
        preview_clean_temp: new Error("busy"),
        preview_empty_trash: plan("empty_trash", []),
        delete_items: forPaths(0, 4096),
      },
    );
    for (const id of ["temp", "recycle", "downloads"] as const) store.toggleSelect(id);
    await store.executeClean();
    expect(confirm.mock.calls[0]?.[0].steps.map((s) => s.label)).toEqual([
      "Old Downloads (60+ days)",
    ]);
    expect(backend.names()).toEqual([
      "preview_clean_temp",
      "preview_empty_trash",
      "delete_items",
      ...REFRESH,
    ]);
    expect(store.getState().notices[0]?.details).toEqual(["Temp Files & System Cache: busy"]);
  });

  test("advice only (dups, large) or stale ids: no command, no question, Clean not run", async () => {
    const { store, backend, confirm } = await storeWith({
      duplicates: [{ size: 1, count: 2, wasted_space: 1, files: [] }],
      largeFiles: [file("a.iso", 10)],
    });
    store.toggleSelect("dups");
    store.toggleSelect("large");
    store.toggleSelect("recycle");
    await store.executeClean();
    expect(backend.calls).toEqual([]);
    expect(confirm).not.toHaveBeenCalled();
    expect(store.getState().totalFreed).toBe(0);
  });
});

describe("quick actions", () => {
  test("Empty Trash shows the plan (count, bytes, first names, the rest counted) and runs it", async () => {
    const names = Array.from({ length: 7 }, (_, i) => ({ name: `n${i}`, disk_size: 10 * (7 - i) }));
    const { store, backend, confirm } = await storeWith(
      { recycleBin: { size: 300, count: 9 } },
      { preview_empty_trash: plan("empty_trash", names, 5, 2), empty_recycle_bin: removal(280, 9) },
    );
    await store.quickEmptyBin();
    const question = confirm.mock.calls[0]?.[0];
    expect(question?.title).toBe("Delete 9 items in the Recycle Bin permanently?");
    expect(question?.confirmLabel).toBe("Delete permanently");
    expect(steps(question?.steps ?? [])).toEqual([
      ["", "permanent", 9, 280, names.map((n) => n.name), 2],
    ]);
    expect(backend.calls.slice(0, 2)).toEqual([
      { name: "preview_empty_trash", args: undefined },
      { name: "empty_recycle_bin", args: { planId: 5 } },
    ]);
    expect(backend.names().slice(2)).toEqual(REFRESH);
    expect(store.getState().totalFreed).toBe(280);
  });

  test("a second click while the first is asked does not replace the plan the user sees", async () => {
    const answer = deferred<boolean>();
    const { store, backend } = await storeWith(
      { tempInfo: { total_size: 50, total_files: 1 } },
      { preview_clean_temp: plan("clean_temp", [{ name: "a", disk_size: 50 }], 6) },
      { confirm: () => answer.promise },
    );
    const first = store.quickCleanTemp();
    await vi.waitFor(() => {
      expect(backend.names()).toEqual(["preview_clean_temp"]);
    });
    store.toggleSelect("temp");
    await store.quickCleanTemp();
    await store.executeClean();
    expect(backend.names()).toEqual(["preview_clean_temp"]);
    answer.resolve(false);
    await first;
  });

  test.each([
    ["quickCleanTemp", "preview_clean_temp", "clean_temp"],
    ["quickEmptyBin", "preview_empty_trash", "empty_trash"],
  ] as const)("%s: Cancel runs nothing", async (action, preview, kind) => {
    const { store, backend } = await storeWith(
      {},
      { [preview]: plan(kind, [{ name: "a", disk_size: 1 }]) },
      { confirm: () => false },
    );
    await store[action]();
    expect(backend.names()).toEqual([preview]);
  });

  test.each([
    ["quickCleanTemp", "preview_clean_temp", "clean_temp", "No temporary files to remove"],
    ["quickEmptyBin", "preview_empty_trash", "empty_trash", "The Recycle Bin is already empty"],
  ] as const)(
    "%s with an empty plan asks nothing and says so",
    async (action, preview, kind, title) => {
      const { store, backend, confirm } = await storeWith({}, { [preview]: plan(kind, []) });
      await store[action]();
      expect(confirm).not.toHaveBeenCalled();
      expect(backend.names()).toEqual([preview, ...REFRESH]);
      expect(store.getState().notices.map((n) => n.title)).toEqual([title]);
    },
  );

  test.each([
    ["quickCleanTemp", "preview_clean_temp"],
    ["quickEmptyBin", "preview_empty_trash"],
  ] as const)(
    "a failed preview of %s asks nothing, adds nothing, does not refresh",
    async (action, preview) => {
      const { store, backend, logError, confirm } = await storeWith(
        { recycleBin: { size: 300, count: 1 } },
        { [preview]: new Error("denied") },
      );
      await store[action]();
      expect(backend.names()).toEqual([preview]);
      expect(confirm).not.toHaveBeenCalled();
      expect(store.getState().totalFreed).toBe(0);
      expect(logError).toHaveBeenCalledOnce();
    },
  );
});

describe("deleteOne", () => {
  const twin = { ...file("movie.mp4", 500), disk_size: 512 };
  const other = file("other.iso", 300);

  test("Cancel changes nothing", async () => {
    const { store, backend } = await storeWith(
      { largeFiles: [twin] },
      {},
      { confirm: () => false },
    );
    await store.deleteOne(twin.path, twin.size);
    expect(backend.calls).toEqual([]);
    expect(store.getState().largeFiles).toEqual([twin]);
  });

  test("names the file; counts what moved apart from freed; every entry of the path goes", async () => {
    const { store, backend, confirm } = await storeWith(
      { largeFiles: [twin, other, twin] },
      { delete_items: forPaths(0, 512) },
    );
    await store.deleteOne(twin.path, twin.size);
    const question = confirm.mock.calls[0]?.[0];
    expect(question?.title).toBe("Move “movie.mp4” to the Recycle Bin?");
    expect(question?.confirmLabel).toBe("Move to Recycle Bin");
    expect(steps(question?.steps ?? [])).toEqual([["", "trash", 1, 512, [], 0]]);
    expect(backend.calls[0]?.args).toEqual({
      items: [{ path: twin.path, size: 500, move_to_trash: true }],
    });
    expect(store.getState().largeFiles).toEqual([other]);
    expect(store.getState().totalMovedToTrash).toBe(512);
    expect(store.getState().totalFreed).toBe(0);
    expect(backend.names().slice(1)).toEqual(REFRESH);
  });

  test("a failed delete keeps the file and adds nothing", async () => {
    const { store, logError } = await storeWith(
      { largeFiles: [twin] },
      { delete_items: new Error("in use") },
    );
    await store.deleteOne(twin.path, twin.size);
    expect(store.getState().largeFiles).toEqual([twin]);
    expect(store.getState().totalMovedToTrash).toBe(0);
    expect(logError).toHaveBeenCalledOnce();
  });

  test("two deletes at once both count, whichever answer lands first", async () => {
    const first = deferred<unknown>();
    const second = deferred<unknown>();
    const answers = [first.promise, second.promise];
    const { store } = await storeWith(
      { largeFiles: [twin, other] },
      { delete_items: () => answers.shift() },
    );
    const a = store.deleteOne(twin.path, twin.size);
    const b = store.deleteOne(other.path, other.size);
    await vi.waitFor(() => {
      expect(answers).toHaveLength(0);
    });
    second.resolve(pathsResult([other.path], 0, 300));
    await Promise.resolve();
    first.resolve(pathsResult([twin.path], 0, 512));
    await Promise.all([a, b]);
    expect(store.getState().totalMovedToTrash).toBe(812);
    expect(store.getState().largeFiles).toEqual([]);
  });
});

describe("clearing an application's cache", () => {
  const app = (name: string, fields: Partial<AppInfo> = {}): AppInfo => ({
    name,
    publisher: "",
    size: 1,
    ...fields,
  });

  test("clearing a cache names its folders and bytes, zeroing every app of that name", async () => {
    const paths = ["/home/ann/.cache/gimp", "/home/ann/.config/GIMP/cache"];
    const gimp = app("Gimp", { cache_size: 2_500_000_000, cache_paths: paths });
    const twin = app("Gimp", { cache_size: 7, cache_paths: ["/x"] });
    const { store, backend, confirm } = await storeWith(
      { installedApps: [gimp, twin, app("Inkscape", { cache_size: 9, cache_paths: ["/y"] })] },
      { clean_app_cache: forPaths(2_400_000_000) },
    );
    await store.cleanAppCache(gimp);
    const question = confirm.mock.calls[0]?.[0];
    expect(question?.title).toBe("Clear the cache of “Gimp”?");
    expect(steps(question?.steps ?? [])).toEqual([["", "permanent", 2, 2_500_000_000, paths, 0]]);
    expect(backend.calls).toEqual([{ name: "clean_app_cache", args: { paths } }]);
    expect(store.getState().totalFreed).toBe(2_400_000_000);
    expect(
      store.getState().installedApps.map((a) => [a.cache_size, a.cache_paths?.length]),
    ).toEqual([
      [0, 0],
      [0, 0],
      [9, 1],
    ]);
  });

  test.each([
    ["no cache folders", { cache_size: 5, cache_paths: [] }, true],
    ["a cache of 0", { cache_size: 0, cache_paths: ["/x"] }, true],
    ["a Cancel", { cache_size: 5, cache_paths: ["/x"] }, false],
  ])("clearing stops at %s", async (_case, fields, answer) => {
    const { store, backend } = await storeWith({}, {}, { confirm: () => answer });
    await store.cleanAppCache(app("Gimp", fields));
    expect(backend.calls).toEqual([]);
    expect(store.getState().totalFreed).toBe(0);
  });
});
