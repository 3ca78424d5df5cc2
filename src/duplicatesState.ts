// The Duplicates screen's state: the verification job's progress (pushed by the host), the
// groups it verified, which copies are picked, and the move of the picked copies to the trash.

import { useSyncExternalStore } from "react";
import { attempter, errorText, type LogError, type Notify } from "./attempt";
import {
  selectAllBut,
  selectedCopies,
  takesWholeGroup,
  toggleCopy,
  type SelectionRule,
} from "./duplicateSelection";
import { formatCount, plural } from "./format";
import { isInside, type Removal } from "./exploreState";
import { trashRequest, type Confirm, type ConfirmRequest } from "./confirmation";
import { createJobClient, jobEnded } from "./jobClient";
import { isLossy, LOSSY_NAME_REASON, settle } from "./outcome";
import type {
  CallCommand,
  DuplicatesStatus,
  VerifiedCopy,
  VerifiedDuplicates,
  VerifiedGroup,
} from "./records";
import { word } from "./words";

/** The smallest file verified when the user picks nothing else: 1 MiB. */
export const DEFAULT_MIN_SIZE = 1024 * 1024;
const NO_RESULT = "No result came back, so nothing was counted.";

export interface DuplicatesData {
  /** The job's last known status; null until first asked. */
  status: DuplicatesStatus | null;
  /** The verified groups, once a job has ended; null before. */
  result: VerifiedDuplicates | null;
  selected: ReadonlySet<string>;
  /** The copy a click could not select because it is the last one of its group. */
  refused: string | null;
  trashing: boolean;
  /** Whether copies were moved to the trash since the job ran. */
  moved: boolean;
  /** Why the job or its result could not be had, in the backend's words. */
  error: string | null;
}

export interface DuplicatesDeps {
  call: CallCommand;
  confirm: Confirm;
  notify: Notify;
  logError: LogError;
  /** Subscribes to the host's pushed statuses of the duplicates job; answers the unsubscribe. */
  onProgress: (listener: (status: DuplicatesStatus) => void) => () => void;
  schedule: (task: () => void, ms: number) => void;
  /** Told what a move to the trash took (bytes and paths), to count and unlist it. */
  removed: (removal: Removal) => void | Promise<void>;
}

export const initialDuplicatesData = (): DuplicatesData => ({
  status: null,
  result: null,
  selected: new Set(),
  refused: null,
  trashing: false,
  moved: false,
  error: null,
});

/** The one question asked before a move: the copies by their paths, and their bytes. */
export function trashQuestion(copies: readonly VerifiedCopy[]): ConfirmRequest {
  const files = copies.map((c) => ({ name: c.path, bytes: c.disk_size ?? c.size }));
  return {
    ...trashRequest(files),
    title: `Move ${plural(copies.length, "duplicate copy", "duplicate copies")} to ${word("theTrash")}?`,
    detail: "At least one copy of every group stays where it is.",
  };
}

/**
 * `result` without the copies at or inside `gone`; a group left with one copy is no longer a
 * group of duplicates.
 */
export function withoutCopies(
  result: VerifiedDuplicates,
  gone: readonly string[],
): VerifiedDuplicates {
  if (gone.length === 0) return result;
  const went = (path: string) => gone.some((g) => isInside(path, g));
  let changed = false;
  const groups: VerifiedGroup[] = [];
  for (const group of result.groups) {
    const files = group.files.filter((f) => !went(f.path));
    if (files.length === group.files.length) {
      groups.push(group);
      continue;
    }
    changed = true;
    if (files.length < 2) continue;
    const count = files.length;
    groups.push({ ...group, files, count, wasted_space: group.size * (count - 1) });
  }
  return changed ? { ...result, groups } : result;
}

