// What the history of scans gives the screens outside Explore: the home's growth for the
// Overview, each drive's trend for its card, the store's notice (told once), and "Forget
// history" in Settings.

import type { Core } from "./appState";
import { plainRequest } from "./confirmation";
import type { DriveInfo } from "./records";

/** What the history's screens are told besides the state. */
export interface HistoryHooks {
  /** The history was emptied: views built on it read it again. */
  forgotten: () => void;
}

/** How "Forget history" went: done, declined at the question, or the backend's reason. */
export type ForgetOutcome = { state: "forgotten" | "kept" } | { state: "failed"; error: string };

export const forgetRequest = () =>
  plainRequest(
    "Forget the history of scans?",
    "Every recorded scan and drive reading is removed, so what grew since then can no longer be shown. No file is touched.",
    "Forget history",
  );

export function createHistory(core: Core, hooks: HistoryHooks) {
  const { call, update, attempt } = core;

  // The store tells its notice once; the page says it once even if it is read again.
  const noticed = new Set<string>();
  /** Asks whether the history store has something to say (a file set aside, a failed record). */
  async function checkNotice(): Promise<void> {
    const got = await attempt(() => call("get_history_notice"), {
      log: "Reading the history notice failed:",
    });
    const notice = got.ok ? got.value.notice : "";
    if (notice === "" || noticed.has(notice)) return;
    noticed.add(notice);
    core.notify("partial", "History of scans", [notice]);
  }

  /** The home's growth line. A failure only hides it: nothing the user asked for is missing. */
  async function readGrowth(): Promise<void> {
    const got = await attempt(() => call("get_growth_summary"), {
      log: "Reading the growth summary failed:",
    });
    update({ growth: got.ok ? got.value : null });
  }

  /** Each drive's trend, for "Full in about N days". */
  async function readTrends(drives: readonly DriveInfo[]): Promise<void> {
    const read = await Promise.all(
      drives.map(async (d) => {
        const got = await attempt(() => call("get_drive_trend", { drive: d.letter }), {
          log: `Reading the trend of ${d.letter} failed:`,
        });
        return got.ok ? ([d.letter, got.value] as const) : null;
      }),
    );
    update({ driveTrends: Object.fromEntries(read.filter((r) => r !== null)) });
  }

  /** Everything the history gives the Overview, once the scan read the drives. */
  const readHistory = async (): Promise<void> => {
    await Promise.all([readGrowth(), readTrends(core.state().drives), checkNotice()]);
  };

  /** Empties the history after asking; the Overview's line and trends go with it. */
  async function forgetHistory(): Promise<ForgetOutcome> {
    if (!(await core.confirm(forgetRequest()))) return { state: "kept" };
    const done = await attempt(() => call("forget_history"), {
      log: "Forgetting the history failed:",
    });
    if (!done.ok) return { state: "failed", error: done.error };
    update({ growth: null, driveTrends: {} });
    hooks.forgotten();
    return { state: "forgotten" };
  }

  return { readHistory, checkNotice, forgetHistory };
}
