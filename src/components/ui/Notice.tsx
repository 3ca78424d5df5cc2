// A short word about an action that did not do all it was asked: a title, the reasons, and a
// dismiss button. Never blocks: it sits at the edge of the window until dismissed.

import { cva, type VariantProps } from "class-variance-authority";
import type { ReactNode } from "react";
import { mergeClasses } from "../../mergeClasses";

export const noticeVariants = cva(
  "pointer-events-auto flex animate-fade-up gap-3 rounded-xl border bg-surface py-3 pr-2 pl-3.5 shadow-[0_8px_24px_rgba(0,0,0,0.45)]",
  {
    variants: {
      tone: {
        failed: "border-[rgba(248,113,113,0.25)]",
        partial: "border-[rgba(251,191,36,0.25)]",
      },
    },
    defaultVariants: { tone: "failed" },
  },
);

const glyphVariants = cva(
  "flex size-6 shrink-0 items-center justify-center rounded-md text-[12px] font-bold",
  {
    variants: {
      tone: {
        failed: "bg-danger-soft text-danger",
        partial: "bg-warning-soft text-warning",
      },
    },
    defaultVariants: { tone: "failed" },
  },
);

export type NoticeProps = VariantProps<typeof noticeVariants> & {
  title: string;
  children?: ReactNode;
  onDismiss: () => void;
  className?: string;
};

export function Notice({ tone, title, children, onDismiss, className }: NoticeProps) {
  return (
    <div data-testid="notice" className={mergeClasses(noticeVariants({ tone }), className)}>
      <div aria-hidden="true" className={glyphVariants({ tone })}>
        !
      </div>
      <div className="min-w-0 flex-1">
        <div className="text-[13px] font-semibold">{title}</div>
        {children}
      </div>
      <button
        type="button"
        aria-label="Dismiss"
        data-testid="notice-dismiss"
        onClick={onDismiss}
        className="size-6 shrink-0 cursor-pointer rounded-md border-0 bg-transparent text-[12px] text-text-dim transition-colors hover:bg-surface-hover hover:text-text-main"
      >
        ✕
      </button>
    </div>
  );
}
