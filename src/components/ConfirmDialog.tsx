// The page's own question before a removal: dark like the window, modal, with the focus kept
// inside. It names what goes, step by step, and says which steps can be undone. Escape cancels;
// a removal for good starts with the focus on Cancel, so a stray Enter never confirms it.

import { useEffect, useId, useRef, type KeyboardEvent } from "react";
import {
  isPermanent,
  SHOWN_NAMES,
  stepAmount,
  usePendingQuestion,
  wayText,
  type ConfirmHost,
  type ConfirmRequest,
  type RemovalStep,
} from "../confirmation";
import { formatCount } from "../format";
import { mergeClasses } from "../mergeClasses";
import { Button } from "./ui/Button";

/** The dialog of `host`, shown while a question waits; nothing otherwise. */
export function ConfirmDialog({ host }: { host: ConfirmHost }) {
  const pending = usePendingQuestion(host);
  if (!pending) return null;
  // A new question is a new dialog: the focus starts afresh.
  return <Dialog key={pending.id} request={pending.request} answer={host.answer} />;
}

const focusable = (root: HTMLElement) =>
  [
    ...root.querySelectorAll<HTMLElement>("button, [href], input, select, textarea, [tabindex]"),
  ].filter((e) => !e.hasAttribute("disabled") && e.tabIndex >= 0);

function Dialog({ request, answer }: { request: ConfirmRequest; answer: (yes: boolean) => void }) {
  const idBase = useId();
  const box = useRef<HTMLDivElement>(null);
  const cancel = useRef<HTMLButtonElement>(null);
  const ok = useRef<HTMLButtonElement>(null);
  const permanent = isPermanent(request);

  useEffect(() => {
    const before = document.activeElement;
    (permanent ? cancel : ok).current?.focus();
    return () => {
      // Back where the user was, when that is still on the page.
      if (before instanceof HTMLElement && before.isConnected) before.focus();
    };
  }, [permanent]);

  const onKeyDown = (event: KeyboardEvent) => {
    // Keys pressed in the dialog are the dialog's: no window shortcut acts behind it.
    event.stopPropagation();
    if (event.key === "Escape") {
      event.preventDefault();
      answer(false);
      return;
    }
    if (event.key !== "Tab" || !box.current) return;
    const stops = focusable(box.current);
    const first = stops[0];
    const last = stops[stops.length - 1];
    if (!first || !last) return;
    const active = document.activeElement;
    if (event.shiftKey && (active === first || !box.current.contains(active))) {
      event.preventDefault();
      last.focus();
    } else if (!event.shiftKey && (active === last || !box.current.contains(active))) {
      event.preventDefault();
      first.focus();
    }
  };

  return (
    <div
      data-testid="confirm-backdrop"
      className="fixed inset-0 z-50 flex items-center justify-center bg-[rgba(0,0,0,0.6)] p-6"
    >
      <div
        ref={box}
        role="alertdialog"
        aria-modal="true"
        aria-labelledby={`${idBase}-title`}
        aria-describedby={`${idBase}-body`}
        data-testid="confirm-dialog"
        data-permanent={permanent}
        onKeyDown={onKeyDown}
        className="flex max-h-full w-[480px] max-w-full animate-fade-up flex-col rounded-xl border border-border-active bg-card shadow-[0_16px_48px_rgba(0,0,0,0.6)] [animation-duration:0.15s]"
      >
        <h2
          id={`${idBase}-title`}
          data-testid="confirm-title"
          className="px-6 pt-5 text-[16px] font-semibold [overflow-wrap:anywhere]"
        >
          {request.title}
        </h2>
        <div
          id={`${idBase}-body`}
          className="min-h-0 flex-1 overflow-y-auto px-6 pt-2 pb-1 text-[13px] text-text-muted"
        >
          {request.detail !== undefined && (
            <p data-testid="confirm-detail" className="whitespace-pre-line">
              {request.detail}
            </p>
          )}
          {request.steps.map((step, index) => (
            <Step key={index} step={step} />
          ))}
        </div>
        <div className="flex justify-end gap-2 px-6 pt-3 pb-5">
          <Button
            ref={cancel}
            variant="ghost"
            data-testid="confirm-cancel"
            onClick={() => {
              answer(false);
            }}
          >
            Cancel
          </Button>
          <Button
            ref={ok}
            variant={permanent ? "danger" : "primary"}
            data-testid="confirm-ok"
            onClick={() => {
              answer(true);
            }}
          >
            {request.confirmLabel}
          </Button>
        </div>
      </div>
    </div>
  );
}

function Step({ step }: { step: RemovalStep }) {
  const names = step.names.slice(0, SHOWN_NAMES);
  const more = step.more + step.names.length - names.length;
  const permanent = step.way === "permanent";
  return (
    <section
      data-testid="confirm-step"
      data-way={step.way}
      className="mt-3 rounded-lg border border-border bg-surface px-3.5 py-2.5"
    >
      <div className="flex items-baseline justify-between gap-3">
        <span data-testid="confirm-step-label" className="font-semibold text-text-main">
          {step.label}
        </span>
        <span data-testid="confirm-step-amount" className="shrink-0 font-mono text-[12px]">
          {stepAmount(step)}
        </span>
      </div>
      <div
        data-testid="confirm-step-way"
        className={mergeClasses(
          "mt-1 text-[11px] font-semibold",
          permanent ? "text-danger" : "text-success",
        )}
      >
        {wayText(step.way)}
      </div>
      {names.length > 0 && (
        <ul className="mt-1.5 space-y-0.5 text-[12px] [overflow-wrap:anywhere]">
          {names.map((name, index) => (
            <li key={index} data-testid="confirm-name">
              {name}
            </li>
          ))}
          {more > 0 && (
            <li data-testid="confirm-more" className="text-text-dim">
              and {formatCount(more)} more
            </li>
          )}
        </ul>
      )}
    </section>
  );
}
