// The Explore screen's state: the index build's progress (pushed by the host), the folder shown
// with its rows and its two-level map, the size mode, and the actions that drill, page and bin.

import { useSyncExternalStore } from "react";
import { attempter, errorText, type LogError, type Notify } from "./attempt";
import { trashRequest, type Confirm } from "./confirmation";
import { createJobClient, jobEnded } from "./jobClient";
import { bytes, isLossy, LOSSY_NAME_REASON, settle } from "./outcome";
import type {
  CallCommand,
  ExploreEntry,
  ExploreFolder,
  ExploreStatus,
  ExploreTrashResult,
  SizeMode,
} from "./records";
import { word } from "./words";

/**
 * Children asked for when a folder opens: the list's first rows. A page, not the whole folder,
 * so a folder of ten thousand children opens as fast as one of ten.
 */
export const FIRST_CHILDREN = 200;
/** Rows asked for at a time after those, as the list is scrolled to its end. */
export const LIST_PAGE = 500;
/**
 * Children whose own children the map shows (each with its largest 64): a smaller child's
 * rectangle is too small to show anything inside it.
 */
export const NESTED_CHILDREN = 200;
const STILL_BUILDING = "The explore index is still being built";
/** Why nothing of a tree read from a scan file is acted on. */
export const FROM_FILE_REASON = "This tree was read from a file";

export interface ExploreData {
  /** The build's last known status; null until first asked. */
  status: ExploreStatus | null;
  sizeMode: SizeMode;
  /** The folder shown (header fields, crumbs, total_children) and its rows loaded so far. */
  folder: ExploreFolder | null;
  rows: ExploreEntry[];
  /** The same folder for the map: its largest children also hold their own largest ones. */
  map: ExploreFolder | null;
  /** The index root's totals, from the build's end and after each removal. */
  rootSize: number;
  rootDiskSize: number;
  loadingMore: boolean;
  /** The folder whose listing is on its way (the one shown stays until it lands), or null. */
  opening: string | null;
  /** Why the build or the folder could not be shown, in the backend's words. */
  error: string | null;
  /** The scan file the tree shown was read from, when the user opened one in this run. */
  scanFile: string | null;
}

/** What one of the screen's removals took. */
export interface Removal {
  freed: number;
  moved: number;
  paths: readonly string[];
}

export interface ExploreDeps {
  call: CallCommand;
  confirm: Confirm;
  notify: Notify;
  logError: LogError;
  /** Subscribes to the host's pushed statuses of the explore job; answers the unsubscribe. */
  onProgress: (listener: (status: ExploreStatus) => void) => () => void;
  schedule: (task: () => void, ms: number) => void;
  chooseFolder: () => Promise<string | null>;
  /** Told what a removal took (bytes freed or moved, and the paths), to count and unlist it. */
  removed: (removal: Removal) => void | Promise<void>;
  /** Told the root or size mode the user picked, to keep it for the next run ("" = home). */
  remember?: (change: { exploreRoot?: string; sizeMode?: SizeMode }) => void;
  /** Asks the user for a scan file (an export of a tree); null when cancelled. */
  chooseScanFile?: () => Promise<string | null>;
  /** Told when a build (or the reading of a scan file) ended with a result. */
  built?: (status: ExploreStatus) => void;
}

/** What the explore job is started on: a folder of this machine, or a scan file. */
export type ExploreSource = { rootPath: string } | { scanFile: string };

/** Whether the index was read from a scan file: it says nothing of this machine's disk. */
export const fromFile = (status: ExploreStatus | null): boolean => status?.from_file === true;

export const initialExploreData = (): ExploreData => ({
  status: null,
  sizeMode: "apparent",
  folder: null,
  rows: [],
  map: null,
  rootSize: 0,
  rootDiskSize: 0,
  loadingMore: false,
  opening: null,
  error: null,
  scanFile: null,
});

/** Whether `path` is `root` or lies inside it (either separator). */
export function isInside(path: string, root: string): boolean {
  if (path === root) return true;
  const base = /[/\\]$/.test(root) ? root : `${root}${root.includes("\\") ? "\\" : "/"}`;
  return path.startsWith(base);
}

