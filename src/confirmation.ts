// What the page asks before it removes anything, and the queue of such questions its dialog
// answers. A question names what will go, step by step, and how: to the trash (it can be put
// back) or for good.

import { useSyncExternalStore } from "react";
import { formatSize, plural } from "./format";
import { word } from "./words";

/** How a step removes: to the trash, or for good. */
export type Way = "trash" | "permanent";

/** One part of what a confirmed action removes. */
export interface RemovalStep {
  /** What the step is, e.g. "Old Downloads"; empty when the question names it already. */
  label: string;
  way: Way;
  count: number;
  bytes: number;
  /** Names of what goes, largest or first first; the dialog shows the first few. */
  names: string[];
  /** How many more go than `names` lists. */
  more: number;
}

export interface ConfirmRequest {
  title: string;
  /** A plain paragraph under the title. */
  detail?: string;
  steps: RemovalStep[];
  /** The button that goes ahead, e.g. "Move to Trash". */
  confirmLabel: string;
}

/** What the page asks with; answers whether the user went ahead. */
export type Confirm = (request: ConfirmRequest) => boolean | Promise<boolean>;

/** Names the dialog lists per step before "and N more". */
export const SHOWN_NAMES = 5;

export const isPermanent = (request: ConfirmRequest): boolean =>
  request.steps.some((s) => s.way === "permanent");

/** The line that says how a step removes. */
export const wayText = (way: Way): string =>
  way === "trash"
    ? `Moves to ${word("theTrash")}: can be put back`
    : "Deletes permanently: cannot be undone";

/** "3 files, 1.2 GB" for a step. */
export const stepAmount = (step: RemovalStep, noun = "item"): string =>
  `${plural(step.count, noun)}, ${formatSize(step.bytes)}`;

/** The label of the button that goes ahead with a removal taken in `way`. */
export const wayButton = (way: Way): string =>
  way === "trash" ? word("moveToTrash") : "Delete permanently";

/**
 * The question before a move of files to the trash: one file by its name, several by their
 * count; the step lists the names.
 */
export function trashRequest(
  files: readonly { name: string; bytes: number }[],
  label = "",
): ConfirmRequest {
  const bytes = files.reduce((total, f) => total + f.bytes, 0);
  const only = files.length === 1 ? files[0] : undefined;
  const what = only ? `“${only.name}”` : plural(files.length, "item");
  return {
    title: `Move ${what} to ${word("theTrash")}?`,
    steps: [
      {
        label,
        way: "trash",
        count: files.length,
        bytes,
        names: files.map((f) => f.name),
        more: 0,
      },
    ],
    confirmLabel: word("moveToTrash"),
  };
}

/** A question that removes nothing (launching an uninstaller): title, detail and a button. */
export const plainRequest = (
  title: string,
  detail: string,
  confirmLabel: string,
): ConfirmRequest => ({ title, detail, steps: [], confirmLabel });

/** A question waiting for its answer; `id` tells one showing of the dialog from the next. */
export interface Pending {
  id: number;
  request: ConfirmRequest;
  answer: (yes: boolean) => void;
}

/**
 * The questions waiting for the page's dialog, one shown at a time: a second action asked while
 * the first is on screen waits its turn rather than replacing it.
 */
export function createConfirmHost() {
  let queue: readonly Pending[] = [];
  let asked = 0;
  const listeners = new Set<() => void>();
  const changed = () => {
    for (const listener of listeners) listener();
  };

  const ask: Confirm = (request) =>
    new Promise<boolean>((resolve) => {
      queue = [...queue, { id: ++asked, request, answer: resolve }];
      changed();
    });

  /** The user's answer to the question on screen. */
  const answer = (yes: boolean) => {
    const [first, ...rest] = queue;
    if (!first) return;
    queue = rest;
    changed();
    first.answer(yes);
  };

  return {
    ask,
    answer,
    /** The question on screen, if any. */
    current: (): Pending | null => queue[0] ?? null,
    subscribe: (listener: () => void) => {
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
      };
    },
  };
}

export type ConfirmHost = ReturnType<typeof createConfirmHost>;

export function usePendingQuestion(host: ConfirmHost): Pending | null {
  return useSyncExternalStore(host.subscribe, host.current);
}
