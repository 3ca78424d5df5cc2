// Arrow keys for a list of rows (roving tab index): the list is one stop of the Tab order, on
// its current row; Up and Down (Home, End, Page Up, Page Down) move along the rows, keeping to
// the same control of the row when a control had the focus; Enter and Space act on a row that
// has the focus itself. Only the current row's controls are in the Tab order, so tabbing past
// a list of a hundred rows takes a few presses, not two hundred.

import { useLayoutEffect, useRef, useState, type FocusEvent, type KeyboardEvent } from "react";

const PAGE = 10;
const CONTROLS = "button, input, select, textarea, a[href], [role='checkbox']";
// Arrow keys already mean something inside these: they are left alone.
const OWNS_ARROWS = "input:not([type='checkbox']), select, textarea, [contenteditable]";

export interface RovingRows {
  /** The current row, the one in the Tab order. */
  active: number;
  /** Whether the focus is in the list (a windowed list keeps the current row drawn then). */
  focused: boolean;
  /** Spread on the element that holds the rows. */
  listProps: {
    onKeyDown: (event: KeyboardEvent<HTMLElement>) => void;
    onFocus: (event: FocusEvent<HTMLElement>) => void;
    onBlur: (event: FocusEvent<HTMLElement>) => void;
  };
  /** Spread on row `index`. */
  rowProps: (index: number) => { "data-row": number; tabIndex: number };
  /** The tabIndex for a control inside row `index`. */
  controlTab: (index: number) => 0 | -1;
}

const rowOf = (element: Element | null): HTMLElement | null =>
  element?.closest<HTMLElement>("[data-row]") ?? null;

function targetRow(key: string, from: number, count: number): number | null {
  const moves: Record<string, number> = {
    ArrowDown: from + 1,
    ArrowUp: from - 1,
    Home: 0,
    End: count - 1,
    PageDown: from + PAGE,
    PageUp: from - PAGE,
  };
  const to = moves[key];
  return to === undefined ? null : Math.min(count - 1, Math.max(0, to));
}

/** The controls of a row that can take the focus, in document order. */
const controlsOf = (row: HTMLElement) =>
  [...row.querySelectorAll<HTMLElement>(CONTROLS)].filter(
    (c) => rowOf(c) === row && !(c as HTMLButtonElement).disabled,
  );

/**
 * `count` rows; `activate(index)` runs for Enter or Space on a row that has the focus itself
 * (without it, they move the focus to the row's first control).
 */
export function useRovingRows(count: number, activate?: (index: number) => void): RovingRows {
  const [chosen, setChosen] = useState(0);
  const [focused, setFocused] = useState(false);
  const active = Math.min(chosen, Math.max(0, count - 1));
  // Where the focus goes once row `index` is drawn (a windowed list draws it only after the move).
  const pending = useRef<{ index: number; column: number } | null>(null);
  const list = useRef<HTMLElement | null>(null);

  const focusPending = () => {
    const want = pending.current;
    const row = list.current?.querySelector<HTMLElement>(`[data-row="${String(want?.index)}"]`);
    if (!want || !row) return;
    pending.current = null;
    const target = want.column >= 0 ? controlsOf(row)[want.column] : undefined;
    (target ?? row).focus();
  };
  useLayoutEffect(focusPending);

  const onKeyDown = (event: KeyboardEvent<HTMLElement>) => {
    if (event.altKey || event.ctrlKey || event.metaKey) return;
    const focused = event.target as HTMLElement;
    const row = rowOf(focused);
    if (!row || !event.currentTarget.contains(row)) return;
    const index = Number(row.dataset.row);
    if ((event.key === "Enter" || event.key === " ") && focused === row) {
      event.preventDefault();
      if (activate) activate(index);
      else controlsOf(row)[0]?.focus();
      return;
    }
    if (focused.closest(OWNS_ARROWS)) return;
    const to = targetRow(event.key, index, count);
    if (to === null) return;
    event.preventDefault();
    if (to === index) return;
    list.current = event.currentTarget;
    pending.current = { index: to, column: controlsOf(row).indexOf(focused) };
    focusPending();
    setChosen(to);
  };

  const onFocus = (event: FocusEvent<HTMLElement>) => {
    list.current = event.currentTarget;
    setFocused(true);
    const row = rowOf(event.target);
    if (row && event.currentTarget.contains(row)) setChosen(Number(row.dataset.row));
  };

  const onBlur = (event: FocusEvent<HTMLElement>) => {
    const next = event.relatedTarget;
    if (!(next instanceof Node) || !event.currentTarget.contains(next)) setFocused(false);
  };

  return {
    active,
    focused,
    listProps: { onKeyDown, onFocus, onBlur },
    rowProps: (index) => ({ "data-row": index, tabIndex: index === active ? 0 : -1 }),
    controlTab: (index) => (index === active ? 0 : -1),
  };
}
