// The cleaning actions of the state holder: Smart Clean's run, the Overview's quick actions, a
// large file's move to the trash and an application's cache. Each asks first, naming what will
// go; a removal for good runs only the plan the user was shown. What went is counted as the
// answer says (freed, or moved to the trash) and leaves every list.

import type { AppData } from "./appState";
import {
  plainRequest,
  wayButton,
  type Confirm,
  type ConfirmRequest,
  type RemovalStep,
} from "./confirmation";
import { parentFolder, plural } from "./format";
import { baseName, bytes, isLossy, LOSSY_NAME_REASON, settle, type Settled } from "./outcome";
import {
  buildRecommendations,
  fileBytes,
  isAdvice,
  sizeModeOf,
  type Recommendation,
} from "./recommendations";
import type { AppInfo, CallCommand, CleanPlan, DriveInfo, FileInfo, SizeMode } from "./records";
import { word } from "./words";

/** What an action took off the disk for good, and what it moved to the trash. */
export interface Amounts {
  freed: number;
  moved: number;
}

/** What a Smart Clean run did, for its summary on the screen. */
export interface RunSummary extends Amounts {
  /** Which run: a later run's summary replaces an earlier one's. */
  id: number;
  /** Items that went, by either way. */
  items: number;
  /** Steps that could not do all they were asked. */
  problems: number;
}

export interface CleaningContext {
  call: CallCommand;
  confirm: Confirm;
  notify: (tone: "failed" | "partial", title: string, details: string[]) => void;
  logError: (...details: unknown[]) => void;
  state: () => AppData;
  update: (change: Partial<AppData> | ((current: AppData) => Partial<AppData>)) => void;
  /** Adds to the running totals of the sidebar. */
  count: (amounts: Amounts) => void;
  /**
   * Takes paths that went off every list of findings; `changedFolders` lost entries it cannot
   * all name (a plan lists only its largest).
   */
  forget: (paths: readonly string[], changedFolders?: readonly string[]) => void;
  refresh: (driveAtStart: DriveInfo | null) => Promise<void>;
}

const NO_RESULT = "No result came back, so nothing was counted and nothing was unlisted.";

/** The error text a rejected command carries (the host rejects with an Error of that text). */
export function errorText(error: unknown): string {
  if (error instanceof Error) return error.message;
  return typeof error === "string" ? error : String(error);
}

type PlanKind = "temp" | "trash";

const planCommand = {
  temp: { preview: "preview_clean_temp", run: "clean_temp_files", action: "clean_temp" },
  trash: { preview: "preview_empty_trash", run: "empty_recycle_bin", action: "empty_trash" },
} as const;

const planLabel = (kind: PlanKind) => (kind === "temp" ? "Temporary files" : word("trash"));

/** The answer as a plan of the action asked for, or null when it is not one. */
function asPlan(answer: unknown, kind: PlanKind): CleanPlan | null {
  if (typeof answer !== "object" || answer === null) return null;
  const plan = answer as Partial<CleanPlan>;
  const ok =
    typeof plan.plan_id === "number" &&
    plan.plan_id > 0 &&
    plan.action === planCommand[kind].action &&
    typeof plan.count === "number" &&
    Array.isArray(plan.items);
  return ok ? (answer as CleanPlan) : null;
}

/** A plan as a step of the question: its count, its bytes, its largest names first. */
function planStep(plan: CleanPlan, kind: PlanKind, mode: SizeMode): RemovalStep {
  return {
    label: planLabel(kind),
    way: "permanent",
    count: plan.count,
    bytes: mode === "disk" ? bytes(plan.disk_size) : bytes(plan.size),
    names: plan.items.map((item) => item.name),
    more: Math.max(0, plan.more),
  };
}

/** A folder's contents for the lists, as a path every entry inside it starts with. */
const contentsOf = (folder: string): string => {
  const sep = folder.includes("\\") ? "\\" : "/";
  return /[/\\]$/.test(folder) ? folder : `${folder}${sep}`;
};

/** How one step of a run went. */
interface StepOutcome extends Amounts {
  problems: string[];
  /** Paths that went, to leave every list. */
  gone: string[];
  /** Folders that lost entries, named or not. */
  changed?: string[];
  items: number;
}

const failedStep = (problem: string): StepOutcome => ({
  freed: 0,
  moved: 0,
  problems: [problem],
  gone: [],
  items: 0,
});