const NO_RESULT = "No result came back, so nothing was counted.";

function asTrashResult(answer: unknown): ExploreTrashResult | null {
  if (typeof answer !== "object" || answer === null) return null;
  const r = answer as Partial<ExploreTrashResult>;
  return typeof r.moved_to_trash_disk === "number" && typeof r.size === "number"
    ? (answer as ExploreTrashResult)
    : null;
}

export function createExploreState(deps: ExploreDeps) {
  const { call, logError } = deps;
  const attempt = attempter(logError, deps.notify);
  let state = initialExploreData();
  const listeners = new Set<() => void>();
  const update = (change: Partial<ExploreData>) => {
    state = { ...state, ...change };
    for (const listener of listeners) listener();
  };

  let activated = false;
  // The folder to open when the build ends, when it is not the root (a link from another screen).
  let target: string | null = null;
  // Only the latest navigation may land; an older answer arriving later is dropped.
  let navigation = 0;
  // Where the first visit starts when no build is there yet: the kept root, or the home.
  let keptRoot = "";
  let home = "";
  // Files inside the index went by another screen's hand: the index no longer says what the
  // disk holds, so it is built again, where the user was, the next time it is shown.
  let stale = false;

  const build = createJobClient({
    commands: {
      start: (source: ExploreSource) =>
        "scanFile" in source
          ? call("open_scan_file", { path: source.scanFile })
          : call("start_explore", source),
      stop: () => call("stop_explore"),
      status: () => call("get_explore_status"),
    },
    words: {
      job: "the explore build",
      failed: "The build failed",
      cannotStop: "Could not stop the build",
    },
    onProgress: deps.onProgress,
    schedule: deps.schedule,
    logError,
    notify: deps.notify,
    show: update,
    // The build ended: its root's totals, and the folder asked for (or the root) opens.
    ended: (status) => {
      update({ rootSize: status.bytes, rootDiskSize: status.disk_bytes });
      deps.built?.(status);
      const path = target !== null && isInside(target, status.root) ? target : status.root;
      target = null;
      void open(path);
    },
  });

  let known: Promise<ExploreStatus | null> | null = null;
  /** The backend's status when the page first looks: a build may be there from before. */
  function learn(): Promise<ExploreStatus | null> {
    known ??= build.read();
    return known;
  }

  const usable = (s: ExploreStatus | null): s is ExploreStatus =>
    s !== null && (s.state === "running" || jobEnded(s));

  /** Takes a build found running or made as the one shown, opening `then` inside it. */
  function adopt(status: ExploreStatus, then: string | null) {
    target = then;
    build.adopt(status);
  }

  /**
   * The first visit: picks up a build already made or running, else explores the kept root
   * (the home folder when none is kept).
   */
  async function activate(homeFolder: string): Promise<void> {
    home = homeFolder;
    if (activated) {
      if (stale) await refreshStale();
      return;
    }
    activated = true;
    const status = await learn();
    if (usable(status)) adopt(status, null);
    else await begin(keptRoot === "" ? homeFolder : keptRoot);
  }

  /**
   * The kept settings, read or saved: the root a first visit starts at ("" = home) and the
   * size mode, which applies at once to the folder shown.
   */
  function useSettings(root: string, sizeMode: SizeMode): void {
    keptRoot = root;
    void applySizeMode(sizeMode);
  }

  /** The user's choice of root: kept for the next run, and explored now. */
  function start(root: string): Promise<void> {
    deps.remember?.({ exploreRoot: home !== "" && root === home ? "" : root });
    return begin(root);
  }

  /** Builds a new index of `root` (replacing any other), opening `then` inside it when done. */
  function begin(root: string, then: string | null = null): Promise<void> {
    return replace({ rootPath: root }, then, `Exploring ${root} failed:`);
  }

  /** Starts the job on `source`, replacing any index, opening `then` inside it when done. */
  function replace(source: ExploreSource, then: string | null, log: string): Promise<void> {
    activated = true;
    stale = false;
    known ??= Promise.resolve(null);
    target = then;
    navigation++;
    const scanFile = "scanFile" in source ? source.scanFile : null;
    update({
      folder: null,
      rows: [],
      map: null,
      error: null,
      loadingMore: false,
      opening: null,
      scanFile,
    });
    return build.start(source, log);
  }

  /** Reads `file` (an export of a tree, from this or another machine) as the index shown. */
  const readScanFile = (file: string, then: string | null = null) =>
    replace({ scanFile: file }, then, `Opening the scan file ${file} failed:`);

  /** Asks for a scan file and opens it, read-only, in place of the index shown. */
  async function openScanFile(): Promise<void> {
    const choose = deps.chooseScanFile;
    if (!choose) return;
    const chosen = await attempt(choose, {
      log: "Choosing a scan file failed:",
      title: "Could not choose a scan file",
    });
    if (chosen.ok && chosen.value !== null) await readScanFile(chosen.value);
  }

  /** The index again: the folder built anew, or the scan file read again (when it is known). */
  const rescan = () => {
    const { status, scanFile, folder } = state;
    const then = folder?.path ?? null;
    if (fromFile(status)) return scanFile ? readScanFile(scanFile, then) : Promise.resolve();
    return status?.root ? begin(status.root, then) : Promise.resolve();
  };

  function refreshStale(): Promise<void> {
    stale = false;
    return rescan();
  }

  /** Whatever the index holds may have changed (a rescan of everything). */
  function invalidate(): void {
    if (state.status?.root) stale = true;
  }

  /**
   * Paths removed elsewhere. Rows of them leave the folder shown at once; its sizes come right
   * with the next build, made now when `shown`, else when the screen is next opened.
   */
  function forget(paths: readonly string[], shown = false): void {
    const touched = touching(paths);
    if (touched.length === 0) return;
    const gone = (path: string) => touched.some((t) => isInside(path, t));
    const { rows, map } = state;
    const kept = rows.filter((r) => !gone(r.path));
    if (kept.length !== rows.length) {
      const children = map ? map.children.filter((c) => !gone(c.path)) : [];
      update({ rows: kept, map: map ? { ...map, children } : null });
    }
    changed(touched, shown);
  }

  /** The paths of `paths` inside the index, or holding it (none for a scan file's tree). */
  const touching = (paths: readonly string[]) => {
    const root = state.status?.root;
    if (!root || fromFile(state.status)) return [];
    return paths.filter((p) => isInside(p, root) || isInside(root, p));
  };

  /**
   * Folders whose contents changed by another screen's hand (not all of which it can name): the
   * index is built again, now when `shown`, else when the screen is next opened.
   */
  function changed(folders: readonly string[], shown = false): void {
    if (touching(folders).length === 0) return;
    stale = true;
    if (shown) void refreshStale();
  }

  async function chooseRoot(): Promise<void> {
    const chosen = await deps.chooseFolder();
    if (chosen !== null) await start(chosen);
  }

  const list = (path: string, offset: number, limit: number, depth: 1 | 2) =>
    call("list_explore_folder", { path, sizeMode: state.sizeMode, offset, limit, depth });

  /** Shows the folder at `path`: its first page of rows and its map, both from the index. */
  async function open(path: string): Promise<void> {
    const mine = ++navigation;
    update({ opening: path });
    try {
      const [folder, deep] = await Promise.all([
        list(path, 0, FIRST_CHILDREN, 1),
        list(path, 0, NESTED_CHILDREN, 2),
      ]);
      if (mine !== navigation) return;
      const nested = new Map(deep.children.map((child) => [child.path, child]));
      const children = folder.children.map((child) => nested.get(child.path) ?? child);
      const map = { ...folder, children };
      update({
        folder,
        rows: folder.children,
        map,
        error: null,
        loadingMore: false,
        opening: null,
      });
    } catch (error) {
      if (mine !== navigation) return;
      const text = errorText(error);
      update({ opening: null });
      if (text.startsWith(STILL_BUILDING)) {
        // A newer build is under way; its end opens the folder.
        build.waitForEnd();
        target = path;
        return;
      }
      logError(`Listing ${path} failed:`, error);
      update({ error: text });
    }
  }

  /** The next page of rows of the folder shown. */
  async function loadMore(): Promise<void> {
    const { folder, rows, loadingMore } = state;
    if (!folder || loadingMore || rows.length >= folder.total_children) return;
    const mine = navigation;
    update({ loadingMore: true });
    try {
      const page = await list(folder.path, rows.length, LIST_PAGE, 1);
      if (mine !== navigation) return;
      update({ rows: [...state.rows, ...page.children], loadingMore: false });
    } catch (error) {
      if (mine !== navigation) return;
      logError(`Listing more of ${folder.path} failed:`, error);
      update({ loadingMore: false, error: errorText(error) });
    }
  }

  /** The parent of the folder shown, when it is inside the index. */
  const up = () => {
    const crumbs = state.folder?.crumbs ?? [];
    const parent = crumbs[crumbs.length - 2];
    return parent ? open(parent.path) : Promise.resolve();
  };

  const applySizeMode = (sizeMode: SizeMode) => {
    if (sizeMode === state.sizeMode) return Promise.resolve();
    update({ sizeMode });
    const path = state.folder?.path;
    return path ? open(path) : Promise.resolve();
  };

  /** The user's choice of size mode: kept for the next run, and applied now. */
  const setSizeMode = (sizeMode: SizeMode) => {
    if (sizeMode === state.sizeMode) return Promise.resolve();
    deps.remember?.({ sizeMode });
    return applySizeMode(sizeMode);
  };

  /**
   * Another screen's way in: a folder inside the index being shown (or found built) is opened,
   * once its build is done; any other folder is explored on its own, as the root of a new index.
   */
  async function openAt(path: string): Promise<void> {
    activated = true;
    const first = state.status === null;
    const status = first ? await learn() : state.status;
    // A scan file's tree may name the same paths, but this folder is wanted as it is on disk.
    if (usable(status) && !fromFile(status) && isInside(path, status.root)) {
      if (stale) await begin(status.root, path);
      else if (first) adopt(status, path);
      else if (jobEnded(status) && !build.waiting()) await open(path);
      else target = path;
      return;
    }
    await begin(path);
  }

  async function trash(entry: ExploreEntry): Promise<void> {
    const title = `Could not move ${entry.name} to ${word("theTrash")}`;
    if (fromFile(state.status)) {
      deps.notify("failed", title, [FROM_FILE_REASON]);
      return;
    }
    if (isLossy(entry.path)) {
      deps.notify("failed", title, [LOSSY_NAME_REASON]);
      return;
    }
    const bytesShown = state.sizeMode === "disk" ? entry.disk_size : entry.size;
    if (!(await deps.confirm(trashRequest([{ name: entry.name, bytes: bytesShown }])))) return;
    const sent = await attempt(() => call("trash_explore_item", { path: entry.path }), {
      log: `Trashing ${entry.path} failed:`,
      title,
    });
    if (!sent.ok) return;
    const result = asTrashResult(sent.value);
    const settled = settle([entry.path], sent.value);
    if (!result || !settled.answered) {
      deps.notify("failed", title, [NO_RESULT]);
    } else {
      update({ rootSize: result.size, rootDiskSize: result.disk_size });
      // A move is not a freeing: the bytes stay on the disk, in the trash.
      const moved = settled.gone.size > 0 ? bytes(result.moved_to_trash_disk) : 0;
      if (settled.unlisted.length > 0)
        await deps.removed({ freed: 0, moved, paths: settled.unlisted });
      if (settled.problems.length > 0) deps.notify("failed", title, settled.problems);
    }
    // The index is the truth about what went: the folder is read again either way.
    const path = state.folder?.path;
    if (path) await open(path);
  }

  return {
    getState: (): ExploreData => state,
    subscribe: (listener: () => void) => {
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
      };
    },
    activate,
    useSettings,
    start,
    stop: build.stop,
    rescan,
    chooseRoot,
    openScanFile,
    open,
    loadMore,
    up,
    setSizeMode,
    openAt,
    trash,
    invalidate,
    forget,
    changed,
  };
}

export type ExploreState = ReturnType<typeof createExploreState>;

export function useExploreData(store: ExploreState): ExploreData {
  return useSyncExternalStore(store.subscribe, store.getState);
}
