// The recurring compositions every screen is built from: page header, card, section label,
// file row, icon tile and empty state, and the tags a row's item may carry.

import type { ComponentProps, CSSProperties, KeyboardEvent, ReactNode } from "react";
import { formatSize, isSparse, sizeIn, type Sized } from "../format";
import { mergeClasses } from "../mergeClasses";
import { LOSSY_NAME_REASON } from "../outcome";
import { Badge } from "./ui/Badge";
import { Tooltip } from "./ui/Tooltip";

/** Inline style that delays the entrance animation, for staggering blocks. */
export const enterAfter = (ms: number): CSSProperties | undefined =>
  ms > 0 ? { animationDelay: `${ms}ms` } : undefined;

export function PageHeader(props: { title: string; subtitle: ReactNode; className?: string }) {
  return (
    <div className={mergeClasses("mb-[26px] animate-fade-up", props.className)}>
      <PageTitle title={props.title} subtitle={props.subtitle} />
    </div>
  );
}

export function PageTitle({ title, subtitle }: { title: string; subtitle: ReactNode }) {
  return (
    <>
      <h1 className="text-2xl font-bold tracking-[-0.5px]">{title}</h1>
      <p data-testid="page-subtitle" className="mt-[3px] text-[13px] text-text-muted">
        {subtitle}
      </p>
    </>
  );
}

export const cardClass =
  "rounded-xl border border-border bg-surface p-[22px] transition-colors duration-200 hover:border-border-active";

export function Card(props: {
  children: ReactNode;
  className?: string;
  style?: CSSProperties;
  testId?: string;
  onClick?: () => void;
  /** Reachable and pressable by keyboard (Enter, Space) like a button. */
  button?: boolean;
}) {
  const { onClick } = props;
  const keys =
    props.button && onClick
      ? {
          role: "button",
          tabIndex: 0,
          onKeyDown: (event: KeyboardEvent) => {
            if (event.key !== "Enter" && event.key !== " ") return;
            event.preventDefault();
            onClick();
          },
        }
      : {};
  return (
    <div
      data-testid={props.testId}
      className={mergeClasses(cardClass, props.className)}
      style={props.style}
      onClick={onClick}
      {...keys}
    >
      {props.children}
    </div>
  );
}

export function SectionLabel({ children }: { children: ReactNode }) {
  return (
    <div className="text-[10px] font-bold tracking-[1.3px] text-text-dim uppercase">{children}</div>
  );
}

export function IconTile({ glyph }: { glyph: string }) {
  return (
    <div
      aria-hidden="true"
      className="flex size-9 shrink-0 items-center justify-center rounded-lg border border-border bg-card text-[14px]"
    >
      {glyph}
    </div>
  );
}

/** One row of a file-like list: tile, two lines of text, a size, then any buttons. */
export function FileRow(props: {
  glyph: string;
  name: ReactNode;
  nameTitle?: string;
  detail: ReactNode;
  size: string;
  children?: ReactNode;
  testId?: string;
  /** A list's row attributes (role, roving tab index, data attributes). */
  rowProps?: ComponentProps<"div"> & Record<`data-${string}`, string | number | undefined>;
}) {
  return (
    <div
      data-testid={props.testId}
      {...props.rowProps}
      className="flex items-center gap-3.5 border-b border-border py-2.5 last:border-b-0"
    >
      <IconTile glyph={props.glyph} />
      <div className="min-w-0 flex-1">
        <Tooltip content={props.nameTitle}>
          <div className="truncate text-[13px]">{props.name}</div>
        </Tooltip>
        <div className="mt-0.5 truncate text-[11px] text-text-dim">{props.detail}</div>
      </div>
      <div className="shrink-0 font-mono text-[13px] font-bold">{props.size}</div>
      {props.children}
    </div>
  );
}

/**
 * Marks a row whose name was not valid UTF-8: a visible tag, and the reason under `id` for the
 * row's disabled buttons to point at.
 */
export function LossyMark({ id }: { id: string }) {
  return (
    <>
      <Tooltip content={LOSSY_NAME_REASON}>
        <Badge variant="tag-warning" aria-hidden="true" data-testid="lossy-mark">
          ⚠ not UTF-8
        </Badge>
      </Tooltip>
      <span id={id} className="sr-only">
        {LOSSY_NAME_REASON}
      </span>
    </>
  );
}

/**
 * Marks a sparse file (a disk image that takes far less room than its length); the tooltip, and
 * what assistive technology reads, give both sizes. Nothing for any other file.
 */
export function SparseBadge({ item }: { item: Sized & { sparse?: boolean | undefined } }) {
  if (!isSparse(item)) return null;
  const both = `${formatSize(sizeIn(item, "apparent"))} apparent, ${formatSize(sizeIn(item, "disk"))} on disk`;
  return (
    <Tooltip content={`Sparse file: ${both}`}>
      <Badge variant="tag" data-testid="sparse-badge">
        sparse<span className="sr-only"> file: {both}</span>
      </Badge>
    </Tooltip>
  );
}

/** A button's props when its item cannot be acted on safely (see `LossyMark`). */
export const blockedBy = (blocked: boolean, reasonId: string) =>
  blocked ? { disabled: true, title: LOSSY_NAME_REASON, "aria-describedby": reasonId } : {};

export function EmptyState({ glyph, text }: { glyph: string; text: string }) {
  return (
    <div data-testid="empty-state" className="px-5 py-[60px] text-center text-text-muted">
      <div className="mb-4 text-5xl opacity-50">{glyph}</div>
      <div>{text}</div>
    </div>
  );
}