/** A step ready to run: what the question shows of it, and how it runs once confirmed. */
interface PlannedStep {
  step: RemovalStep;
  run: () => Promise<StepOutcome>;
}

export function createCleaning(ctx: CleaningContext) {
  const { call, logError, notify } = ctx;
  const mode = () => sizeModeOf(ctx.state().settings);

  /** What went by the answer `settled` of a command sent `paths`. */
  const outcomeOf = (settled: Settled, what: string): StepOutcome => ({
    freed: settled.freed,
    moved: settled.moved,
    problems: settled.answered ? settled.errors : [`${what}: ${NO_RESULT}`],
    gone: [...settled.gone],
    items: settled.gone.size,
  });

  /** Reads what a permanent removal would take now. */
  async function takePlan(kind: PlanKind): Promise<CleanPlan> {
    const plan = asPlan(await call(planCommand[kind].preview), kind);
    if (!plan) throw new Error("No plan came back");
    return plan;
  }

  /** Runs the plan the user saw; only its entries can go. */
  async function runPlan(kind: PlanKind, plan: CleanPlan): Promise<StepOutcome> {
    const answer: unknown = await call(planCommand[kind].run, { planId: plan.plan_id });
    const paths = plan.items.map((item) => item.path);
    const settled = settle(paths, answer, true);
    const outcome = outcomeOf(settled, planLabel(kind));
    // A plan lists its largest entries only; the count is the answer's.
    const counted = typeof answer === "object" && answer !== null;
    if (counted)
      outcome.items = Math.max(0, (answer as { deleted_count?: number }).deleted_count ?? 0);
    if (outcome.items > 0) outcome.changed = [...new Set(paths.map(parentFolder))];
    return outcome;
  }

  /** The old downloads a run moves: every one listed, each path once, none with a lossy name. */
  function downloadsStep(files: readonly FileInfo[]): PlannedStep | string | null {
    const unique = [...new Map(files.map((f) => [f.path, f])).values()];
    const sendable = unique.filter((f) => !isLossy(f.path));
    const skipped = unique.length - sendable.length;
    const note =
      skipped > 0
        ? `${plural(skipped, "old download")} skipped: not valid UTF-8, so Cindral cannot act on ${skipped === 1 ? "it" : "them"} safely`
        : null;
    if (sendable.length === 0) return note;
    const m = mode();
    const step: RemovalStep = {
      label: "Old Downloads",
      way: "trash",
      count: sendable.length,
      bytes: sendable.reduce((total, f) => total + fileBytes(f, m), 0),
      names: sendable.map((f) => f.name),
      more: 0,
    };
    const run = async (): Promise<StepOutcome> => {
      const items = sendable.map((f) => ({ path: f.path, size: f.size, move_to_trash: true }));
      const settled = settle(
        items.map((i) => i.path),
        await call("delete_items", { items }),
      );
      const outcome = outcomeOf(settled, "Old downloads");
      if (note !== null) outcome.problems.unshift(note);
      return outcome;
    };
    return { step, run };
  }

  /** A permanent step: its plan is read now, before any step of the run has moved anything. */
  async function planned(kind: PlanKind): Promise<PlannedStep | string | null> {
    const plan = await takePlan(kind);
    if (plan.count === 0) return null;
    return { step: planStep(plan, kind, mode()), run: () => runPlan(kind, plan) };
  }

  /**
   * Prepares the steps of the selected recommendations, in the order they were selected. Every
   * plan is taken before anything runs, so emptying the trash never takes what this run moves
   * there; a step with nothing to remove is left out.
   */
  async function prepare(chosen: readonly Recommendation[]) {
    const steps: PlannedStep[] = [];
    const problems: string[] = [];
    for (const rec of chosen) {
      let made: PlannedStep | string | null = null;
      try {
        if (rec.action === "cleanTemp") made = await planned("temp");
        else if (rec.action === "emptyBin") made = await planned("trash");
        else if (rec.action === "delDownloads") made = downloadsStep(ctx.state().oldDownloads);
      } catch (error) {
        logError(`Preparing "${rec.id}" failed:`, error);
        made = `${rec.title}: ${errorText(error)}`;
      }
      if (typeof made === "string") problems.push(made);
      else if (made) steps.push({ ...made, step: { ...made.step, label: rec.title } });
    }
    return { steps, problems };
  }

  const runQuestion = (steps: readonly PlannedStep[]): ConfirmRequest => ({
    title: `Clean ${plural(steps.length, "step")}?`,
    detail: "Each step runs in this order and removes only what is listed here.",
    steps: steps.map((s) => s.step),
    confirmLabel: "Clean",
  });

  let runs = 0;

  // A plan is replaced by the next preview of its kind, so a second click while one is asked or
  // running would spend the first plan: it waits for the first to end instead.
  const busy = new Set<string>();
  const alone = (key: string, task: () => Promise<void>) => async (): Promise<void> => {
    if (busy.has(key)) return;
    busy.add(key);
    try {
      await task();
    } finally {
      busy.delete(key);
    }
  };

  /** Smart Clean: asks with every step, then runs them one after another. */
  async function executeClean(): Promise<void> {
    const state = ctx.state();
    const driveAtStart = state.selectedDrive;
    const recommendations = buildRecommendations({ ...state, sizeMode: mode() });
    const chosen = [...state.selected]
      .map((id) => recommendations.find((r) => r.id === id))
      .filter((r): r is Recommendation => r !== undefined && !isAdvice(r));
    // Advice only points at a screen to review: there is nothing to run.
    if (chosen.length === 0) return;
    const { steps, problems } = await prepare(chosen);
    if (steps.length === 0) {
      if (problems.length > 0) notify("failed", "Smart Clean could not start", problems);
      else
        notify("partial", "Nothing to clean", ["What was selected holds nothing to remove now."]);
      await ctx.refresh(driveAtStart);
      return;
    }
    if (!(await ctx.confirm(runQuestion(steps)))) return;
    const id = ++runs;
    const total: RunSummary = { id, freed: 0, moved: 0, items: 0, problems: 0 };
    for (const planned of steps) {
      let outcome: StepOutcome;
      try {
        outcome = await planned.run();
      } catch (error) {
        logError(`Cleaning "${planned.step.label}" failed:`, error);
        outcome = failedStep(`${planned.step.label}: ${errorText(error)}`);
      }
      total.freed += outcome.freed;
      total.moved += outcome.moved;
      total.items += outcome.items;
      if (outcome.problems.length > 0) total.problems++;
      problems.push(...outcome.problems);
      ctx.forget(outcome.gone, outcome.changed);
    }
    ctx.count(total);
    ctx.update({ selected: new Set(), lastRun: total });
    if (problems.length > 0) {
      const tone = total.items > 0 ? "partial" : "failed";
      notify(tone, "Smart Clean did not clean everything", problems);
    }
    await ctx.refresh(driveAtStart);
  }

  /**
   * A quick action's removal for good: the plan, the question naming it, and the run of that
   * plan only.
   */
  async function quickPlan(kind: PlanKind, texts: QuickTexts): Promise<void> {
    const driveAtStart = ctx.state().selectedDrive;
    let plan: CleanPlan;
    try {
      plan = await takePlan(kind);
    } catch (error) {
      logError(`${texts.failed}:`, error);
      notify("failed", texts.failed, [errorText(error)]);
      return;
    }
    if (plan.count === 0) {
      notify("partial", texts.nothing, [texts.nothingWhy]);
      await ctx.refresh(driveAtStart);
      return;
    }
    const step = planStep(plan, kind, mode());
    const request: ConfirmRequest = {
      title: texts.question(step),
      steps: [{ ...step, label: "" }],
      confirmLabel: wayButton("permanent"),
    };
    if (!(await ctx.confirm(request))) return;
    let outcome: StepOutcome;
    try {
      outcome = await runPlan(kind, plan);
    } catch (error) {
      logError(`${texts.failed}:`, error);
      notify("failed", texts.failed, [errorText(error)]);
      return;
    }
    ctx.count(outcome);
    ctx.forget(outcome.gone, outcome.changed);
    if (outcome.problems.length > 0) {
      const went = outcome.items > 0;
      notify(went ? "partial" : "failed", went ? texts.partly : texts.none, outcome.problems);
    }
    await ctx.refresh(driveAtStart);
  }

  interface QuickTexts {
    question: (step: RemovalStep) => string;
    failed: string;
    partly: string;
    none: string;
    nothing: string;
    nothingWhy: string;
  }

  const quickCleanTemp = alone("temp", () =>
    quickPlan("temp", {
      question: (step) => `Delete ${plural(step.count, "temporary item")} permanently?`,
      failed: "Cleaning temporary files failed",
      partly: "Some temporary files could not be removed",
      none: "No temporary files could be removed",
      nothing: "No temporary files to remove",
      nothingWhy: "What is left is in use, too recent, or kept by the system.",
    }),
  );

  const quickEmptyBin = alone("trash", () =>
    quickPlan("trash", {
      question: (step) =>
        `Delete ${plural(step.count, "item")} in ${word("theTrash")} permanently?`,
      failed: `Emptying ${word("theTrash")} failed`,
      partly: `${word("theTrashTitle")} was not emptied completely`,
      none: `${word("theTrashTitle")} was not emptied`,
      nothing: `${word("theTrashTitle")} is already empty`,
      nothingWhy: `There is nothing in ${word("theTrash")} to delete.`,
    }),
  );

  /** Moves one large file to the trash, after a question naming it. */
  async function deleteOne(path: string, size: number): Promise<void> {
    const driveAtStart = ctx.state().selectedDrive;
    const listed = ctx.state().largeFiles.find((f) => f.path === path);
    const name = listed?.name ?? baseName(path);
    const title = `Could not move ${name} to ${word("theTrash")}`;
    if (isLossy(path)) {
      notify("failed", title, [LOSSY_NAME_REASON]);
      return;
    }
    const request: ConfirmRequest = {
      title: `Move “${name}” to ${word("theTrash")}?`,
      detail: path,
      steps: [
        {
          label: "",
          way: "trash",
          count: 1,
          bytes: listed ? fileBytes(listed, mode()) : size,
          names: [],
          more: 0,
        },
      ],
      confirmLabel: wayButton("trash"),
    };
    if (!(await ctx.confirm(request))) return;
    let answer: unknown;
    try {
      answer = await call("delete_items", { items: [{ path, size, move_to_trash: true }] });
    } catch (error) {
      logError(`Deleting ${path} failed:`, error);
      notify("failed", title, [errorText(error)]);
      return;
    }
    const result = settle([path], answer);
    ctx.count(result);
    if (result.gone.has(path)) ctx.forget([path]);
    else notify("failed", title, result.answered ? result.errors : [NO_RESULT]);
    await ctx.refresh(driveAtStart);
  }

  /** Empties an application's cache folders for good, after a question naming them. */
  async function cleanAppCache(app: AppInfo): Promise<void> {
    const listed = app.cache_paths ?? [];
    // A folder whose name was decoded lossily is never sent: it may not be the folder shown.
    const paths = listed.filter((p) => !isLossy(p));
    const size = app.cache_size ?? 0;
    if (paths.length === 0 || size <= 0) return;
    const request: ConfirmRequest = {
      title: `Clear the cache of “${app.name}”?`,
      detail: "The folders are emptied and kept. The app rebuilds its cache the next time it runs.",
      steps: [
        { label: "", way: "permanent", count: paths.length, bytes: size, names: paths, more: 0 },
      ],
      confirmLabel: wayButton("permanent"),
    };
    if (!(await ctx.confirm(request))) return;
    let answer: unknown;
    try {
      answer = await call("clean_app_cache", { paths });
    } catch (error) {
      logError(`Clearing the cache of ${app.name} failed:`, error);
      notify("failed", `Clearing the cache of "${app.name}" failed`, [errorText(error)]);
      return;
    }
    const result = settle(paths, answer, true);
    ctx.count(result);
    const kept = [...result.stayed, ...listed.filter((p) => isLossy(p))];
    const left = kept.length === 0 ? 0 : Math.max(0, size - result.freed);
    ctx.update((s) => ({
      installedApps: s.installedApps.map((a) =>
        a.name === app.name ? { ...a, cache_size: left, cache_paths: kept } : a,
      ),
    }));
    // The folders stay; what was inside them went.
    if (result.gone.size > 0) ctx.forget([...result.gone].map(contentsOf));
    if (result.stayed.length > 0) {
      const title = `Part of the cache of "${app.name}" could not be cleared`;
      notify(
        result.gone.size > 0 ? "partial" : "failed",
        title,
        result.answered ? result.errors : [NO_RESULT],
      );
    }
  }

  return {
    // Smart Clean's run previews both kinds, so it runs alone of each.
    executeClean: alone("temp", alone("trash", executeClean)),
    quickCleanTemp,
    quickEmptyBin,
    deleteOne,
    cleanAppCache,
  };
}

/** The question before an uninstaller is launched: it removes nothing by itself. */
export const uninstallRequest = (app: AppInfo): ConfirmRequest =>
  plainRequest(
    `Launch the uninstaller for “${app.name}”?`,
    `${word("uninstallPrompt")} Cindral will refresh once it finishes.`,
    "Launch uninstaller",
  );
