// The scan of the machine: its stages in order, each gathering one kind of findings on its own,
// the Stop between stages, and the re-read of what a cleaning action changes.

import type { AppData, Core, StageFailure } from "./appState";
import { errorText } from "./attempt";
import type { DriveInfo, Settings } from "./records";
import { scanThresholds } from "./settingsState";
import { word } from "./words";

/** How long the scan screen stays at its end before the screen the user was on shows. */
export const SCAN_HANDOVER_MS = 400;

/** What the scan tells the other concerns, and how it waits. */
export interface ScanHooks {
  /** The settings the first stage read; the later stages use their thresholds. */
  settingsRead: (settings: Settings) => void;
  /** The findings are in (all, or as far as a Stop let them come). */
  scanned: () => void;
  /** A Rescan was asked: the screens that keep findings of their own read them again too. */
  rescanning: () => void;
  delay: (ms: number) => Promise<void>;
}

/** A scan stage: what the scan screen says while it runs, and how it gathers its findings. */
interface Stage {
  /** The name a failure is reported under, e.g. "Old downloads: no Downloads folder". */
  name: string;
  progress: number;
  status: string;
  run: () => Promise<void>;
  /** What the screens show when the stage gave nothing: an earlier scan's findings go. */
  empty: Partial<AppData>;
  /** The backend's error text in words that name what was missing, where the stage knows. */
  explain?: (reason: string) => string;
}

/** The system's text for a folder that is not there (ENOENT), as the backend words it. */
const MISSING = /\(os error 2\)$/;

/** Where the stages need the home folder and the system info did not say it. */
const NO_HOME = "the home folder is not known (System info failed)";

