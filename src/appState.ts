// The page's one state holder: the findings, the current screen, the selection and the notices,
// with the concerns that act on them (the scan, cleaning, the applications, the settings, the
// Explore and Duplicates screens) wired to one another. Screens read it and call its operations.

import { useSyncExternalStore } from "react";
import { attempter, type Attempt, type LogError, type Notify } from "./attempt";
import { callCommand, chooseFolder, chooseScanFile, onJobProgress } from "./bridge";
import { createChangesState } from "./changesState";
import { createCleaning, type Amounts, type RunSummary } from "./cleaning";
import { createConfirmHost, type Confirm } from "./confirmation";
import { createDuplicatesState, DEFAULT_MIN_SIZE, type DuplicatesDeps } from "./duplicatesState";
import { createExploreState, type ExploreDeps } from "./exploreState";
import { createHistory } from "./historyState";
import { baseName, isLossy, LOSSY_NAME_REASON } from "./outcome";
import { createPrograms } from "./programs";
import type { RecommendationId } from "./recommendations";
import type {
  AppInfo,
  CallCommand,
  CategoryInfo,
  DriveInfo,
  DriveTrend,
  DuplicateGroup,
  FileInfo,
  GrowthSummary,
  RecycleBinInfo,
  Settings,
  SystemInfo,
  TempInfo,
} from "./records";
import { createScanFlow } from "./scanFlow";
import { createSelection } from "./selection";
import { createSettings, filesOutside, groupsOutside } from "./settingsState";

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
  /** The home's growth since a day or more ago, from the history of scans; null when unknown. */
  growth: GrowthSummary | null;
  /** Each drive's trend of free space, by drive letter (mount point). */
  driveTrends: Readonly<Record<string, DriveTrend>>;
  notices: Notice[];
}

/** A change to the state: fields, or fields computed from the state as it is when it lands. */
export type Change = Partial<AppData> | ((current: AppData) => Partial<AppData>);

/** What the state holder needs from the outside world; tests replace any of it. */
export interface AppDeps {
  call: CallCommand;
  /** Asks before a removal; the page's own dialog unless a test stands in for it. */
  confirm: Confirm;
  alert: (message: string) => void;
  delay: (ms: number) => Promise<void>;
  schedule: (task: () => void, ms: number) => void;
  logError: LogError;
  onExploreProgress: ExploreDeps["onProgress"];
  onDuplicatesProgress: DuplicatesDeps["onProgress"];
  chooseFolder: () => Promise<string | null>;
  /** The host's file chooser for a scan file; null when cancelled. */
  chooseScanFile: () => Promise<string | null>;
  /** The clock, for the history's default comparison. */
  now?: () => number;
}

/** What every concern of the state holder acts through. */
export interface Core {
  call: CallCommand;
  confirm: Confirm;
  notify: Notify;
  logError: LogError;
  attempt: Attempt;
  state: () => AppData;
  update: (change: Change) => void;
  /** Adds what an action removed to the running totals: freed and moved apart. */
  count: (amounts: Amounts) => void;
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
  growth: null,
  driveTrends: {},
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
  chooseScanFile,
};

/** The state, its listeners and notices, and the running totals: what every concern shares. */
function createCore(deps: AppDeps) {
  let state = initialAppData();
  const listeners = new Set<() => void>();
  const subscribe = (listener: () => void) => {
    listeners.add(listener);
    return () => {
      listeners.delete(listener);
    };
  };
  // Every change is computed from the state as it is when it lands, so actions that overlap
  // in time never overwrite each other's results.
  const update = (change: Change) => {
    const patch = typeof change === "function" ? change(state) : change;
    state = { ...state, ...patch };
    for (const listener of listeners) listener();
  };
  let lastNoticeId = 0;
  const notify: Notify = (tone, title, details) => {
    const notice: Notice = { id: ++lastNoticeId, tone, title, details };
    update((s) => ({ notices: [...s.notices, notice].slice(-MAX_NOTICES) }));
  };
  const dismissNotice = (id: number) => {
    update((s) => ({ notices: s.notices.filter((n) => n.id !== id) }));
  };
  const count = ({ freed, moved }: Amounts) => {
    if (freed <= 0 && moved <= 0) return;
    update((s) => ({
      totalFreed: s.totalFreed + Math.max(0, freed),
      totalMovedToTrash: s.totalMovedToTrash + Math.max(0, moved),
    }));
  };
  const core: Core = {
    call: deps.call,
    confirm: deps.confirm,
    notify,
    logError: deps.logError,
    attempt: attempter(deps.logError, notify),
    state: () => state,
    update,
    count,
  };
  return { core, subscribe, dismissNotice };
}

