// The Explore screen's list of a folder's children, largest first. Only the rows in view (and a
// few either side) are in the document, so a folder of ten thousand children scrolls as one of
// ten; the next page is asked for as the list nears its end, or by its "Show more" button.

import { useEffect, useId, useLayoutEffect, useRef, useState } from "react";
import { fileIcon, formatCount, formatSize, parentFolder, plural, timeAgo } from "../format";
import { mergeClasses } from "../mergeClasses";
import { isLossy } from "../outcome";
import type { ExploreEntry, SizeMode } from "../records";
import { enterable, sizeIn } from "../treemap";
import { word } from "../words";
import { blockedBy, LossyMark, SparseBadge } from "./common";
import { ExcludeFolderButton } from "./ExcludeFolderButton";
import { Badge } from "./ui/Badge";
import { Button } from "./ui/Button";
import { Tooltip } from "./ui/Tooltip";
import { useRovingRows, type RovingRows } from "./ui/useRovingRows";

export const ROW_HEIGHT = 52;
const OVERSCAN = 8;
/** The height assumed before the list has been measured (and where nothing is laid out). */
const UNMEASURED_HEIGHT = 640;

export interface ExploreListProps {
  rows: ExploreEntry[];
  total: number;
  parentSize: number;
  sizeMode: SizeMode;
  loadingMore: boolean;
  /** Another folder's listing is on its way: these rows are about to be replaced. */
  busy?: boolean;
  open: (path: string) => unknown;
  reveal: (path: string) => unknown;
  trash: (entry: ExploreEntry) => unknown;
  loadMore: () => unknown;
  /** Leaves a folder out of every scan and cleaning from now on. */
  excludeFolder?: ((path: string) => unknown) | undefined;
  /** The tree was read from a file: its items are not on this disk, so none is shown or moved. */
  readOnly?: boolean;
}

const glyphOf = (entry: ExploreEntry): string => {
  if (entry.note === "mount point") return "💽";
  if (entry.kind === "folder") return "📁";
  if (entry.kind === "link") return "🔗";
  const dot = entry.name.lastIndexOf(".");
  return fileIcon(dot > 0 ? entry.name.slice(dot + 1) : "");
};

/**
 * A row button's label: its words where the window is wide, else a glyph (the words are then its
 * tooltip and its name), which leaves the item's name room to be read.
 */
function Compact({ glyph, text }: { glyph: string; text: string }) {
  return (
    <>
      <span className="hidden 2xl:inline">{text}</span>
      <span aria-hidden="true" className="2xl:hidden">
        {glyph}
      </span>
    </>
  );
}

/** The short tag of a row that is not entered; the backend's full text is its tooltip. */
const noteTag = (note: string): string => (note.startsWith("unreadable") ? "unreadable" : note);

function useViewport() {
  const box = useRef<HTMLDivElement>(null);
  const [view, setView] = useState({ top: 0, height: UNMEASURED_HEIGHT });
  useLayoutEffect(() => {
    const element = box.current;
    if (!element) return;
    const measure = () => {
      const height = element.clientHeight || UNMEASURED_HEIGHT;
      setView((v) => (v.height === height ? v : { ...v, height }));
    };
    measure();
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    return () => {
      observer.disconnect();
    };
  }, []);
  const onScroll = () => {
    const top = box.current?.scrollTop ?? 0;
    setView((v) => (v.top === top ? v : { ...v, top }));
  };
  return { box, view, onScroll };
}

export function ExploreList(props: ExploreListProps) {
  const { rows, total, loadMore, loadingMore } = props;
  const idBase = useId();
  const { box, view, onScroll } = useViewport();
  const first = Math.max(0, Math.floor(view.top / ROW_HEIGHT) - OVERSCAN);
  const last = Math.min(rows.length, Math.ceil((view.top + view.height) / ROW_HEIGHT) + OVERSCAN);
  const nearEnd = last >= rows.length - OVERSCAN && rows.length < total;
  const roving = useRovingRows(rows.length, (index) => {
    const entry = rows[index];
    if (entry && enterable(entry)) void props.open(entry.path);
  });
  // The row the keys stand on stays drawn, so the focus has somewhere to be while it scrolls in.
  const drawn = rows.slice(first, last).map((entry, i) => ({ entry, index: first + i }));
  const current = roving.focused ? rows[roving.active] : undefined;
  if (current && (roving.active < first || roving.active >= last))
    drawn.push({ entry: current, index: roving.active });

  useEffect(() => {
    if (nearEnd && !loadingMore) void loadMore();
  }, [nearEnd, loadingMore, loadMore]);

  if (total === 0) {
    return (
      <div
        data-testid="explore-empty"
        className="px-5 py-16 text-center text-[13px] text-text-muted"
      >
        This folder is empty
      </div>
    );
  }
  return (
    <div
      ref={box}
      onScroll={onScroll}
      data-testid="explore-list"
      aria-busy={props.busy === true}
      className={mergeClasses(
        "relative min-h-0 flex-1 overflow-y-auto transition-opacity",
        props.busy && "opacity-50",
      )}
    >
      <div
        role="list"
        aria-label="Items of this folder, largest first"
        style={{ height: rows.length * ROW_HEIGHT }}
        className="relative"
        {...roving.listProps}
      >
        {drawn.map(({ entry, index }) => (
          <Row
            key={entry.path}
            {...props}
            entry={entry}
            index={index}
            roving={roving}
            reasonId={`${idBase}-${index}`}
          />
        ))}
      </div>
      {rows.length < total && (
        <div className="flex justify-center py-2 text-[11px] text-text-dim">
          {loadingMore ? (
            <span role="status">Loading more…</span>
          ) : (
            <Button variant="action" data-testid="explore-more" onClick={() => void loadMore()}>
              Show more ({formatCount(total - rows.length)} left)
            </Button>
          )}
        </div>
      )}
    </div>
  );
}

