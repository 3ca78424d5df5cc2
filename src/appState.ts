// The page's one state holder: the findings, the current screen, the selection, the scan flow
// and every action that calls the backend. Screens read it and call its operations only.

import { useSyncExternalStore } from "react";
import { callCommand } from "./bridge";
import { buildRecommendations, type RecommendationId } from "./recommendations";
import type {
  AppInfo,
  CallCommand,
  CategoryInfo,
  DriveInfo,
  DuplicateGroup,
  FileInfo,
  RecycleBinInfo,
  SystemInfo,
  TempInfo,
} from "./records";

export type View = "overview" | "recommendations" | "categories" | "large-files" | "apps";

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
  totalFreed: number;
  isScanning: boolean;
  scanProgress: number;
  scanStatus: string;
}

/** What the state holder needs from the outside world; tests replace any of it. */
export interface AppDeps {
  call: CallCommand;
  confirm: (message: string) => boolean | Promise<boolean>;
  alert: (message: string) => void;
  delay: (ms: number) => Promise<void>;
  schedule: (task: () => void, ms: number) => void;
  logError: (...details: unknown[]) => void;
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
  isScanning: true,
  scanProgress: 0,
  scanStatus: "Initializing...",
});

const defaultDeps: AppDeps = {
  call: callCommand,
  confirm: (message) => window.confirm(message),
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
};

export const SCAN_HANDOVER_MS = 400;
export const APPS_REREAD_MS = 8000;

/** A byte amount from a backend answer; anything that is not a positive number counts as 0. */
const bytes = (value: unknown): number =>
  typeof value === "number" && Number.isFinite(value) && value > 0 ? value : 0;

const nonEmpty = (text: string | undefined): text is string =>
  typeof text === "string" && text !== "";

/** The error text a rejected command carries (the host rejects with an Error of that text). */
export function errorText(error: unknown): string {
  if (error instanceof Error) return error.message;
  return typeof error === "string" ? error : String(error);
}

export const hasCache = (app: AppInfo): boolean => (app.cache_size ?? 0) > 0;
export const hasUninstaller = (app: AppInfo): boolean =>
  nonEmpty(app.uninstall_string) || nonEmpty(app.quiet_uninstall_string);
export const isUnused = (app: AppInfo): boolean =>
  typeof app.days_since_used === "number" && app.days_since_used >= 90;