export function createAppState(overrides: Partial<AppDeps> = {}) {
  // The page's dialog asks unless a test answers in its place.
  const dialog = createConfirmHost();
  const deps: AppDeps = { ...defaultDeps, confirm: dialog.ask, ...overrides };
  const { core, subscribe, dismissNotice } = createCore(deps);
  const { state, update } = core;
  const { keepLive, ...selection } = createSelection(core);

  const settings = createSettings(core, {
    useSettings: (root, mode) => {
      explore.useSettings(root, mode);
    },
    unlisted: keepLive,
  });

  const changes = createChangesState({
    call: core.call,
    logError: core.logError,
    ...(deps.now ? { now: deps.now } : {}),
  });
  const history = createHistory(core, { forgotten: changes.reset });

  const scanFlow = createScanFlow(core, {
    settingsRead: settings.read,
    scanned: keepLive,
    // Explore builds its index again when next shown; Duplicates reads its groups again.
    rescanning: () => {
      explore.invalidate();
      void duplicates.reload();
    },
    delay: deps.delay,
  });

  const screenDeps = {
    call: core.call,
    confirm: core.confirm,
    notify: core.notify,
    logError: core.logError,
    schedule: deps.schedule,
  };
  const explore = createExploreState({
    ...screenDeps,
    onProgress: deps.onExploreProgress,
    chooseFolder: deps.chooseFolder,
    chooseScanFile: deps.chooseScanFile,
    remember: (change) => void settings.rememberExplore(change),
    removed: (removal) => removed(removal, "explore"),
    // A new index: the changes read against the old one are out of date, and a build that could
    // not be recorded says so through the history's notice.
    built: () => {
      changes.reset();
      void history.checkNotice();
    },
  });
  const duplicates = createDuplicatesState({
    ...screenDeps,
    onProgress: deps.onDuplicatesProgress,
    removed: (removal) => removed(removal, "duplicates"),
  });

  const exploreShown = () => state().view === "explore" && !state().isScanning;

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
    keepLive();
  }

  /** What a screen's own removal did: counted, unlisted everywhere, and the drives re-read. */
  function removed(
    removal: Amounts & { paths: readonly string[] },
    from: "explore" | "duplicates",
  ): Promise<void> {
    core.count(removal);
    forget(removal.paths, from);
    return scanFlow.refreshAfterAction(state().selectedDrive);
  }

  const cleaning = createCleaning(core, {
    forget: (paths, changedFolders) => {
      forget(paths, undefined, changedFolders);
    },
    refresh: scanFlow.refreshAfterAction,
  });

  /** Opens Explore at `path` (a folder another screen shows). */
  const exploreAt = (path: string) => {
    selection.setView("explore");
    changes.show(false);
    void explore.openAt(path);
  };

  /** Opens Explore's Changes view (of the home, when nothing is explored yet). */
  const showChanges = (path?: string) => {
    selection.setView("explore");
    if (path === undefined) {
      changes.show(true);
      return;
    }
    void changes.showAt(path);
    void explore.openAt(path);
  };

  /**
   * Opens Duplicates and verifies the home's files of the default size by content, unless a
   * verification already runs (then that one is shown).
   */
  const verifyDuplicates = async (): Promise<void> => {
    selection.setView("duplicates");
    await duplicates.activate();
    if (duplicates.running()) return;
    await duplicates.start(state().systemInfo?.home_dir ?? "", DEFAULT_MIN_SIZE);
  };

  /** Shows `path` in the system's file manager. */
  async function openFile(path: string): Promise<void> {
    const title = `Could not show ${baseName(path)}`;
    if (isLossy(path)) {
      core.notify("failed", title, [LOSSY_NAME_REASON]);
      return;
    }
    await core.attempt(() => core.call("open_in_explorer", { path }), {
      log: `Opening ${path} failed:`,
      title,
    });
  }

  return {
    getState: state,
    subscribe,
    ...scanFlow,
    saveSettings: settings.saveSettings,
    reloadSettings: settings.reloadSettings,
    excludeFolder: settings.excludeFolder,
    includeFolder: settings.includeFolder,
    ...selection,
    ...cleaning,
    ...createPrograms(core, deps),
    openFile,
    dismissNotice,
    dialog,
    explore,
    exploreAt,
    changes,
    showChanges,
    readHistory: history.readHistory,
    forgetHistory: history.forgetHistory,
    duplicates,
    verifyDuplicates,
  };
}

export type AppState = ReturnType<typeof createAppState>;

/** The current state of `store`, redrawing the caller whenever it changes. */
export function useAppData(store: AppState): AppData {
  return useSyncExternalStore(store.subscribe, store.getState);
}