function Row(
  props: ExploreListProps & {
    entry: ExploreEntry;
    index: number;
    reasonId: string;
    roving: RovingRows;
  },
) {
  const { entry, index, sizeMode, parentSize, reasonId, excludeFolder } = props;
  const tabIndex = props.roving.controlTab(index);
  const folder = entry.kind === "folder" ? entry.path : parentFolder(entry.path);
  const size = sizeIn(entry, sizeMode);
  const share = parentSize > 0 ? Math.min(100, (size / parentSize) * 100) : 0;
  const canEnter = enterable(entry);
  const lossy = isLossy(entry.path);
  const details = [
    entry.kind === "folder" ? plural(entry.items, "item") : null,
    timeAgo(entry.modified) || null,
  ].filter(Boolean);
  const enter = () => {
    if (canEnter) void props.open(entry.path);
  };
  return (
    <div
      role="listitem"
      aria-label={`${entry.name}, ${formatSize(size)}`}
      {...props.roving.rowProps(index)}
      aria-setsize={props.total}
      aria-posinset={index + 1}
      data-testid="explore-row"
      data-path={entry.path}
      data-size={size}
      data-enterable={canEnter}
      onClick={enter}
      style={{ top: index * ROW_HEIGHT, height: ROW_HEIGHT }}
      className={`absolute inset-x-0 flex items-center gap-2 border-b border-border px-3 xl:gap-3 xl:px-4 ${
        canEnter ? "cursor-pointer hover:bg-surface-hover" : ""
      }`}
    >
      <span aria-hidden="true" className="w-6 shrink-0 text-center text-[15px]">
        {glyphOf(entry)}
      </span>
      <div className="min-w-0 flex-1">
        <div className="flex min-w-0 items-center gap-2">
          <Tooltip content={entry.path}>
            {canEnter ? (
              <button
                type="button"
                data-testid="explore-row-name"
                tabIndex={tabIndex}
                onClick={(event) => {
                  event.stopPropagation();
                  enter();
                }}
                className="cursor-pointer truncate border-0 bg-transparent p-0 text-left font-sans text-[13px] text-text-main hover:underline"
              >
                {entry.name}
              </button>
            ) : (
              <span data-testid="explore-row-name" className="truncate text-[13px]">
                {entry.name}
              </span>
            )}
          </Tooltip>
          {entry.note !== "" && (
            <Tooltip content={entry.note}>
              <Badge variant="tag-warning" data-testid="explore-note" data-note={entry.note}>
                {noteTag(entry.note)}
              </Badge>
            </Tooltip>
          )}
          {entry.kind === "file" && <SparseBadge item={entry} />}
          {lossy && <LossyMark id={reasonId} />}
        </div>
        <div className="truncate text-[11px] text-text-dim">{details.join(" · ")}</div>
      </div>
      <div className="w-[76px] shrink-0 text-right xl:w-[92px]">
        <div className="font-mono text-[12px] font-bold">{formatSize(size)}</div>
        <Tooltip content={`${share.toFixed(1)}% of this folder`}>
          <div
            role="progressbar"
            aria-label="Share of this folder"
            aria-valuemin={0}
            aria-valuemax={100}
            aria-valuenow={Math.round(share)}
            aria-valuetext={`${share.toFixed(1)}% of this folder`}
            className="mt-1 h-1 overflow-hidden rounded-sm bg-track"
          >
            <div
              data-testid="explore-share"
              className="h-full rounded-sm bg-accent"
              style={{ width: `${share}%` }}
            />
          </div>
        </Tooltip>
      </div>
      {!props.readOnly && (
        <>
          <Tooltip content={word("showInFolder")}>
            <Button
              variant="action"
              data-testid="explore-show"
              tabIndex={tabIndex}
              aria-label={`${word("showInFolder")}: ${entry.name}`}
              {...blockedBy(lossy, reasonId)}
              onClick={(event) => {
                event.stopPropagation();
                void props.reveal(entry.path);
              }}
            >
              <Compact glyph="📂" text={word("showInFolder")} />
            </Button>
          </Tooltip>
          <Tooltip content={word("moveToTrash")}>
            <Button
              variant="action"
              data-testid="explore-trash"
              aria-label={`${word("moveToTrash")}: ${entry.name}`}
              tabIndex={tabIndex}
              className="hover:border-[rgba(248,113,113,0.2)] hover:bg-danger-soft hover:text-danger"
              {...(entry.note === "mount point"
                ? { disabled: true, title: "A mount point is another drive: it is not moved" }
                : blockedBy(lossy, reasonId))}
              onClick={(event) => {
                event.stopPropagation();
                void props.trash(entry);
              }}
            >
              <Compact glyph="🗑" text={word("moveToTrash")} />
            </Button>
          </Tooltip>
        </>
      )}
      {excludeFolder && (
        <ExcludeFolderButton
          folder={folder}
          exclude={excludeFolder}
          testId="explore-exclude"
          tabIndex={tabIndex}
          reasonId={reasonId}
        >
          <Compact glyph="⊘" text="Exclude" />
        </ExcludeFolderButton>
      )}
    </div>
  );
}
