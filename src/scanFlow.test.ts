// The scan flow: its stages, Stop, Rescan, and the refresh after an action.

import { describe, expect, test, vi } from "vitest";
import { createAppState, type AppDeps } from "./appState";
import type { CommandName, DriveInfo } from "./records";
import {
  deferred,
  drive,
  fakeBackend,
  file,
  scanAnswers,
  settingsRecord,
  type Answer,
} from "./test/fakeBackend";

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

const STAGE_CALLS = [
  "get_settings",
  "get_system_info",
  "get_drives",
  "scan_categories",
  "find_large_files",
  "find_old_downloads",
  "get_temp_info",
  "get_recycle_bin_size",
  "find_duplicates",
  "get_installed_apps",
];

describe("runScan", () => {
  test("reads the settings first and scans with their thresholds, then hands over after 400 ms", async () => {
    const settings = settingsRecord({ large_file_min_mb: 120, old_download_days: 30 });
    const { store, backend, delays } = setup({ ...scanAnswers(), get_settings: settings });
    await store.runScan();
    expect(backend.calls).toEqual([
      { name: "get_settings", args: undefined },
      { name: "get_system_info", args: undefined },
      { name: "get_drives", args: undefined },
      { name: "scan_categories", args: { driveLetter: "/" } },
      { name: "find_large_files", args: { dirPath: "/home/ann", minSizeMb: 120 } },
      { name: "find_old_downloads", args: { daysOld: 30 } },
      { name: "get_temp_info", args: undefined },
      { name: "get_recycle_bin_size", args: undefined },
      { name: "find_duplicates", args: { dirPath: "/home/ann" } },
      { name: "get_installed_apps", args: undefined },
    ]);
    const s = store.getState();
    expect([s.scanProgress, s.scanStatus, s.isScanning]).toEqual([100, "Done!", false]);
    expect([s.scanFailures, s.scanSkipped]).toEqual([[], []]);
    expect(s.settings).toEqual(settings);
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
      [2, "Reading settings..."],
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
    expect(backend.calls[3]).toEqual({ name: "scan_categories", args: { driveLetter: "C:" } });
    expect(store.getState().selectedDrive).toBeNull();
  });

  test.each([
    [
      "a home without Downloads",
      "find_old_downloads",
      "Cannot find Downloads folder",
      ["Old downloads: Cannot find Downloads folder"],
      STAGE_CALLS,
    ],
    [
      "a Downloads folder that is not there, in the system's words",
      "find_old_downloads",
      "No such file or directory (os error 2)",
      ["Old downloads: no Downloads folder"],
      STAGE_CALLS,
    ],
    [
      "a Downloads folder that cannot be listed keeps the system's reason",
      "find_old_downloads",
      "Permission denied (os error 13)",
      ["Old downloads: Permission denied (os error 13)"],
      STAGE_CALLS,
    ],
    [
      "unreadable settings: the default thresholds",
      "get_settings",
      "settings.json: Permission denied",
      ["Settings: settings.json: Permission denied"],
      STAGE_CALLS,
    ],
    [
      "no system info: the stages that need the home fail without asking",
      "get_system_info",
      "boom",
      [
        "System info: boom",
        "Large files: the home folder is not known (System info failed)",
        "Duplicates: the home folder is not known (System info failed)",
      ],
      STAGE_CALLS.filter((n) => n !== "find_large_files" && n !== "find_duplicates"),
    ],
    [
      "the last stage",
      "get_installed_apps",
      "dpkg status unreadable",
      ["Installed apps: dpkg status unreadable"],
      STAGE_CALLS,
    ],
  ] as const)(
    "%s: every other stage runs and gives its findings",
    async (_, failing, reason, named, calls) => {
      const { store, backend, logError } = setup({
        ...scanAnswers(),
        [failing]: new Error(reason),
      });
      await store.runScan();
      const s = store.getState();
      expect(backend.names()).toEqual(calls);
      expect(s.scanFailures.map((f) => `${f.stage}: ${f.reason}`)).toEqual(named);
      expect([s.scanProgress, s.scanStatus, s.isScanning]).toEqual([
        100,
        "Scan completed with errors",
        false,
      ]);
      expect(logError).toHaveBeenCalledTimes(named.length);
      expect(s.recycleBin).toEqual({ size: 30, count: 3 });
      expect(s.tempInfo).toEqual({ total_size: 70, total_files: 7 });
      expect(s.oldDownloads).toHaveLength(failing === "find_old_downloads" ? 0 : 1);
      expect(s.installedApps).toHaveLength(failing === "get_installed_apps" ? 0 : 1);
      expect(s.largeFiles).toHaveLength(failing === "get_system_info" ? 0 : 2);
    },
  );

  test("Stop ends the scan after the stage under way and shows what was gathered", async () => {
    const held = deferred<unknown>();
    const { store, backend } = setup({ ...scanAnswers(), get_temp_info: () => held.promise });
    const scan = store.runScan();
    await vi.waitFor(() => {
      expect(backend.names()).toContain("get_temp_info");
    });
    store.stopScan();
    store.stopScan();
    expect(store.getState()).toMatchObject({ isScanning: true, scanStopping: true });
    held.resolve({ total_size: 1, total_files: 1 });
    await scan;
    const s = store.getState();
    expect(backend.names()).toEqual(STAGE_CALLS.slice(0, 7));
    expect(s.scanSkipped).toEqual(["Recycle Bin", "Duplicates", "Installed apps"]);
    expect([s.scanStatus, s.isScanning, s.scanStopping]).toEqual(["Stopped", false, false]);
    expect(s.tempInfo).toEqual({ total_size: 1, total_files: 1 });
    expect(s.largeFiles).toHaveLength(2);
    expect([s.recycleBin, s.duplicates, s.installedApps]).toEqual([null, [], []]);
  });

  test("Stop without a running scan does nothing", async () => {
    const { store, backend } = setup(scanAnswers());
    await store.runScan();
    store.stopScan();
    await store.rescan();
    expect(backend.names()).toEqual([...STAGE_CALLS, ...STAGE_CALLS]);
    expect(store.getState().scanSkipped).toEqual([]);
  });

  test("the start-up scan runs once however often it is started", async () => {
    const { store, backend } = setup(scanAnswers());
    await Promise.all([store.runScan(), store.runScan()]);
    await store.runScan();
    expect(backend.names().filter((n) => n === "get_drives")).toHaveLength(1);
  });

  test("a Rescan pressed while a scan runs joins it instead of starting another", async () => {
    const held = deferred<unknown>();
    const { store, backend } = setup({ ...scanAnswers(), get_temp_info: () => held.promise });
    const first = store.runScan();
    const again = [store.rescan(), store.rescan()];
    held.resolve({ total_size: 1, total_files: 1 });
    await Promise.all([first, ...again]);
    expect(backend.names()).toEqual(STAGE_CALLS);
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

  test("a damaged settings file is told once, however often the settings are read", async () => {
    const notice =
      "Settings were damaged and were reset; the old file is kept as /c/settings.json.bak";
    const { store } = setup({ ...scanAnswers(), get_settings: settingsRecord({ notice }) });
    await store.runScan();
    await store.rescan();
    await store.reloadSettings();
    expect(store.getState().notices.map((n) => [n.title, n.details])).toEqual([
      ["Settings were reset", [notice]],
    ]);
  });
});

describe("rescan", () => {
  test("replaces the findings, clears a failed stage's old ones, and keeps only live selections", async () => {
    const table: Partial<Record<CommandName, Answer>> = scanAnswers();
    const { store } = setup(table);
    await store.runScan();
    store.setSelectedDrive(store.getState().drives[1] as DriveInfo);
    store.toggleSelect("downloads");
    store.toggleSelect("temp");
    store.toggleSelect("recycle");
    store.setView("large-files");

    table.find_large_files = [file("c.img", 900)];
    table.find_old_downloads = new Error("Cannot find Downloads folder");
    table.get_recycle_bin_size = { size: 0, count: 0 };
    table.get_drives = [drive("/"), drive("/data", 90)];
    await store.rescan();

    const s = store.getState();
    expect(s.largeFiles.map((f) => f.name)).toEqual(["c.img"]);
    expect(s.oldDownloads).toEqual([]);
    expect(s.scanFailures).toEqual([
      { stage: "Old downloads", reason: "Cannot find Downloads folder" },
    ]);
    // The downloads and the emptied bin are gone; the temp files are still there.
    expect([...s.selected]).toEqual(["temp"]);
    expect(s.selectedDrive).toEqual(drive("/data", 90));
    expect(s.view).toBe("large-files");
  });

  test("a drive that went is no longer selected: the first one is", async () => {
    const table: Partial<Record<CommandName, Answer>> = scanAnswers();
    const { store } = setup(table);
    await store.runScan();
    store.setSelectedDrive(store.getState().drives[1] as DriveInfo);
    table.get_drives = [drive("/")];
    await store.rescan();
    expect(store.getState().selectedDrive?.letter).toBe("/");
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
