// The cleaning actions of the state holder: Smart Clean's run, the Overview's quick actions, a
// large file's move to the trash and an application's cache. Each asks first, naming what will
// go; a removal for good runs only the plan the user was shown. What went is counted as the
// answer says (freed, or moved to the trash) and leaves every list.

import type { Core } from "./appState";
import { wayButton, type ConfirmRequest, type RemovalStep } from "./confirmation";
import { parentFolder, plural } from "./format";
import {
  baseName,
  bytes,
  isLossy,
  LOSSY_NAME_REASON,
  settle,
  settlePlan,
  type Settled,
} from "./outcome";
import {
  buildRecommendations,
  fileBytes,
  isAdvice,
  sizeModeOf,
  type Recommendation,
} from "./recommendations";
import type { AppInfo, CleanPlan, DeleteResult, DriveInfo, FileInfo, SizeMode } from "./records";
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

/** What cleaning tells the other concerns. */
export interface CleaningHooks {
  /**
   * Takes paths that went off every list of findings; `changedFolders` lost entries it cannot
   * all name (a plan lists only its largest).
   */
  forget: (paths: readonly string[], changedFolders?: readonly string[]) => void;
  refresh: (driveAtStart: DriveInfo | null) => Promise<void>;
}

const NO_RESULT = "No result came back, so nothing was counted and nothing was unlisted.";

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
  /** Paths that leave every list: gone, or no longer there. */
  unlisted: string[];
  /** Folders that lost entries, named or not. */
  changed?: string[];
  items: number;
}

const failedStep = (problem: string): StepOutcome => ({
  freed: 0,
  moved: 0,
  problems: [problem],
  unlisted: [],
  items: 0,
});

/** What went by the answer `settled`; `what` names the step when no result came. */
const stepOutcome = (settled: Settled, what: string): StepOutcome => ({
  freed: settled.freed,
  moved: settled.moved,
  problems: settled.answered ? settled.problems : [`${what}: ${NO_RESULT}`],
  unlisted: settled.unlisted,
  items: settled.gone.size,
});

/** A step ready to run: what the question shows of it, and how it runs once confirmed. */
interface PlannedStep {
  step: RemovalStep;
  run: () => Promise<StepOutcome>;
}

