// The page's one state holder: the findings, the current screen, the selection, the scan flow
// and every action that calls the backend. Screens read it and call its operations only.

import { useSyncExternalStore } from "react";
import { callCommand, chooseFolder, onJobProgress } from "./bridge";
import {
  createCleaning,
  errorText,
  uninstallRequest,
  type Amounts,
  type RunSummary,
} from "./cleaning";
import { createConfirmHost, type Confirm } from "./confirmation";
import { createDuplicatesState, DEFAULT_MIN_SIZE, type DuplicatesDeps } from "./duplicatesState";
import { createExploreState, type ExploreDeps } from "./exploreState";
import { baseName, isLossy, LOSSY_NAME_REASON } from "./outcome";
import { buildRecommendations, sizeModeOf, type RecommendationId } from "./recommendations";
import type {
  AppInfo,
  CallCommand,
  CategoryInfo,
  DriveInfo,
  DuplicateGroup,
  FileInfo,
  RecycleBinInfo,
  Settings,
  SettingsArgs,
  SizeMode,
  SystemInfo,
  TempInfo,
} from "./records";
import { filesOutside, groupsOutside, scanThresholds, settingsArgs } from "./settingsState";
import { word } from "./words";

export type View =
  | "overview"
  | "recommendations"
  | "categories"
  | "large-files"
  | "explore"
  | "duplicates"
  | "apps"
  | "settings";

/**
 * A short, non-blocking word to the user about an action that did not do all it was asked:
 * `failed` when nothing went, `partial` when some did.
 */
export interface Notice {
  id: number;
  tone: "failed" | "partial";
  title: string;
  /** The backend's own error texts (or a plain reason), most telling first. */
  details: string[];
}

/** A scan stage that could not give its findings, and the backend's reason. */
export interface StageFailure {
  stage: string;
  reason: string;
}

/** Only the latest few notices are kept; older ones have been superseded. */
export const MAX_NOTICES = 4;

/** How a save of the settings went: stored, or the backend's reason it was not. */
export type SaveOutcome = { saved: true } | { saved: false; error: string };

export interface AppData {
  drives: DriveInfo[];
  selectedDrive: DriveInfo | null;
  categories: CategoryInfo[];
  largeFiles: FileInfo[];
  oldDownloads: FileInfo[];
  tempInfo: TempInfo | null;
  recycleBin: RecycleBinInfo | null;
  duplicates: DuplicateGroup[];
  installedApps: AppInfo[];
  systemInfo: SystemInfo | null;
  view: View;
  /** Recommendation ids in the order they were selected. */
  selected: ReadonlySet<RecommendationId>;
  expanded: RecommendationId | null;
  /** Bytes that left the disk for good by actions of this run. */
  totalFreed: number;
  /** Bytes moved to the trash by actions of this run: still on the disk, and restorable. */
  totalMovedToTrash: number;
  /** What the latest Smart Clean run did; null before the first. */
  lastRun: RunSummary | null;
  isScanning: boolean;
  /** The user asked the running scan to stop; it ends after the stage under way. */
  scanStopping: boolean;
  scanProgress: number;
  scanStatus: string;
  /** The latest scan's stages that failed, in stage order; their findings are empty. */
  scanFailures: StageFailure[];
  /** The latest scan's stages left out because the user stopped it; their findings are empty. */
  scanSkipped: string[];
  /** The lasting settings as the backend last answered them; null until read, or unreadable. */
  settings: Settings | null;
  notices: Notice[];
}

/** What the state holder needs from the outside world; tests replace any of it. */
export interface AppDeps {
  call: CallCommand;
  /** Asks before a removal; the page's own dialog unless a test stands in for it. */
  confirm: Confirm;
  alert: (message: string) => void;
  delay: (ms: number) => Promise<void>;
  schedule: (task: () => void, ms: number) => void;
  logError: (...details: unknown[]) => void;
  onExploreProgress: ExploreDeps["onProgress"];
  onDuplicatesProgress: DuplicatesDeps["onProgress"];
  chooseFolder: () => Promise<string | null>;
}