export function createDuplicatesState(deps: DuplicatesDeps) {
  const { call, logError } = deps;
  let state = initialDuplicatesData();
  const listeners = new Set<() => void>();
  const update = (change: Partial<DuplicatesData>) => {
    state = { ...state, ...change };
    for (const listener of listeners) listener();
  };

  // Only the latest read of the groups may land.
  let reads = 0;
  // Paths removed since the job ran, by any screen: never listed again, whatever a read says.
  let gone: string[] = [];
  const attempt = attempter(logError, deps.notify);

  const job = createJobClient({
    commands: {
      start: (args: { rootPath: string; minSize: number }) => call("start_duplicates", args),
      stop: () => call("stop_duplicates"),
      status: () => call("get_duplicates_status"),
    },
    words: {
      job: "the duplicates verification",
      failed: "The verification failed",
      cannotStop: "Could not stop the verification",
    },
    onProgress: deps.onProgress,
    schedule: deps.schedule,
    logError,
    notify: deps.notify,
    show: update,
    ended: () => void load(),
  });

  /** Keeps only copies still listed in the selection, and never a whole group. */
  function pruned(result: VerifiedDuplicates): Set<string> {
    const listed = new Set(result.groups.flatMap((g) => g.files.map((f) => f.path)));
    const selected = new Set([...state.selected].filter((p) => listed.has(p)));
    // A group that lost copies elsewhere may now be wholly selected: then none of it is.
    for (const group of result.groups) {
      if (group.files.every((f) => selected.has(f.path)))
        for (const f of group.files) selected.delete(f.path);
    }
    return selected;
  }

  /** Reads the verified groups; the selection keeps only copies still listed. */
  async function load(): Promise<void> {
    const mine = ++reads;
    try {
      const result = withoutCopies(await call("list_verified_duplicates"), gone);
      if (mine !== reads) return;
      update({ result, selected: pruned(result), error: null });
    } catch (error) {
      if (mine !== reads) return;
      logError("Reading the verified duplicates failed:", error);
      update({ error: errorText(error) });
    }
  }

  let activated = false;
  /** The first visit: picks up a job running or ended before the page looked. */
  async function activate(): Promise<void> {
    if (activated) return;
    activated = true;
    const status = await job.read();
    // A start may have overtaken this read.
    if (status === null || state.status !== null) return;
    if (status.state === "running" || jobEnded(status)) job.adopt(status);
    else job.apply(status);
  }

  /** Verifies the files of at least `minSize` bytes under `root`, replacing any earlier result. */
  function start(root: string, minSize: number): Promise<void> {
    activated = true;
    reads++;
    gone = [];
    update({ result: null, selected: new Set(), refused: null, moved: false, error: null });
    return job.start({ rootPath: root, minSize }, `Verifying duplicates under ${root} failed:`);
  }

  const groups = (): VerifiedGroup[] => state.result?.groups ?? [];

  const selectBy = (rule: SelectionRule) => {
    update({ selected: selectAllBut(groups(), rule), refused: null });
  };
  const clearSelection = () => {
    update({ selected: new Set(), refused: null });
  };
  /** Picks or unpicks one copy; the last copy of a group left is refused, with a hint. */
  const toggle = (group: VerifiedGroup, path: string) => {
    const next = toggleCopy(state.selected, group, path);
    if (next) update({ selected: next, refused: null });
    else update({ refused: path });
  };

  async function trashSelected(): Promise<void> {
    const all = groups();
    const { paths } = selectedCopies(all, state.selected);
    if (paths.length === 0 || state.trashing) return;
    const title = `Some duplicate copies could not be moved to ${word("theTrash")}`;
    if (takesWholeGroup(all, state.selected)) {
      deps.notify("failed", title, ["Every copy of a group is selected; keep at least one."]);
      return;
    }
    const lossy = paths.filter((p) => isLossy(p));
    const sendable = paths.filter((p) => !isLossy(p));
    if (sendable.length === 0) {
      deps.notify(
        "failed",
        title,
        lossy.map((p) => `${p}: ${LOSSY_NAME_REASON}`),
      );
      return;
    }
    const picked = new Set(paths);
    const copies = all.flatMap((g) => g.files).filter((f) => picked.has(f.path));
    if (!(await deps.confirm(trashQuestion(copies)))) return;
    update({ trashing: true });
    try {
      await send(sendable, lossy);
    } finally {
      update({ trashing: false });
    }
    // The backend's result is the truth about what is left: the groups are read again.
    await load();
  }

  async function send(paths: string[], lossy: string[]): Promise<void> {
    const skipped = lossy.map((p) => `${p}: ${LOSSY_NAME_REASON}`);
    const none = `No duplicate copy was moved to ${word("theTrash")}`;
    const sent = await attempt(() => call("trash_verified_duplicates", { paths }), {
      log: "Moving duplicate copies to the trash failed:",
    });
    if (!sent.ok) {
      deps.notify("failed", none, [sent.error, ...skipped]);
      return;
    }
    // Only what the answer says went is counted; copies no longer there leave the groups too.
    const settled = settle(paths, sent.value);
    if (!settled.answered) {
      deps.notify("failed", none, [NO_RESULT, ...skipped]);
      return;
    }
    const went = settled.gone.size;
    if (went > 0) update({ moved: true });
    if (settled.unlisted.length > 0) {
      forget(settled.unlisted);
      await deps.removed({ freed: settled.freed, moved: settled.moved, paths: settled.unlisted });
    }
    const problems = [...settled.problems, ...skipped];
    if (problems.length > 0) {
      const asked = plural(paths.length + lossy.length, "duplicate copy", "duplicate copies");
      deps.notify(
        went > 0 ? "partial" : "failed",
        `${formatCount(went)} of ${asked} moved to ${word("theTrash")}`,
        problems,
      );
    }
  }

  /** Paths removed (by any screen): their copies leave the groups shown and every later read. */
  function forget(paths: readonly string[]): void {
    if (paths.length === 0) return;
    gone = [...gone, ...paths];
    if (!state.result) return;
    const result = withoutCopies(state.result, paths);
    if (result !== state.result) update({ result, selected: pruned(result) });
  }

  /** Reads the groups again, when a job has given some (a rescan of everything). */
  const reload = (): Promise<void> => (state.result ? load() : Promise.resolve());

  return {
    getState: (): DuplicatesData => state,
    subscribe: (listener: () => void) => {
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
      };
    },
    activate,
    start,
    stop: job.stop,
    load,
    selectBy,
    clearSelection,
    toggle,
    trashSelected,
    forget,
    reload,
    /** Whether a job is running now, as far as the page knows. */
    running: () => state.status?.state === "running" || job.starting(),
  };
}

export type DuplicatesState = ReturnType<typeof createDuplicatesState>;

export function useDuplicatesData(store: DuplicatesState): DuplicatesData {
  return useSyncExternalStore(store.subscribe, store.getState);
}