export function createCleaning(core: Core, hooks: CleaningHooks) {
  const { call, attempt, notify } = core;
  const mode = () => sizeModeOf(core.state().settings);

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
    const settled = settlePlan(paths, answer);
    const outcome = stepOutcome(settled, planLabel(kind));
    // A plan lists its largest entries only; the count is the answer's.
    if (settled.answered) outcome.items = Math.max(0, (answer as DeleteResult).deleted_count);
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
      const outcome = stepOutcome(settled, "Old downloads");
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

  /** One selected recommendation's step: ready to run, a reason it cannot, or nothing to do. */
  function prepareOne(rec: Recommendation): Promise<PlannedStep | string | null> {
    if (rec.action === "cleanTemp") return planned("temp");
    if (rec.action === "emptyBin") return planned("trash");
    if (rec.action === "delDownloads")
      return Promise.resolve(downloadsStep(core.state().oldDownloads));
    return Promise.resolve(null);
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
      const tried = await attempt(() => prepareOne(rec), { log: `Preparing "${rec.id}" failed:` });
      const made = tried.ok ? tried.value : `${rec.title}: ${tried.error}`;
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

  /** Runs the confirmed steps one after another, each leaving its lists as it ends. */
  async function runSteps(steps: readonly PlannedStep[], problems: string[]): Promise<RunSummary> {
    const total: RunSummary = { id: ++runs, freed: 0, moved: 0, items: 0, problems: 0 };
    for (const { step, run } of steps) {
      const tried = await attempt(run, { log: `Cleaning "${step.label}" failed:` });
      const outcome = tried.ok ? tried.value : failedStep(`${step.label}: ${tried.error}`);
      total.freed += outcome.freed;
      total.moved += outcome.moved;
      total.items += outcome.items;
      if (outcome.problems.length > 0) total.problems++;
      problems.push(...outcome.problems);
      hooks.forget(outcome.unlisted, outcome.changed);
    }
    return total;
  }

  /** Smart Clean: asks with every step, then runs them one after another. */
  async function executeClean(): Promise<void> {
    const state = core.state();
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
      await hooks.refresh(driveAtStart);
      return;
    }
    if (!(await core.confirm(runQuestion(steps)))) return;
    const total = await runSteps(steps, problems);
    core.count(total);
    core.update({ selected: new Set(), lastRun: total });
    if (problems.length > 0) {
      const tone = total.items > 0 ? "partial" : "failed";
      notify(tone, "Smart Clean did not clean everything", problems);
    }
    await hooks.refresh(driveAtStart);
  }

  interface QuickTexts {
    question: (step: RemovalStep) => string;
    failed: string;
    partly: string;
    none: string;
    nothing: string;
    nothingWhy: string;
  }

  /**
   * A quick action's removal for good: the plan, the question naming it, and the run of that
   * plan only.
   */
  async function quickPlan(kind: PlanKind, texts: QuickTexts): Promise<void> {
    const driveAtStart = core.state().selectedDrive;
    const said = { log: `${texts.failed}:`, title: texts.failed };
    const taken = await attempt(() => takePlan(kind), said);
    if (!taken.ok) return;
    const plan = taken.value;
    if (plan.count === 0) {
      notify("partial", texts.nothing, [texts.nothingWhy]);
      await hooks.refresh(driveAtStart);
      return;
    }
    const step = planStep(plan, kind, mode());
    const request: ConfirmRequest = {
      title: texts.question(step),
      steps: [{ ...step, label: "" }],
      confirmLabel: wayButton("permanent"),
    };
    if (!(await core.confirm(request))) return;
    const ran = await attempt(() => runPlan(kind, plan), said);
    if (!ran.ok) return;
    const outcome = ran.value;
    core.count(outcome);
    hooks.forget(outcome.unlisted, outcome.changed);
    if (outcome.problems.length > 0) {
      const went = outcome.items > 0;
      notify(went ? "partial" : "failed", went ? texts.partly : texts.none, outcome.problems);
    }
    await hooks.refresh(driveAtStart);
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
    const driveAtStart = core.state().selectedDrive;
    const listed = core.state().largeFiles.find((f) => f.path === path);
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
    if (!(await core.confirm(request))) return;
    const items = [{ path, size, move_to_trash: true }];
    const sent = await attempt(() => call("delete_items", { items }), {
      log: `Deleting ${path} failed:`,
      title,
    });
    if (!sent.ok) return;
    const result = settle([path], sent.value);
    core.count(result);
    hooks.forget(result.unlisted);
    if (result.stayed.length > 0)
      notify("failed", title, result.answered ? result.problems : [NO_RESULT]);
    await hooks.refresh(driveAtStart);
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
    if (!(await core.confirm(request))) return;
    const sent = await attempt(() => call("clean_app_cache", { paths }), {
      log: `Clearing the cache of ${app.name} failed:`,
      title: `Clearing the cache of "${app.name}" failed`,
    });
    if (!sent.ok) return;
    const result = settle(paths, sent.value);
    core.count(result);
    const kept = [...result.stayed, ...listed.filter((p) => isLossy(p))];
    const left = kept.length === 0 ? 0 : Math.max(0, size - result.freed);
    core.update((s) => ({
      installedApps: s.installedApps.map((a) =>
        a.name === app.name ? { ...a, cache_size: left, cache_paths: kept } : a,
      ),
    }));
    // The folders stay; what was inside them went.
    if (result.unlisted.length > 0) hooks.forget(result.unlisted.map(contentsOf));
    if (result.stayed.length > 0) {
      const title = `Part of the cache of "${app.name}" could not be cleared`;
      notify(
        result.gone.size > 0 ? "partial" : "failed",
        title,
        result.answered ? result.problems : [NO_RESULT],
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
