// The cleaning actions: Smart Clean run, quick actions, single delete, application actions.

import { describe, expect, test, vi } from "vitest";
import type { AppInfo, DuplicatesStatus } from "./records";
import { GROUPS, jobStatus, MIB } from "./test/duplicatesFixture";
import { deferred, file } from "./test/fakeBackend";
import { done, REFRESH, storeWith } from "./test/store";

describe("selection", () => {
  test("toggleSelect adds and removes, keeping the order of adding", async () => {
    const { store } = await storeWith({});
    store.toggleSelect("large");
    store.toggleSelect("temp");
    store.toggleSelect("dups");
    store.toggleSelect("large");
    expect([...store.getState().selected]).toEqual(["temp", "dups"]);
  });

  test("selectSafe adds the safe ones and keeps what was selected", async () => {
    const { store } = await storeWith({
      tempInfo: { total_size: 5, total_files: 1 },
      recycleBin: { size: 9, count: 1 },
      largeFiles: [file("a.iso", 10)],
    });
    store.toggleSelect("large");
    store.selectSafe();
    expect([...store.getState().selected]).toEqual(["large", "recycle", "temp"]);
  });

  test("selectSafe with nothing safe leaves the selection as it was", async () => {
    const { store } = await storeWith({ largeFiles: [file("a.iso", 10)] });
    store.toggleSelect("dups");
    const before = store.getState().selected;
    store.selectSafe();
    expect(store.getState().selected).toBe(before);
  });
});

describe("executeClean", () => {
  test("25 old downloads: moves the first 20 to the bin and adds what was freed", async () => {
    const downloads = Array.from({ length: 25 }, (_, i) => file(`f${i}.zip`, 100 + i));
    const { store, backend } = await storeWith(
      { oldDownloads: downloads },
      { delete_items: done(1234) },
    );
    store.toggleSelect("downloads");
    await store.executeClean();
    expect(backend.calls[0]).toEqual({
      name: "delete_items",
      args: {
        items: downloads
          .slice(0, 20)
          .map((f) => ({ path: f.path, size: f.size, move_to_trash: true })),
      },
    });
    expect(store.getState().totalFreed).toBe(1234);
    expect(store.getState().oldDownloads).toHaveLength(25);
  });

  test("runs in selection order, measuring the bin before and going on after a failure", async () => {
    const { store, backend, logError } = await storeWith(
      {
        tempInfo: { total_size: 50, total_files: 5 },
        recycleBin: { size: 700, count: 7 },
        oldDownloads: [file("old.zip", 10)],
      },
      {
        empty_recycle_bin: true,
        clean_temp_files: new Error("busy"),
        delete_items: done(10),
      },
    );
    store.toggleSelect("recycle");
    store.toggleSelect("temp");
    store.toggleSelect("downloads");
    await store.executeClean();
    expect(backend.names()).toEqual([
      "empty_recycle_bin",
      "clean_temp_files",
      "delete_items",
      ...REFRESH,
    ]);
    expect(store.getState().totalFreed).toBe(710);
    expect(logError).toHaveBeenCalledOnce();
    expect(store.getState().selected.size).toBe(0);
  });

  test("advice only (dups, large) or stale ids: no command, nothing freed, still refreshed", async () => {
    const { store, backend } = await storeWith({
      duplicates: [{ size: 1, count: 2, wasted_space: 1, files: [] }],
      largeFiles: [file("a.iso", 10)],
    });
    store.toggleSelect("dups");
    store.toggleSelect("large");
    store.toggleSelect("recycle");
    await store.executeClean();
    expect(backend.names()).toEqual(REFRESH);
    expect(store.getState().totalFreed).toBe(0);
    expect(store.getState().selected.size).toBe(0);
  });
});

describe("quick actions", () => {
  test("Empty Bin with no bin finding adds 0, still calls the command and refreshes", async () => {
    const { store, backend } = await storeWith({}, { empty_recycle_bin: true });
    await store.quickEmptyBin();
    expect(backend.names()).toEqual(["empty_recycle_bin", ...REFRESH]);
    expect(store.getState().totalFreed).toBe(0);
  });

  test("Empty Bin adds the size measured before", async () => {
    const { store } = await storeWith(
      { recycleBin: { size: 300, count: 1 } },
      { empty_recycle_bin: true },
    );
    await store.quickEmptyBin();
    expect(store.getState().totalFreed).toBe(300);
    expect(store.getState().recycleBin?.size).toBe(0);
  });

  test.each([
    ["quickCleanTemp", "clean_temp_files"],
    ["quickEmptyBin", "empty_recycle_bin"],
  ] as const)("a failed %s adds nothing and does not refresh", async (action, command) => {
    const { store, backend, logError } = await storeWith(
      { recycleBin: { size: 300, count: 1 } },
      { [command]: new Error("denied") },
    );
    await store[action]();
    expect(backend.names()).toEqual([command]);
    expect(store.getState().totalFreed).toBe(0);
    expect(logError).toHaveBeenCalledOnce();
  });

  test("Clean Temp adds the freed amount the command reports", async () => {
    const { store } = await storeWith({}, { clean_temp_files: done(4096) });
    await store.quickCleanTemp();
    expect(store.getState().totalFreed).toBe(4096);
  });
});

