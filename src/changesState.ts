// The Changes view of Explore: the root's snapshots on a timeline, the two points compared (picked
// one after the other), and the folder drilled into, with the backend's changes between them.

import { useSyncExternalStore } from "react";
import { errorText, type LogError } from "./attempt";
import { isInside } from "./exploreState";
import { parentFolder } from "./format";
import { defaultPair, depthBelow, timelinePoints } from "./history";
import type { CallCommand, ChangePoint, ChangesResult, SnapshotRecord } from "./records";

export interface ChangesData {
  /** The Explore screen shows this view in place of the folders. */
  shown: boolean;
  /** The root whose snapshots are listed; null before the first look. */
  root: string | null;
  /** Newest first, as the backend lists them. */
  snapshots: SnapshotRecord[];
  /** Whether the index shown (a whole build, or a scan file) can be compared, as "now". */
  now: boolean;
  from: ChangePoint | null;
  to: ChangePoint | null;
  /** The first of two points being picked; the pair changes when the second is. */
  pending: ChangePoint | null;
  /** The folder whose subfolders are shown: the root, or one drilled into. */
  folder: string | null;
  result: ChangesResult | null;
  loading: boolean;
  /** Why the snapshots or the changes could not be read, in the backend's words. */
  error: string | null;
}

export interface ChangesDeps {
  call: CallCommand;
  logError: LogError;
  /** The clock, for the pair a comparison starts with. */
  now?: () => number;
}

export const initialChangesData = (): ChangesData => ({
  shown: false,
  root: null,
  snapshots: [],
  now: false,
  from: null,
  to: null,
  pending: null,
  folder: null,
  result: null,
  loading: false,
  error: null,
});

export function createChangesState(deps: ChangesDeps) {
  const { call, logError } = deps;
  const clock = deps.now ?? Date.now;
  let state = initialChangesData();
  const listeners = new Set<() => void>();
  const update = (change: Partial<ChangesData>) => {
    state = { ...state, ...change };
    for (const listener of listeners) listener();
  };
  // Only the latest request may land; an older answer arriving later is dropped.
  let request = 0;
  // A folder asked for before its root's history was read (a link from the Overview).
  let wanted: string | null = null;

  /** Reads the changes of `folder` between the pair picked. */
  async function compare(folder: string): Promise<void> {
    const { root, from, to } = state;
    if (root === null || from === null || to === null) return;
    const mine = ++request;
    update({ loading: true, error: null });
    const depth = Math.max(0, depthBelow(folder, root)) + 1;
    const args = { root, from, to, depth, ...(folder === root ? {} : { folder }) };
    try {
      const result = await call("get_changes", args);
      if (mine !== request) return;
      update({ result, folder, loading: false });
    } catch (error) {
      if (mine !== request) return;
      logError(`Reading the changes of ${folder} failed:`, error);
      update({ loading: false, error: errorText(error) });
    }
  }

  /**
   * Looks at `root`'s history: its snapshots, and the changes at its top between the default pair.
   * `now` says whether the index shown can be the newer end. Nothing is read again while the
   * root and `now` stay as they were, unless `again`.
   */
  async function load(root: string, now: boolean, again = false): Promise<void> {
    if (!again && root === state.root && now === state.now && state.error === null) return;
    const mine = ++request;
    update({ ...initialChangesData(), shown: state.shown, root, now, loading: true });
    try {
      const { snapshots } = await call("list_snapshots", { root });
      if (mine !== request) return;
      const pair = defaultPair(snapshots, now, clock());
      update({ snapshots, loading: false, from: pair?.from ?? null, to: pair?.to ?? null });
      const start = wanted !== null && isInside(wanted, root) ? wanted : root;
      wanted = null;
      if (pair) await compare(start);
    } catch (error) {
      if (mine !== request) return;
      logError(`Listing the snapshots of ${root} failed:`, error);
      update({ loading: false, error: errorText(error) });
    }
  }

  /** Where a point lies on the timeline (oldest first, "now" last). */
  const order = (point: ChangePoint) =>
    timelinePoints(state.snapshots, state.now).findIndex((p) => p.point === point);

  /**
   * A click on a point: the first picks one end, the second the other (whichever is older is
   * "from"), and the folder shown is compared between them. The same point twice cancels.
   */
  function pick(point: ChangePoint): Promise<void> {
    const { pending } = state;
    if (pending === null) {
      update({ pending: point });
      return Promise.resolve();
    }
    if (pending === point) {
      update({ pending: null });
      return Promise.resolve();
    }
    const [from, to] = order(pending) < order(point) ? [pending, point] : [point, pending];
    update({ pending: null, from, to });
    return compare(state.folder ?? state.root ?? "");
  }

  /** Drills into `folder` (a subfolder listed), or back up to one of the crumbs. */
  function open(folder: string): Promise<void> {
    const { root } = state;
    if (root === null || !isInside(folder, root)) return Promise.resolve();
    return compare(folder);
  }

  /** The folder above the one shown, while inside the root. */
  function up(): Promise<void> {
    const { root, folder } = state;
    if (root === null || folder === null || folder === root) return Promise.resolve();
    const parent = parentFolder(folder);
    return open(depthBelow(parent, root) > 0 ? parent : root);
  }

  return {
    getState: (): ChangesData => state,
    subscribe: (listener: () => void) => {
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
      };
    },
    /** Shows the Changes view (true) or the folders (false) on the Explore screen. */
    show: (shown: boolean) => {
      if (shown !== state.shown) update({ shown });
    },
    /** Shows the Changes view at `folder`: now when its root's history is read, else once it is. */
    showAt: (folder: string): Promise<void> => {
      if (!state.shown) update({ shown: true });
      const { root, from, to } = state;
      if (root !== null && from !== null && to !== null && isInside(folder, root))
        return compare(folder);
      wanted = folder;
      return Promise.resolve();
    },
    load,
    pick,
    open,
    up,
    /** The history was emptied, or the index changed: read again when next looked at. */
    reset: () => {
      request++;
      update({ ...initialChangesData(), shown: state.shown });
    },
  };
}

export type ChangesState = ReturnType<typeof createChangesState>;

export function useChangesData(store: ChangesState): ChangesData {
  return useSyncExternalStore(store.subscribe, store.getState);
}
