// The lasting settings: saving them, excluding and including folders, and Explore's choices
// kept without losing the excluded folders.

import { describe, expect, test, vi } from "vitest";
import { createAppState } from "./appState";
import type { DuplicateGroup, SettingsArgs } from "./records";
import { deferred, fakeBackend, file, scanAnswers, settingsRecord } from "./test/fakeBackend";
import { storeWith } from "./test/store";

const group = (size: number, ...paths: string[]): DuplicateGroup => ({
  size,
  count: paths.length,
  wasted_space: size * (paths.length - 1),
  files: paths.map((p) => ({ ...file(p.split("/").pop() ?? "", size), path: p })),
});

describe("excludeFolder", () => {
  const findings = {
    largeFiles: [
      file("a.iso", 300, "/home/ann/Videos/"),
      file("b.iso", 200, "/home/ann/Videos/old/"),
      file("c.iso", 100, "/home/ann/Videos2/"),
      file("d.iso", 100, "/home/ann/"),
    ],
    oldDownloads: [file("e.zip", 5, "/home/ann/Videos/"), file("f.zip", 5, "/home/ann/Downloads/")],
    duplicates: [
      group(10, "/home/ann/Videos/x", "/home/ann/y"),
      group(20, "/home/ann/Videos/p", "/home/ann/q", "/home/ann/r"),
      group(30, "/home/ann/s", "/home/ann/t"),
      { size: 40, count: 2, wasted_space: 40, files: [] },
    ],
  };

  test("rows at or below the folder leave the lists; a folder of a longer name stays", async () => {
    const excluded = settingsRecord({ excluded_folders: ["/home/ann/Videos"] });
    const { store, backend } = await storeWith(findings, { exclude_folder: excluded });
    store.toggleSelect("downloads");
    await store.excludeFolder("/home/ann/Videos");
    expect(backend.calls).toEqual([{ name: "exclude_folder", args: { path: "/home/ann/Videos" } }]);
    const s = store.getState();
    expect(s.settings).toEqual(excluded);
    expect(s.largeFiles.map((f) => f.name)).toEqual(["c.iso", "d.iso"]);
    expect(s.oldDownloads.map((f) => f.name)).toEqual(["f.zip"]);
    expect(s.duplicates.map((g) => [g.size, g.count, g.wasted_space])).toEqual([
      [20, 2, 20],
      [30, 2, 30],
      [40, 2, 40],
    ]);
    expect([...s.selected]).toEqual(["downloads"]);
    expect(s.notices).toEqual([]);
  });

  test("a refusal is told with the backend's reason and leaves every row", async () => {
    const refusal = "/home/ann/Videos is not an existing folder";
    const { store } = await storeWith(findings, { exclude_folder: new Error(refusal) });
    await store.excludeFolder("/home/ann/Videos");
    const s = store.getState();
    expect(s.largeFiles).toHaveLength(4);
    expect(s.duplicates).toHaveLength(4);
    expect(s.notices.map((n) => [n.tone, n.title, n.details])).toEqual([
      ["failed", "Could not exclude Videos", [refusal]],
    ]);
  });
});

test("includeFolder stores the shorter list the backend answers", async () => {
  const { store, backend } = await storeWith(
    { settings: settingsRecord({ excluded_folders: ["/a", "/b"] }) },
    { include_folder: settingsRecord({ excluded_folders: ["/b"] }) },
  );
  await store.includeFolder("/a");
  expect(backend.calls).toEqual([{ name: "include_folder", args: { path: "/a" } }]);
  expect(store.getState().settings?.excluded_folders).toEqual(["/b"]);
});

describe("saveSettings", () => {
  const next: SettingsArgs = {
    largeFileMinMb: 200,
    oldDownloadDays: 14,
    exploreRoot: "/srv",
    sizeMode: "disk",
    excludedFolders: ["/home/ann/VMs"],
  };

  test("stores what the backend answers and scans with it next time", async () => {
    const stored = settingsRecord({
      large_file_min_mb: 200,
      old_download_days: 14,
      explore_root: "/srv",
      size_mode: "disk",
      excluded_folders: ["/home/ann/VMs"],
    });
    const { store, backend } = await storeWith(
      { largeFiles: [file("vm.img", 900, "/home/ann/VMs/")] },
      {
        set_settings: stored,
        get_settings: stored,
        get_system_info: { hostname: "h", home_dir: "/home/ann" },
        scan_categories: [],
        find_large_files: [],
        find_old_downloads: [],
        find_duplicates: [],
        get_installed_apps: [],
      },
    );
    await expect(store.saveSettings(next)).resolves.toEqual({ saved: true });
    expect(backend.calls[0]).toEqual({ name: "set_settings", args: next });
    expect(store.getState().settings).toEqual(stored);
    expect(store.getState().largeFiles).toEqual([]);
    expect(store.explore.getState().sizeMode).toBe("disk");
    await store.rescan();
    expect(backend.calls.find((c) => c.name === "find_large_files")?.args).toEqual({
      dirPath: "/home/ann",
      minSizeMb: 200,
    });
    expect(backend.calls.find((c) => c.name === "find_old_downloads")?.args).toEqual({
      daysOld: 14,
    });
  });

  test("a refusal answers the backend's reason and keeps the settings as they were", async () => {
    const reason = "largeFileMinMb must be between 1 and 1048576";
    const { store } = await storeWith({}, { set_settings: new Error(reason) });
    const before = store.getState().settings;
    await expect(store.saveSettings(next)).resolves.toEqual({ saved: false, error: reason });
    expect(store.getState().settings).toBe(before);
  });
});

describe("Explore's choices are kept", () => {
  test("a size mode, then a root, each from the record the previous save answered", async () => {
    const first = deferred<unknown>();
    const kept = { excluded_folders: ["/x"] };
    const answers = [
      first.promise,
      Promise.resolve(settingsRecord({ ...kept, size_mode: "disk", explore_root: "/srv" })),
    ];
    const { store, backend } = await storeWith(
      { settings: settingsRecord({ ...kept, size_mode: "apparent" }) },
      {
        set_settings: () => answers.shift(),
        start_explore: { state: "running", root: "/srv" },
      },
    );
    void store.explore.setSizeMode("disk");
    void store.explore.start("/srv");
    first.resolve(settingsRecord({ ...kept, size_mode: "disk" }));
    await vi.waitFor(() => {
      expect(store.getState().settings?.explore_root).toBe("/srv");
    });
    const saves = backend.calls.filter((c) => c.name === "set_settings").map((c) => c.args);
    const record = { largeFileMinMb: 50, oldDownloadDays: 60, excludedFolders: ["/x"] };
    expect(saves).toEqual([
      { ...record, exploreRoot: "", sizeMode: "disk" },
      { ...record, exploreRoot: "/srv", sizeMode: "disk" },
    ]);
  });

  test("unread settings are never written over: the excluded folders would go with them", async () => {
    const backend = fakeBackend({
      ...scanAnswers(),
      get_settings: new Error("settings.json: Permission denied"),
      start_explore: { state: "running", root: "/srv" },
      set_settings: settingsRecord(),
    });
    const store = createAppState({
      call: backend.call,
      delay: () => Promise.resolve(),
      logError: vi.fn(),
      onExploreProgress: () => () => undefined,
      schedule: () => undefined,
    });
    await store.runScan();
    expect(store.getState().settings).toBeNull();
    await store.explore.setSizeMode("disk");
    await store.explore.start("/srv");
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(backend.names()).not.toContain("set_settings");
  });
});