describe("deleteOne", () => {
  const twin = file("movie.mp4", 500);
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

  test("adds the freed size and removes every entry of that path, keeping the rest", async () => {
    const { store, backend, confirm } = await storeWith(
      { largeFiles: [twin, other, twin] },
      { delete_items: done(500) },
    );
    await store.deleteOne(twin.path, twin.size);
    expect(confirm).toHaveBeenCalledWith("Move to Recycle Bin?");
    expect(backend.calls[0]?.args).toEqual({
      items: [{ path: twin.path, size: 500, move_to_trash: true }],
    });
    expect(store.getState().largeFiles).toEqual([other]);
    expect(store.getState().totalFreed).toBe(500);
    expect(backend.names().slice(1)).toEqual(REFRESH);
  });

  test("a failed delete keeps the file and adds nothing", async () => {
    const { store, logError } = await storeWith(
      { largeFiles: [twin] },
      { delete_items: new Error("in use") },
    );
    await store.deleteOne(twin.path, twin.size);
    expect(store.getState().largeFiles).toEqual([twin]);
    expect(store.getState().totalFreed).toBe(0);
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
    second.resolve(done(300));
    await Promise.resolve();
    first.resolve(done(500));
    await Promise.all([a, b]);
    expect(store.getState().totalFreed).toBe(800);
    expect(store.getState().largeFiles).toEqual([]);
  });
});

describe("applications", () => {
  const app = (name: string, fields: Partial<AppInfo> = {}): AppInfo => ({
    name,
    publisher: "",
    size: 1,
    ...fields,
  });

  test.each([
    [
      "both texts: the quiet one",
      { uninstall_string: "u", quiet_uninstall_string: "q" },
      "q",
      true,
    ],
    ["only the plain text", { uninstall_string: "u", quiet_uninstall_string: "" }, "u", false],
  ])("uninstall with %s", async (_case, fields, command, quiet) => {
    const gimp = app("Gimp", fields);
    const { store, backend, confirm, schedule } = await storeWith(
      { installedApps: [gimp, app("Inkscape"), app("Gimp")] },
      { uninstall_app: null, get_installed_apps: [app("Gimp")] },
    );
    await store.uninstallApp(gimp);
    expect(confirm).toHaveBeenCalledWith(
      'Launch the uninstaller for "Gimp"?\n\nWindows may prompt for confirmation. Cindral will refresh once it finishes.',
    );
    expect(backend.calls).toEqual([
      { name: "uninstall_app", args: { uninstallString: command, quiet } },
    ]);
    expect(store.getState().installedApps.map((a) => a.name)).toEqual(["Inkscape"]);
    expect(schedule).toHaveBeenCalledWith(expect.any(Function), 8000);
    (schedule.mock.calls[0]?.[0] as () => void)();
    await vi.waitFor(() => {
      expect(store.getState().installedApps).toEqual([app("Gimp")]);
    });
  });

  test("a failed launch tells the user the backend's text and keeps the app", async () => {
    const gimp = app("Gimp", { uninstall_string: "u" });
    const { store, alert, schedule } = await storeWith(
      { installedApps: [gimp] },
      { uninstall_app: new Error("No such file or directory (os error 2)") },
    );
    await store.uninstallApp(gimp);
    expect(alert).toHaveBeenCalledWith(
      "Failed to launch uninstaller: No such file or directory (os error 2)",
    );
    expect(store.getState().installedApps).toEqual([gimp]);
    expect(schedule).not.toHaveBeenCalled();
  });

  test("clearing a cache: MB text with one decimal, zeroing every app of that name", async () => {
    const paths = ["/home/ann/.cache/gimp", "/home/ann/.config/GIMP/cache"];
    const gimp = app("Gimp", { cache_size: 2_500_000_000, cache_paths: paths });
    const twin = app("Gimp", { cache_size: 7, cache_paths: ["/x"] });
    const { store, backend, confirm } = await storeWith(
      { installedApps: [gimp, twin, app("Inkscape", { cache_size: 9, cache_paths: ["/y"] })] },
      { clean_app_cache: done(2_400_000_000) },
    );
    await store.cleanAppCache(gimp);
    expect(confirm).toHaveBeenCalledWith(
      'Clear 2500.0 MB of cache for "Gimp"?\n\n2 folder(s) will be emptied. The app will rebuild its cache on next launch.',
    );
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

  test("a failed refresh keeps the list", async () => {
    const { store, logError } = await storeWith(
      { installedApps: [app("Gimp")] },
      { get_installed_apps: new Error("dpkg locked") },
    );
    await store.refreshApps();
    expect(store.getState().installedApps).toEqual([app("Gimp")]);
    expect(logError).toHaveBeenCalledOnce();
  });
});

test("duplicate copies moved to the trash add what the answer freed to the freed total", async () => {
  let push: (s: DuplicatesStatus) => void = () => undefined;
  const { store, backend } = await storeWith(
    {},
    {
      get_duplicates_status: jobStatus("idle", ""),
      start_duplicates: jobStatus("running", "/home/ann"),
      list_verified_duplicates: { complete: true, skipped: 0, groups: GROUPS },
      trash_verified_duplicates: { freed_space: 4 * MIB, deleted_count: 2, errors: ["x: busy"] },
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
  expect(store.getState().totalFreed).toBe(4 * MIB);
  expect(store.getState().notices.map((n) => [n.tone, n.title])).toEqual([
    ["partial", "2 of 6 duplicate copies moved to the Recycle Bin"],
  ]);
  expect(backend.names()).toEqual(expect.arrayContaining(REFRESH));
});