export const initialAppData = (): AppData => ({
  drives: [],
  selectedDrive: null,
  categories: [],
  largeFiles: [],
  oldDownloads: [],
  tempInfo: null,
  recycleBin: null,
  duplicates: [],
  installedApps: [],
  systemInfo: null,
  view: "overview",
  selected: new Set(),
  expanded: null,
  totalFreed: 0,
  totalMovedToTrash: 0,
  lastRun: null,
  isScanning: true,
  scanStopping: false,
  scanProgress: 0,
  scanStatus: "Initializing...",
  scanFailures: [],
  scanSkipped: [],
  settings: null,
  notices: [],
});

const defaultDeps: Omit<AppDeps, "confirm"> = {
  call: callCommand,
  alert: (message) => {
    window.alert(message);
  },
  delay: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
  schedule: (task, ms) => {
    setTimeout(task, ms);
  },
  logError: (...details) => {
    console.error(...details);
  },
  onExploreProgress: (listener) => onJobProgress("explore", listener),
  onDuplicatesProgress: (listener) => onJobProgress("duplicates", listener),
  chooseFolder,
};

export const SCAN_HANDOVER_MS = 400;
export const APPS_REREAD_MS = 8000;

const nonEmpty = (text: string | undefined): text is string =>
  typeof text === "string" && text !== "";

export { errorText };

export const hasCache = (app: AppInfo): boolean => (app.cache_size ?? 0) > 0;
export const hasUninstaller = (app: AppInfo): boolean =>
  nonEmpty(app.uninstall_string) || nonEmpty(app.quiet_uninstall_string);
export const isUnused = (app: AppInfo): boolean =>
  typeof app.days_since_used === "number" && app.days_since_used >= 90;

/** The findings of `data` as the recommendations read them, in the size mode the user chose. */
export const findingsOf = (data: AppData) => ({ ...data, sizeMode: sizeModeOf(data.settings) });

