// Reading what a cleaning command says it did. The page counts and unlists only what the answer
// says went; anything it names in `errors`, or that it does not account for, stays.

import type { DeleteResult } from "./records";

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
export function asDeleteResult(answer: unknown): DeleteResult | null {
  if (typeof answer !== "object" || answer === null) return null;
  const { freed_space, deleted_count, errors, moved_to_trash } = answer as Partial<
    Record<string, unknown>
  >;
  if (typeof freed_space !== "number" || typeof deleted_count !== "number") return null;
  if (!Array.isArray(errors) || !errors.every((e) => typeof e === "string")) return null;
  return { freed_space, deleted_count, errors, moved_to_trash: bytes(moved_to_trash) };
}

/**
 * The path among `paths` that `error` is about: errors read "PATH: reason", or, for something
 * inside a folder, "PATH/inside: reason". The longest match wins, so "/a/b" is not blamed for
 * an error about "/a/b: c".
 */
function blamed(error: string, paths: readonly string[], inside: boolean): string | null {
  let best: string | null = null;
  for (const path of paths) {
    const hit =
      error.startsWith(`${path}: `) ||
      (inside && error.startsWith(path.endsWith("/") ? path : `${path}/`));
    if (hit && (best === null || path.length > best.length)) best = path;
  }
  return best;
}

export interface Settled {
  /** Bytes the answer says left the disk for good. */
  freed: number;
  /** Bytes the answer says went to the trash (still on the disk, and restorable). */
  moved: number;
  /** Paths that went (leave their lists). */
  gone: Set<string>;
  /** Paths that stayed. */
  stayed: string[];
  /** The answer's error texts, as the backend wrote them. */
  errors: string[];
  /** False when the answer was not a result at all: nothing counts and everything stays. */
  answered: boolean;
}

/**
 * What a `delete_items` or `clean_app_cache` answer says about `paths` (sent in this order).
 * With `inside`, an error about an entry inside a folder keeps that folder (it was only partly
 * emptied). When the answer's count does not match what its errors leave, it cannot be told
 * which went, so everything stays.
 */
export function settle(paths: readonly string[], answer: unknown, inside = false): Settled {
  const result = asDeleteResult(answer);
  if (!result) {
    const stayed = [...paths];
    return { freed: 0, moved: 0, gone: new Set(), stayed, errors: [], answered: false };
  }
  const failed = new Set<string>();
  for (const error of result.errors) {
    const path = blamed(error, paths, inside);
    if (path !== null) failed.add(path);
  }
  const unique = [...new Set(paths)];
  let gone = unique.filter((p) => !failed.has(p));
  const unaccounted = result.errors.some((e) => blamed(e, paths, inside) === null);
  if (!inside && (unaccounted || result.deleted_count < gone.length)) gone = [];
  if (inside && unaccounted) gone = [];
  const goneSet = new Set(gone);
  return {
    freed: bytes(result.freed_space),
    moved: bytes(result.moved_to_trash),
    gone: goneSet,
    stayed: paths.filter((p) => !goneSet.has(p)),
    errors: result.errors,
    answered: true,
  };
}

/** The last part of a path, for short messages. */
export const baseName = (path: string): string =>
  path
    .replace(/[/\\]+$/, "")
    .split(/[/\\]/)
    .pop() ?? path;