export function createScanFlow(core: Core, hooks: ScanHooks) {
  const { call, update, state } = core;

  const home = (): string => {
    const dir = state().systemInfo?.home_dir ?? "";
    if (dir === "") throw new Error(NO_HOME);
    return dir;
  };

  const stages = (): Stage[] => [
    {
      name: "Settings",
      progress: 2,
      status: "Reading settings...",
      run: async () => {
        hooks.settingsRead(await call("get_settings"));
      },
      empty: {},
    },
    {
      name: "System info",
      progress: 5,
      status: "Getting system info...",
      run: async () => {
        update({ systemInfo: await call("get_system_info") });
      },
      empty: { systemInfo: null },
    },
    {
      name: "Drives",
      progress: 10,
      status: "Enumerating drives...",
      run: async () => {
        const drives = await call("get_drives");
        update((s) => {
          const same = drives.find((d) => d.letter === s.selectedDrive?.letter);
          return { drives, selectedDrive: same ?? drives[0] ?? null };
        });
      },
      empty: { drives: [], selectedDrive: null },
    },
    {
      name: "Categories",
      progress: 20,
      status: "Scanning categories...",
      run: async () => {
        const driveLetter = state().drives[0]?.letter ?? "C:";
        update({ categories: await call("scan_categories", { driveLetter }) });
      },
      empty: { categories: [] },
    },
    {
      name: "Large files",
      progress: 35,
      status: "Finding large files...",
      run: async () => {
        const { minSizeMb } = scanThresholds(state().settings);
        update({ largeFiles: await call("find_large_files", { dirPath: home(), minSizeMb }) });
      },
      empty: { largeFiles: [] },
    },
    {
      name: "Old downloads",
      progress: 50,
      status: "Checking old downloads...",
      run: async () => {
        const { daysOld } = scanThresholds(state().settings);
        update({ oldDownloads: await call("find_old_downloads", { daysOld }) });
      },
      empty: { oldDownloads: [] },
      explain: (reason) => (MISSING.test(reason) ? "no Downloads folder" : reason),
    },
    {
      name: "Temporary files",
      progress: 60,
      status: "Analyzing temp files...",
      run: async () => {
        update({ tempInfo: await call("get_temp_info") });
      },
      empty: { tempInfo: null },
    },
    {
      name: word("trash"),
      progress: 70,
      status: word("checkingTrash"),
      run: async () => {
        update({ recycleBin: await call("get_recycle_bin_size") });
      },
      empty: { recycleBin: null },
    },
    {
      name: "Duplicates",
      progress: 80,
      status: "Scanning for duplicates...",
      run: async () => {
        update({ duplicates: await call("find_duplicates", { dirPath: home() }) });
      },
      empty: { duplicates: [] },
    },
    {
      name: "Installed apps",
      progress: 90,
      status: "Getting installed apps...",
      run: async () => {
        update({ installedApps: await call("get_installed_apps") });
      },
      empty: { installedApps: [] },
    },
  ];

  const setProgress = (scanProgress: number, scanStatus: string) => {
    update({ scanProgress, scanStatus });
  };

  let scanning: Promise<void> | null = null;
  let scanned = false;
  let stopRequested = false;

  /**
   * Runs every stage, each on its own: one that fails is named with the backend's reason and
   * the others still give their findings. Stops between stages when the user asked.
   */
  async function runStages(): Promise<void> {
    const all = stages();
    for (const [index, stage] of all.entries()) {
      if (stopRequested) {
        const rest = all.slice(index);
        const emptied = rest.reduce<Partial<AppData>>((sum, s) => ({ ...sum, ...s.empty }), {});
        update({ ...emptied, scanSkipped: rest.map((s) => s.name) });
        setProgress(state().scanProgress, "Stopped");
        return;
      }
      setProgress(stage.progress, stage.status);
      try {
        await stage.run();
      } catch (error) {
        core.logError(`Scan stage "${stage.name}" failed:`, error);
        const reason = errorText(error);
        const failure: StageFailure = {
          stage: stage.name,
          reason: stage.explain ? stage.explain(reason) : reason,
        };
        update((s) => ({ ...stage.empty, scanFailures: [...s.scanFailures, failure] }));
      }
    }
    setProgress(100, state().scanFailures.length > 0 ? "Scan completed with errors" : "Done!");
  }

  /**
   * Scans the machine: the scan screen shows while the stages run, then the screen the user was
   * on, with the new findings. While a scan runs, starting one joins it.
   */
  function scan(): Promise<void> {
    scanned = true;
    scanning ??= (async () => {
      stopRequested = false;
      update({
        isScanning: true,
        scanStopping: false,
        scanProgress: 0,
        scanStatus: "Initializing...",
        scanFailures: [],
        scanSkipped: [],
      });
      await runStages();
      hooks.scanned();
      await hooks.delay(SCAN_HANDOVER_MS);
      update({ isScanning: false, scanStopping: false });
      scanning = null;
    })();
    return scanning;
  }

  /** The start-up scan: once per run, however often the window asks for it. */
  const runScan = (): Promise<void> => (scanned ? (scanning ?? Promise.resolve()) : scan());

  /**
   * The user's Rescan: the whole scan again, unless one is running (then that one is it), and
   * every screen's own findings with it.
   */
  const rescan = (): Promise<void> => {
    hooks.rescanning();
    return scan();
  };

  /** Ends the running scan after the stage under way; the findings so far are shown. */
  const stopScan = () => {
    if (scanning === null || stopRequested) return;
    stopRequested = true;
    update({ scanStopping: true });
  };

  /** Re-reads what a cleaning action changes; `driveAtStart` is the selection when it began. */
  async function refreshAfterAction(driveAtStart: DriveInfo | null): Promise<void> {
    await core.attempt(
      async () => {
        update({ tempInfo: await call("get_temp_info") });
        update({ recycleBin: await call("get_recycle_bin_size") });
        const drives = await call("get_drives");
        update((s) => {
          const wanted = driveAtStart ?? s.selectedDrive;
          if (!wanted) return { drives };
          const same = drives.find((d) => d.letter === wanted.letter);
          return { drives, selectedDrive: same ?? (driveAtStart ? (drives[0] ?? null) : null) };
        });
      },
      { log: "Refresh failed:" },
    );
  }

  return { runScan, rescan, stopScan, refreshAfterAction };
}