export function createAppState(overrides: Partial<AppDeps> = {}) {
  // The page's dialog asks unless a test answers in its place.
  const dialog = createConfirmHost();
  const deps: AppDeps = { ...defaultDeps, confirm: dialog.ask, ...overrides };
  const { call, logError } = deps;
  let state = initialAppData();
  const listeners = new Set<() => void>();

  const getState = (): AppData => state;
  const subscribe = (listener: () => void) => {
    listeners.add(listener);
    return () => {
      listeners.delete(listener);
    };
  };
  // Every change is computed from the state as it is when it lands, so actions that overlap
  // in time never overwrite each other's results.
  const update = (change: Partial<AppData> | ((current: AppData) => Partial<AppData>)) => {
    const patch = typeof change === "function" ? change(state) : change;
    state = { ...state, ...patch };
    for (const listener of listeners) listener();
  };
  const setProgress = (scanProgress: number, scanStatus?: string) => {
    update(scanStatus === undefined ? { scanProgress } : { scanProgress, scanStatus });
  };
  /** Adds what an action removed to the running totals: freed and moved apart. */
  const count = ({ freed, moved }: Amounts) => {
    if (freed <= 0 && moved <= 0) return;
    update((s) => ({
      totalFreed: s.totalFreed + Math.max(0, freed),
      totalMovedToTrash: s.totalMovedToTrash + Math.max(0, moved),
    }));
  };
  let lastNoticeId = 0;
  const notify = (tone: Notice["tone"], title: string, details: string[]) => {
    const notice: Notice = { id: ++lastNoticeId, tone, title, details };
    update((s) => ({ notices: [...s.notices, notice].slice(-MAX_NOTICES) }));
  };
  const dismissNotice = (id: number) => {
    update((s) => ({ notices: s.notices.filter((n) => n.id !== id) }));
  };
  // A notice the backend gives once stays once, however often it is read again.
  const noticed = new Set<string>();
  const noticeOnce = (title: string, text: string) => {
    if (noticed.has(text)) return;
    noticed.add(text);
    notify("partial", title, [text]);
  };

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
  const home = (): string => {
    const dir = state.systemInfo?.home_dir ?? "";
    if (dir === "") throw new Error(NO_HOME);
    return dir;
  };

  const scanStages = (): Stage[] => [
    {
      name: "Settings",
      progress: 2,
      status: "Reading settings...",
      run: async () => {
        const settings = await call("get_settings");
        update({ settings });
        if (settings.notice !== "") noticeOnce("Settings were reset", settings.notice);
        explore.useSettings(settings.explore_root, settings.size_mode);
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
        const driveLetter = state.drives[0]?.letter ?? "C:";
        update({ categories: await call("scan_categories", { driveLetter }) });
      },
      empty: { categories: [] },
    },
    {
      name: "Large files",
      progress: 35,
      status: "Finding large files...",
      run: async () => {
        const { minSizeMb } = scanThresholds(state.settings);
        update({ largeFiles: await call("find_large_files", { dirPath: home(), minSizeMb }) });
      },
      empty: { largeFiles: [] },
    },
    {
      name: "Old downloads",
      progress: 50,
      status: "Checking old downloads...",
      run: async () => {
        const { daysOld } = scanThresholds(state.settings);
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

  /**
   * Runs every stage, each on its own: one that fails is named with the backend's reason and
   * the others still give their findings. Stops between stages when the user asked.
   */
  async function runStages(): Promise<void> {
    const stages = scanStages();
    for (const [index, stage] of stages.entries()) {
      if (stopRequested) {
        const rest = stages.slice(index);
        const emptied = rest.reduce<Partial<AppData>>((all, s) => ({ ...all, ...s.empty }), {});
        update({ ...emptied, scanSkipped: rest.map((s) => s.name) });
        setProgress(state.scanProgress, "Stopped");
        return;
      }
      setProgress(stage.progress, stage.status);
      try {
        await stage.run();
      } catch (error) {
        logError(`Scan stage "${stage.name}" failed:`, error);
        const reason = errorText(error);
        const failure: StageFailure = {
          stage: stage.name,
          reason: stage.explain ? stage.explain(reason) : reason,
        };
        update((s) => ({ ...stage.empty, scanFailures: [...s.scanFailures, failure] }));
      }
    }
    setProgress(100, state.scanFailures.length > 0 ? "Scan completed with errors" : "Done!");
  }

  /** After a rescan, a selection is kept only for recommendations that are still there. */
  const keepLiveSelection = () => {
    update((s) => {
      const live = new Set(buildRecommendations(findingsOf(s)).map((r) => r.id));
      const selected = new Set([...s.selected].filter((id) => live.has(id)));
      const expanded = s.expanded !== null && live.has(s.expanded) ? s.expanded : null;
      return selected.size === s.selected.size && expanded === s.expanded
        ? {}
        : { selected, expanded };
    });
  };

  let scanning: Promise<void> | null = null;
  let scanned = false;
  let stopRequested = false;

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
      keepLiveSelection();
      await deps.delay(SCAN_HANDOVER_MS);
      update({ isScanning: false, scanStopping: false });
      scanning = null;
    })();
    return scanning;
  }

  /** The start-up scan: once per run, however often the window asks for it. */
  const runScan = (): Promise<void> => (scanned ? (scanning ?? Promise.resolve()) : scan());

  /**
   * The user's Rescan: the whole scan again, unless one is running (then that one is it). Every
   * screen follows: Explore builds its index again when next shown, Duplicates reads its groups
   * again.
   */
  const rescan = (): Promise<void> => {
    explore.invalidate();
    void duplicates.reload();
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
    try {
      update({ tempInfo: await call("get_temp_info") });
      update({ recycleBin: await call("get_recycle_bin_size") });
      const drives = await call("get_drives");
      update((s) => {
        const wanted = driveAtStart ?? s.selectedDrive;
        if (!wanted) return { drives };
        const same = drives.find((d) => d.letter === wanted.letter);
        return { drives, selectedDrive: same ?? (driveAtStart ? (drives[0] ?? null) : null) };
      });
    } catch (error) {
      logError("Refresh failed:", error);
    }
  }

  const setView = (view: View) => {
    update({ view, expanded: null });
  };
  const setSelectedDrive = (selectedDrive: DriveInfo) => {
    update({ selectedDrive });
  };
  const setExpanded = (expanded: RecommendationId | null) => {
    update({ expanded });
  };
  const toggleExpand = (id: RecommendationId) => {
    update((s) => ({ expanded: s.expanded === id ? null : id }));
  };
  const toggleSelect = (id: RecommendationId) => {
    update((s) => {
      const selected = new Set(s.selected);
      if (!selected.delete(id)) selected.add(id);
      return { selected };
    });
  };
  const selectSafe = () => {
    const safe = buildRecommendations(findingsOf(state)).filter((r) => r.risk === "safe");
    if (safe.length === 0) return;
    update((s) => ({ selected: new Set([...s.selected, ...safe.map((r) => r.id)]) }));
  };

  async function refreshApps(): Promise<void> {
    try {
      update({ installedApps: await call("get_installed_apps") });
    } catch (error) {
      logError("Reading installed apps failed:", error);
    }
  }

  async function uninstallApp(app: AppInfo): Promise<void> {
    const quiet = nonEmpty(app.quiet_uninstall_string);
    const command = quiet ? app.quiet_uninstall_string : app.uninstall_string;
    if (!nonEmpty(command)) return;
    if (isLossy(command)) {
      notify("failed", `Could not launch the uninstaller for "${app.name}"`, [LOSSY_NAME_REASON]);
      return;
    }
    if (!(await deps.confirm(uninstallRequest(app)))) return;
    try {
      await call("uninstall_app", { uninstallString: command, quiet });
    } catch (error) {
      logError(`Uninstalling ${app.name} failed:`, error);
      deps.alert(`Failed to launch uninstaller: ${errorText(error)}`);
      return;
    }
    update((s) => ({ installedApps: s.installedApps.filter((a) => a.name !== app.name) }));
    deps.schedule(() => void refreshApps(), APPS_REREAD_MS);
  }

  const explore = createExploreState({
    call,
    confirm: deps.confirm,
    notify,
    logError,
    onProgress: deps.onExploreProgress,
    schedule: deps.schedule,
    chooseFolder: deps.chooseFolder,
    remember: (change) => void rememberExplore(change),
    removed: (removal) => removed(removal, "explore"),
  });

  /** Opens Explore at `path` (a folder another screen shows). */
  const exploreAt = (path: string) => {
    setView("explore");
    void explore.openAt(path);
  };

  const duplicates = createDuplicatesState({
    call,
    confirm: deps.confirm,
    notify,
    logError,
    onProgress: deps.onDuplicatesProgress,
    schedule: deps.schedule,
    removed: (removal) => removed(removal, "duplicates"),
  });

  /**
   * The one registry of findings: paths that went (and all inside them) leave every list at
   * once, whichever screen removed them. The screen that removed them has already dropped them.
   */
  function forget(
    paths: readonly string[],
    from?: "explore" | "duplicates",
    changedFolders: readonly string[] = [],
  ) {
    if (changedFolders.length > 0) explore.changed(changedFolders, exploreShown());
    if (paths.length === 0) return;
    update((s) => ({
      largeFiles: filesOutside(s.largeFiles, paths),
      oldDownloads: filesOutside(s.oldDownloads, paths),
      duplicates: groupsOutside(s.duplicates, paths),
    }));
    if (from !== "duplicates") duplicates.forget(paths);
    if (from !== "explore") explore.forget(paths, exploreShown());
    keepLiveSelection();
  }

  const exploreShown = () => state.view === "explore" && !state.isScanning;

  /** What a screen's own removal did: counted, unlisted everywhere, and the drives re-read. */
  function removed(
    removal: Amounts & { paths: readonly string[] },
    from: "explore" | "duplicates",
  ): Promise<void> {
    count(removal);
    forget(removal.paths, from);
    return refreshAfterAction(state.selectedDrive);
  }

  const cleaning = createCleaning({
    call,
    confirm: deps.confirm,
    notify,
    logError,
    state: () => state,
    update,
    count,
    forget: (paths, changedFolders) => {
      forget(paths, undefined, changedFolders);
    },
    refresh: refreshAfterAction,
  });

  /**
   * Opens Duplicates and verifies the home's files of the default size by content, unless a
   * verification already runs (then that one is shown).
   */
  const verifyDuplicates = async (): Promise<void> => {
    setView("duplicates");
    await duplicates.activate();
    if (duplicates.running()) return;
    await duplicates.start(state.systemInfo?.home_dir ?? "", DEFAULT_MIN_SIZE);
  };

  // Settings changes go one after another, each from the record the previous one answered, so
  // two quick changes (a size mode, then a root) never write over each other.
  let settingsTurn: Promise<unknown> = Promise.resolve();
  const inTurn = <T>(task: () => Promise<T>): Promise<T> => {
    const mine = settingsTurn.then(task, task);
    settingsTurn = mine.catch(() => undefined);
    return mine;
  };

  /** Takes the backend's stored record and takes what it now excludes off the screens. */
  const adoptSettings = (settings: Settings) => {
    const folders = settings.excluded_folders;
    update((s) => ({
      settings,
      largeFiles: filesOutside(s.largeFiles, folders),
      oldDownloads: filesOutside(s.oldDownloads, folders),
      duplicates: groupsOutside(s.duplicates, folders),
    }));
    explore.useSettings(settings.explore_root, settings.size_mode);
    keepLiveSelection();
  };

  /** Reads the settings again, after they could not be read by the scan. */
  function reloadSettings(): Promise<void> {
    return inTurn(async () => {
      try {
        const settings = await call("get_settings");
        if (settings.notice !== "") noticeOnce("Settings were reset", settings.notice);
        adoptSettings(settings);
        update((s) => ({ scanFailures: s.scanFailures.filter((f) => f.stage !== "Settings") }));
      } catch (error) {
        logError("Reading the settings failed:", error);
        notify("failed", "Could not read the settings", [errorText(error)]);
      }
    });
  }

  /** Stores `next` as the lasting settings; answers why not when the backend refused. */
  function saveSettings(next: SettingsArgs): Promise<SaveOutcome> {
    return inTurn(async () => {
      try {
        adoptSettings(await call("set_settings", next));
        return { saved: true };
      } catch (error) {
        logError("Saving the settings failed:", error);
        return { saved: false, error: errorText(error) };
      }
    });
  }

  /** Leaves `path` and all below it out of every scan and cleaning from now on. */
  function excludeFolder(path: string): Promise<void> {
    return inTurn(async () => {
      try {
        adoptSettings(await call("exclude_folder", { path }));
      } catch (error) {
        logError(`Excluding ${path} failed:`, error);
        notify("failed", `Could not exclude ${baseName(path)}`, [errorText(error)]);
      }
    });
  }

  /** Takes `path` off the excluded folders; its files come back with the next scan. */
  function includeFolder(path: string): Promise<void> {
    return inTurn(async () => {
      try {
        adoptSettings(await call("include_folder", { path }));
      } catch (error) {
        logError(`Including ${path} again failed:`, error);
        notify("failed", `Could not include ${baseName(path)} again`, [errorText(error)]);
      }
    });
  }

  /** Keeps Explore's root or size mode when the user changes it there. */
  function rememberExplore(change: { exploreRoot?: string; sizeMode?: SizeMode }): Promise<void> {
    return inTurn(async () => {
      const current = state.settings;
      // Unread settings are never written: the excluded folders would be lost with them.
      if (!current) return;
      const next = { ...settingsArgs(current), ...change };
      try {
        update({ settings: await call("set_settings", next) });
      } catch (error) {
        logError("Saving the Explore settings failed:", error);
        notify("failed", "Could not keep the Explore setting", [errorText(error)]);
      }
    });
  }

  async function openFile(path: string): Promise<void> {
    if (isLossy(path)) {
      notify("failed", `Could not show ${baseName(path)}`, [LOSSY_NAME_REASON]);
      return;
    }
    try {
      await call("open_in_explorer", { path });
    } catch (error) {
      logError(`Opening ${path} failed:`, error);
      notify("failed", `Could not show ${baseName(path)}`, [errorText(error)]);
    }
  }

  return {
    getState,
    subscribe,
    runScan,
    rescan,
    stopScan,
    saveSettings,
    reloadSettings,
    excludeFolder,
    includeFolder,
    refreshAfterAction,
    setView,
    setSelectedDrive,
    setExpanded,
    toggleExpand,
    toggleSelect,
    selectSafe,
    ...cleaning,
    uninstallApp,
    refreshApps,
    openFile,
    dismissNotice,
    dialog,
    explore,
    exploreAt,
    duplicates,
    verifyDuplicates,
  };
}

export type AppState = ReturnType<typeof createAppState>;

/** The current state of `store`, redrawing the caller whenever it changes. */
export function useAppData(store: AppState): AppData {
  return useSyncExternalStore(store.subscribe, store.getState);
}
