// Reading what a removal's answer says it did. The page counts and unlists only what the answer
// says went: per path by its typed outcomes, never by reading its error texts. An answer that does
// not account for every path sent counts nothing and keeps everything.

import type { DeleteResult, PathOutcome } from "./records";

/** The backend shows a name that was not valid UTF-8 with U+FFFD in its place. */
export const LOSSY_MARK = "\uFFFD";

export const LOSSY_NAME_REASON = "This name is not valid UTF-8, so Cindral cannot act on it safely";

/**
 * Whether `text` was decoded lossily. Such a path may stand for several files, or for none, so
 * acting on it could hit a file other than the one shown.
 */
export const isLossy = (text: string | undefined): boolean =>
  typeof text === "string" && text.includes(LOSSY_MARK);

/** A byte amount from a backend answer; anything that is not a positive number counts as 0. */
export const bytes = (value: unknown): number =>
  typeof value === "number" && Number.isFinite(value) && value > 0 ? value : 0;

/** The answer as a `DeleteResult`, or null when it is not one (no answer, a mock's null). */
function asDeleteResult(answer: unknown): DeleteResult | null {
  if (typeof answer !== "object" || answer === null) return null;
  const { freed_space, deleted_count, errors, moved_to_trash } = answer as Partial<
    Record<string, unknown>
  >;
  if (typeof freed_space !== "number" || typeof deleted_count !== "number") return null;
  if (!Array.isArray(errors) || !errors.every((e) => typeof e === "string")) return null;
  return { freed_space, deleted_count, errors, moved_to_trash: bytes(moved_to_trash) };
}

const KINDS: readonly unknown[] = [
  "gone",
  "missing",
  "refused",
  "failed",
] satisfies PathOutcome["kind"][];

/** `value` as the outcome of `path`, or null when it is not one, or is about another path. */
function outcomeOf(value: unknown, path: string | undefined): PathOutcome | null {
  if (typeof value !== "object" || value === null) return null;
  const o = value as Partial<Record<keyof PathOutcome, unknown>>;
  if (path === undefined || o.path !== path || typeof o.message !== "string") return null;
  return KINDS.includes(o.kind) ? (value as PathOutcome) : null;
}

/**
 * The answer's outcomes when it gives exactly one for each of `paths`, in the order sent;
 * otherwise null: then it cannot be told what became of any of them.
 */
export function outcomesFor(paths: readonly string[], answer: unknown): PathOutcome[] | null {
  if (typeof answer !== "object" || answer === null) return null;
  const { outcomes } = answer as { outcomes?: unknown };
  if (!Array.isArray(outcomes) || outcomes.length !== paths.length) return null;
  const read = outcomes.map((value: unknown, i) => outcomeOf(value, paths[i]));
  return read.every((o): o is PathOutcome => o !== null) ? read : null;
}

/**
 * How a notice names a path that stayed: the backend's message, which names its path as the
 * backend's error lines do; the path is put first where the message does not start with it.
 */
export function problemText(o: PathOutcome): string {
  if (o.message === "")
    return `${o.path}: ${o.kind === "refused" ? "not acted on" : "not removed"}`;
  return o.message.startsWith(o.path) ? o.message : `${o.path}: ${o.message}`;
}

export interface Settled {
  /** Bytes the answer says left the disk for good. */
  freed: number;
  /** Bytes the answer says went to the trash (still on the disk, and restorable). */
  moved: number;
  /** Paths this call removed or moved to the trash. */
  gone: Set<string>;
  /** Paths that leave their lists: those gone, and those that were no longer there. */
  unlisted: string[];
  /** Paths that stayed, each once. */
  stayed: string[];
  /** Why each path that stayed did, in words for a notice. */
  problems: string[];
  /** False when the answer did not say what became of the paths: nothing counts, all stays. */
  answered: boolean;
}

const unanswered = (paths: readonly string[]): Settled => ({
  freed: 0,
  moved: 0,
  gone: new Set(),
  unlisted: [],
  stayed: [...new Set(paths)],
  problems: [],
  answered: false,
});

/**
 * What a removal's answer says about `paths` (sent in this order). A path that is missing leaves
 * its lists but is no item of this call's; one refused or failed stays, with its reason. The
 * answer's bytes count only when some path went or was tried: a call that refused everything, or
 * found nothing there, removed nothing.
 */
export function settle(paths: readonly string[], answer: unknown): Settled {
  const outcomes = outcomesFor(paths, answer);
  if (!outcomes) return unanswered(paths);
  const kept = outcomes.filter((o) => o.kind === "refused" || o.kind === "failed");
  const stayed = new Set(kept.map((o) => o.path));
  const left = outcomes.filter((o) => !stayed.has(o.path));
  const acted = outcomes.some((o) => o.kind === "gone" || o.kind === "failed");
  const totals = answer as { freed_space?: unknown; moved_to_trash?: unknown };
  return {
    freed: acted ? bytes(totals.freed_space) : 0,
    moved: acted ? bytes(totals.moved_to_trash) : 0,
    gone: new Set(left.filter((o) => o.kind === "gone").map((o) => o.path)),
    unlisted: [...new Set(left.map((o) => o.path))],
    stayed: [...stayed],
    problems: kept.map(problemText),
    answered: true,
  };
}

/**
 * What the run of a permanent removal's plan says about the entries it listed. A run names no
 * path of its own, so the listed entries leave their lists only when it reports no failure at
 * all; its totals count either way, and its error texts are shown as they are.
 */
export function settlePlan(listed: readonly string[], answer: unknown): Settled {
  const result = asDeleteResult(answer);
  if (!result) return unanswered(listed);
  const clean = result.errors.length === 0;
  const unique = [...new Set(listed)];
  return {
    freed: bytes(result.freed_space),
    moved: bytes(result.moved_to_trash),
    gone: new Set(clean ? unique : []),
    unlisted: clean ? unique : [],
    stayed: clean ? [] : unique,
    problems: result.errors,
    answered: true,
  };
}

/** The last part of a path, for short messages. */
export const baseName = (path: string): string =>
  path
    .replace(/[/\\]+$/, "")
    .split(/[/\\]/)
    .pop() ?? path;
