// The scan flow, the refresh after an action, and the view and panel state.

import { describe, expect, test, vi } from "vitest";
import { createAppState, type AppDeps } from "./appState";
import type { CommandName } from "./records";
import { deferred, drive, fakeBackend, scanAnswers, type Answer } from "./test/fakeBackend";

function setup(table: Partial<Record<CommandName, Answer>>, extra: Partial<AppDeps> = {}) {
  const backend = fakeBackend(table);
  const delays: number[] = [];
  const logError = vi.fn();
  const store = createAppState({
    call: backend.call,
    delay: (ms) => {
      delays.push(ms);
      return Promise.resolve();
    },
    logError,
    ...extra,
  });
  return { store, backend, delays, logError };
}

describe("runScan", () => {
  test("runs the stages in order with their arguments, then hands over after 400 ms", async () => {
    const { store, backend, delays } = setup(scanAnswers());
    await store.runScan();
    expect(backend.calls).toEqual([
      { name: "get_system_info", args: undefined },
      { name: "get_drives", args: undefined },
      { name: "scan_categories", args: { driveLetter: "/" } },
      { name: "find_large_files", args: { dirPath: "/home/ann", minSizeMb: 50 } },
      { name: "find_old_downloads", args: { daysOld: 60 } },
      { name: "get_temp_info", args: undefined },
      { name: "get_recycle_bin_size", args: undefined },
      { name: "find_duplicates", args: { dirPath: "/home/ann" } },
      { name: "get_installed_apps", args: undefined },
    ]);
    const s = store.getState();
    expect([s.scanProgress, s.scanStatus, s.isScanning]).toEqual([100, "Done!", false]);
    expect(s.selectedDrive?.letter).toBe("/");
    expect(s.installedApps).toHaveLength(1);
    expect(delays).toEqual([400]);
  });

  test("shows each stage's progress and text while its command runs", async () => {
    const answers = scanAnswers();
    const seen: [number, string][] = [];
    const table = Object.fromEntries(
      Object.entries(answers).map(([name, value]) => [
        name,
        () => {
          const s = store.getState();
          seen.push([s.scanProgress, s.scanStatus]);
          return value;
        },
      ]),
    );
    const { store } = setup(table);
    await store.runScan();
    expect(seen).toEqual([
      [5, "Getting system info..."],
      [10, "Enumerating drives..."],
      [20, "Scanning categories..."],
      [35, "Finding large files..."],
      [50, "Checking old downloads..."],
      [60, "Analyzing temp files..."],
      [70, "Checking Recycle Bin..."],
      [80, "Scanning for duplicates..."],
      [90, "Getting installed apps..."],
    ]);
  });

  test('asks for the categories of "C:" when no drive is listed, selecting none', async () => {
    const { store, backend } = setup({ ...scanAnswers(), get_drives: [] });
    await store.runScan();
    expect(backend.calls[2]).toEqual({ name: "scan_categories", args: { driveLetter: "C:" } });
    expect(store.getState().selectedDrive).toBeNull();
  });

  test.each([
    ["get_system_info", 1],
    ["find_duplicates", 8],
  ] as const)("a failing %s stops the scan, keeping what came before", async (failing, count) => {
    const { store, backend, logError } = setup({
      ...scanAnswers(),
      [failing]: new Error("boom"),
    });
    await store.runScan();
    const s = store.getState();
    expect(backend.calls).toHaveLength(count);
    expect([s.scanProgress, s.scanStatus, s.isScanning]).toEqual([
      100,
      "Scan completed with errors",
      false,
    ]);
    expect(s.duplicates).toEqual([]);
    expect(s.installedApps).toEqual([]);
    expect(s.recycleBin === null).toBe(failing === "get_system_info");
    expect(logError).toHaveBeenCalledOnce();
  });

  test("runs once however often it is started", async () => {
    const { store, backend } = setup(scanAnswers());
    await Promise.all([store.runScan(), store.runScan()]);
    expect(backend.names().filter((n) => n === "get_drives")).toHaveLength(1);
  });

  test("the scan screen stays while the user picks another screen", async () => {
    const held = deferred<unknown>();
    const { store } = setup({ ...scanAnswers(), get_temp_info: () => held.promise });
    const scan = store.runScan();
    store.setView("apps");
    expect(store.getState()).toMatchObject({ view: "apps", isScanning: true });
    held.resolve({ total_size: 1, total_files: 1 });
    await scan;
    expect(store.getState()).toMatchObject({ view: "apps", isScanning: false });
  });
});

describe("refreshAfterAction", () => {
  const data = drive("/data", 10);

  test.each([
    [
      "keeps the drive with the same letter",
      data,
      [drive("/", 70), drive("/data", 20)],
      "/data",
      20,
    ],
    ["falls back to the first drive", data, [drive("/", 70), drive("/mnt", 5)], "/", 70],
    ["selects nothing from an empty list", data, [], undefined, undefined],
  ] as const)("%s", async (_case, selected, after, letter, used) => {
    const { store, backend } = setup({
      get_temp_info: { total_size: 0, total_files: 0 },
      get_recycle_bin_size: { size: 0, count: 0 },
      get_drives: after,
    });
    await store.refreshAfterAction(selected);
    expect(backend.names()).toEqual(["get_temp_info", "get_recycle_bin_size", "get_drives"]);
    const s = store.getState();
    expect(s.selectedDrive?.letter).toBe(letter);
    expect(s.selectedDrive?.used).toBe(used);
    if (s.selectedDrive) expect(s.drives).toContain(s.selectedDrive);
  });

  test("a failure ends the refresh, keeping what was already read", async () => {
    const { store, logError } = setup({
      get_temp_info: { total_size: 9, total_files: 1 },
      get_recycle_bin_size: new Error("no trash"),
      get_drives: [drive("/")],
    });
    await store.refreshAfterAction(null);
    const s = store.getState();
    expect(s.tempInfo?.total_size).toBe(9);
    expect(s.drives).toEqual([]);
    expect(logError).toHaveBeenCalledOnce();
  });
});

describe("view and selection", () => {
  test("changing the view closes the opened recommendation", () => {
    const { store } = setup({});
    store.toggleExpand("temp");
    expect(store.getState().expanded).toBe("temp");
    store.setView("recommendations");
    expect(store.getState().expanded).toBeNull();
  });

  test("toggleExpand opens one id at a time and closes it on a second call", () => {
    const { store } = setup({});
    store.toggleExpand("temp");
    store.toggleExpand("large");
    expect(store.getState().expanded).toBe("large");
    store.toggleExpand("large");
    expect(store.getState().expanded).toBeNull();
  });
});