export function createAppState(overrides: Partial<AppDeps> = {}) {
  const deps: AppDeps = { ...defaultDeps, ...overrides };
  const { call, logError } = deps;
  let state = initialAppData();
  const listeners = new Set<() => void>();
  let scanStarted = false;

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
  const addFreed = (amount: number) => {
    update((s) => ({ totalFreed: s.totalFreed + amount }));
  };

  async function scanStages(): Promise<void> {
    setProgress(5, "Getting system info...");
    const systemInfo = await call("get_system_info");
    update({ systemInfo });
    setProgress(10, "Enumerating drives...");
    const drives = await call("get_drives");
    const first = drives[0];
    update(first ? { drives, selectedDrive: first } : { drives });
    setProgress(20, "Scanning categories...");
    update({ categories: await call("scan_categories", { driveLetter: first?.letter ?? "C:" }) });
    setProgress(35, "Finding large files...");
    const dirPath = systemInfo.home_dir;
    update({ largeFiles: await call("find_large_files", { dirPath, minSizeMb: 50 }) });
    setProgress(50, "Checking old downloads...");
    update({ oldDownloads: await call("find_old_downloads", { daysOld: 60 }) });
    setProgress(60, "Analyzing temp files...");
    update({ tempInfo: await call("get_temp_info") });
    setProgress(70, "Checking Recycle Bin...");
    update({ recycleBin: await call("get_recycle_bin_size") });
    setProgress(80, "Scanning for duplicates...");
    update({ duplicates: await call("find_duplicates", { dirPath }) });
    setProgress(90, "Getting installed apps...");
    update({ installedApps: await call("get_installed_apps") });
    setProgress(100, "Done!");
  }

  /** The one scan of this run; later calls do nothing. */
  async function runScan(): Promise<void> {
    if (scanStarted) return;
    scanStarted = true;
    update({ isScanning: true });
    try {
      await scanStages();
    } catch (error) {
      logError("Scan failed:", error);
      setProgress(100, "Scan completed with errors");
    }
    await deps.delay(SCAN_HANDOVER_MS);
    update({ isScanning: false });
  }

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
    const safe = buildRecommendations(state).filter((r) => r.risk === "safe");
    if (safe.length === 0) return;
    update((s) => ({ selected: new Set([...s.selected, ...safe.map((r) => r.id)]) }));
  };

  async function executeClean(): Promise<void> {
    const driveAtStart = state.selectedDrive;
    const recommendations = buildRecommendations(state);
    let freed = 0;
    for (const id of [...state.selected]) {
      const rec = recommendations.find((r) => r.id === id);
      if (!rec) continue;
      try {
        if (rec.action === "cleanTemp") {
          freed += bytes((await call("clean_temp_files")).freed_space);
        } else if (rec.action === "emptyBin") {
          await call("empty_recycle_bin");
          freed += rec.size; // what the bin held before; the command reports no amount
        } else if (rec.action === "delDownloads" && rec.items) {
          const items = rec.items.map((f) => ({ path: f.path, size: f.size, move_to_trash: true }));
          freed += bytes((await call("delete_items", { items })).freed_space);
        }
      } catch (error) {
        logError(`Cleaning "${id}" failed:`, error);
      }
    }
    addFreed(freed);
    update({ selected: new Set() });
    await refreshAfterAction(driveAtStart);
  }

  async function quickCleanTemp(): Promise<void> {
    const driveAtStart = state.selectedDrive;
    try {
      addFreed(bytes((await call("clean_temp_files")).freed_space));
    } catch (error) {
      logError("Cleaning temporary files failed:", error);
      return;
    }
    await refreshAfterAction(driveAtStart);
  }

  async function quickEmptyBin(): Promise<void> {
    const driveAtStart = state.selectedDrive;
    const measured = state.recycleBin?.size ?? 0;
    try {
      await call("empty_recycle_bin");
    } catch (error) {
      logError("Emptying the recycle bin failed:", error);
      return;
    }
    addFreed(measured);
    await refreshAfterAction(driveAtStart);
  }

  async function deleteOne(path: string, size: number): Promise<void> {
    const driveAtStart = state.selectedDrive;
    if (!(await deps.confirm("Move to Recycle Bin?"))) return;
    try {
      await call("delete_items", { items: [{ path, size, move_to_trash: true }] });
    } catch (error) {
      logError(`Deleting ${path} failed:`, error);
      return;
    }
    addFreed(size);
    update((s) => ({ largeFiles: s.largeFiles.filter((f) => f.path !== path) }));
    await refreshAfterAction(driveAtStart);
  }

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
    const question =
      `Launch the uninstaller for "${app.name}"?\n\n` +
      "Windows may prompt for confirmation. Cindral will refresh once it finishes.";
    if (!(await deps.confirm(question))) return;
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

  async function cleanAppCache(app: AppInfo): Promise<void> {
    const paths = app.cache_paths ?? [];
    const size = app.cache_size ?? 0;
    if (paths.length === 0 || size <= 0) return;
    const question =
      `Clear ${(size / 1e6).toFixed(1)} MB of cache for "${app.name}"?\n\n` +
      `${paths.length} folder(s) will be emptied. The app will rebuild its cache on next launch.`;
    if (!(await deps.confirm(question))) return;
    try {
      addFreed(bytes((await call("clean_app_cache", { paths })).freed_space));
    } catch (error) {
      logError(`Clearing the cache of ${app.name} failed:`, error);
      return;
    }
    update((s) => ({
      installedApps: s.installedApps.map((a) =>
        a.name === app.name ? { ...a, cache_size: 0, cache_paths: [] } : a,
      ),
    }));
  }

  async function openFile(path: string): Promise<void> {
    try {
      await call("open_in_explorer", { path });
    } catch (error) {
      logError(`Opening ${path} failed:`, error);
    }
  }

  return {
    getState,
    subscribe,
    runScan,
    refreshAfterAction,
    setView,
    setSelectedDrive,
    setExpanded,
    toggleExpand,
    toggleSelect,
    selectSafe,
    executeClean,
    quickCleanTemp,
    quickEmptyBin,
    deleteOne,
    uninstallApp,
    cleanAppCache,
    refreshApps,
    openFile,
  };
}

export type AppState = ReturnType<typeof createAppState>;

/** The current state of `store`, redrawing the caller whenever it changes. */
export function useAppData(store: AppState): AppData {
  return useSyncExternalStore(store.subscribe, store.getState);
}
