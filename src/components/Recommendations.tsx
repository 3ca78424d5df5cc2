// The Smart Clean screen: recommendations grouped by risk, their selection, their file
// previews, and the button that cleans the selection.

import { useEffect, useId } from "react";
import type { RunSummary } from "../cleaning";
import { fileIcon, formatSize, plural, timeAgo } from "../format";
import { mergeClasses } from "../mergeClasses";
import { isLossy } from "../outcome";
import {
  buildRecommendations,
  fileBytes,
  isAdvice,
  reclaimableOf,
  type Recommendation,
  type RecommendationId,
  type Risk,
} from "../recommendations";
import type { DuplicateGroup, FileInfo, RecycleBinInfo, SizeMode, TempInfo } from "../records";
import { blockedBy, Card, enterAfter, FileRow, LossyMark, PageHeader } from "./common";
import { Badge } from "./ui/Badge";
import { Button } from "./ui/Button";
import { useRovingRows, type RovingRows } from "./ui/useRovingRows";
import { word } from "../words";

export interface RecommendationsProps {
  tempInfo: TempInfo | null;
  recycleBin: RecycleBinInfo | null;
  oldDownloads: FileInfo[];
  duplicates: DuplicateGroup[];
  largeFiles: FileInfo[];
  selected: ReadonlySet<RecommendationId>;
  expanded: RecommendationId | null;
  toggleSelect: (id: RecommendationId) => void;
  toggleExpand: (id: RecommendationId) => void;
  selectSafe: () => void;
  executeClean: () => unknown;
  /** Opens the Duplicates screen and verifies the same-size sets by content. */
  verifyDuplicates?: () => unknown;
  /** Opens the screen where an advice row's files are reviewed one by one. */
  review?: (id: RecommendationId) => unknown;
  openFile: (path: string) => unknown;
  /** Which bytes the sizes count; on disk unless the user chose apparent sizes. */
  sizeMode?: SizeMode;
  /** What the latest run did, shown until the next one. */
  lastRun?: RunSummary | null;
}

const groups: { risk: Risk; caption: string; color: string }[] = [
  { risk: "safe", caption: "Safe to Delete", color: "var(--color-success)" },
  { risk: "review", caption: "Review Needed", color: "var(--color-warning)" },
  { risk: "caution", caption: "Use Caution", color: "var(--color-danger)" },
];

const riskBadges = {
  safe: { variant: "risk-s", text: "Safe to Delete" },
  review: { variant: "risk-r", text: "Review First" },
  caution: { variant: "risk-c", text: "Use Caution" },
} as const;

const PREVIEW_ROWS = 8;

export function Recommendations(props: RecommendationsProps) {
  const { selected, sizeMode = "disk" } = props;
  const recommendations = buildRecommendations({ ...props, sizeMode });
  const chosen = recommendations.filter((r) => selected.has(r.id));
  // Only steps that act are cleaned; advice rows point at their screens instead.
  const actions = chosen.filter((r) => !isAdvice(r));
  const adviceOnly = chosen.length > 0 && actions.length === 0;
  const { expanded, toggleExpand } = props;
  const roving = useRovingRows(recommendations.length, (index) => {
    const rec = recommendations[index];
    if (rec) toggleExpand(rec.id);
  });
  // Escape folds the open panel, wherever the focus is.
  useEffect(() => {
    if (expanded === null) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape" || event.defaultPrevented) return;
      event.preventDefault();
      toggleExpand(expanded);
    };
    window.addEventListener("keydown", onKey);
    return () => {
      window.removeEventListener("keydown", onKey);
    };
  }, [expanded, toggleExpand]);

  return (
    <div data-testid="screen-recommendations">
      <PageHeader title="Smart Cleanup" subtitle="Recommendations sorted by safety and impact" />

      <div
        className="mb-5 flex animate-fade-up flex-wrap items-center gap-2.5"
        style={enterAfter(50)}
      >
        <div className="flex-1" />
        <div className="flex gap-2">
          <Button variant="secondary" data-testid="select-safe" onClick={props.selectSafe}>
            Select All Safe
          </Button>
          {actions.length > 0 && (
            <Button
              variant="primary"
              data-testid="clean-selected"
              onClick={() => void props.executeClean()}
            >
              Clean {formatSize(reclaimableOf(actions))} →
            </Button>
          )}
        </div>
      </div>
      {adviceOnly && (
        <p data-testid="advice-only" className="-mt-2.5 mb-5 text-right text-xs text-text-muted">
          {adviceText(chosen)}
        </p>
      )}
      {props.lastRun && <LastRun run={props.lastRun} />}

      <div className="mb-5 grid animate-fade-up grid-cols-3 gap-4" style={enterAfter(100)}>
        {groups.map(({ risk, caption, color }) => {
          const members = recommendations.filter((r) => r.risk === risk);
          return (
            <Card key={risk} testId={`risk-card-${risk}`}>
              <div className="mb-2.5 flex items-center gap-2">
                <span className="size-2 rounded-full" style={{ background: color }} />
                <span className="text-xs text-text-muted">{caption}</span>
              </div>
              <div className="font-mono text-[22px] font-bold tracking-[-1px]">
                {formatSize(reclaimableOf(members))}
              </div>
              <div className="mt-1 text-[11px] text-text-dim">{plural(members.length, "item")}</div>
            </Card>
          );
        })}
      </div>

      <div
        role="list"
        aria-label="Recommendations"
        className="flex animate-fade-up flex-col gap-2.5"
        style={enterAfter(150)}
        {...roving.listProps}
      >
        {recommendations.map((rec, index) => (
          <RecommendationPanel
            key={rec.id}
            rec={rec}
            index={index}
            roving={roving}
            isSelected={selected.has(rec.id)}
            isOpen={props.expanded === rec.id}
            toggleSelect={props.toggleSelect}
            toggleExpand={props.toggleExpand}
            openFile={props.openFile}
            verify={rec.id === "dups" ? props.verifyDuplicates : undefined}
            review={isAdvice(rec) && props.review ? props.review : undefined}
            sizeMode={sizeMode}
          />
        ))}
      </div>
    </div>
  );
}

function RecommendationPanel(props: {
  rec: Recommendation;
  index: number;
  roving: RovingRows;
  isSelected: boolean;
  isOpen: boolean;
  toggleSelect: (id: RecommendationId) => void;
  toggleExpand: (id: RecommendationId) => void;
  openFile: (path: string) => unknown;
  verify?: (() => unknown) | undefined;
  review?: ((id: RecommendationId) => unknown) | undefined;
  sizeMode: SizeMode;
}) {
  const { rec, isSelected, isOpen, verify, review } = props;
  const badge = riskBadges[rec.risk];
  const idBase = useId();
  const tabIndex = props.roving.controlTab(props.index);
  return (
    <div
      data-testid={`rec-${rec.id}`}
      data-selected={isSelected}
      role="listitem"
      aria-label={`${rec.title}, ${formatSize(rec.size)}, ${badge.text}`}
      {...props.roving.rowProps(props.index)}
      className={mergeClasses(
        "overflow-hidden rounded-xl border transition-all duration-200",
        isSelected ? "border-[rgba(129,140,248,0.2)] bg-accent-soft" : "border-border bg-surface",
      )}
    >
      <div
        data-testid={`rec-header-${rec.id}`}
        className="flex cursor-pointer items-center gap-3.5 px-5 py-4"
        onClick={() => {
          props.toggleExpand(rec.id);
        }}
      >
        <button
          type="button"
          role="checkbox"
          aria-checked={isSelected}
          aria-label={`Select ${rec.title}`}
          tabIndex={tabIndex}
          data-testid={`rec-check-${rec.id}`}
          className={mergeClasses(
            "flex size-5 shrink-0 cursor-pointer items-center justify-center rounded-md border-2 p-0 text-[11px] font-bold text-white",
            isSelected ? "border-accent bg-accent" : "border-text-dim bg-transparent",
          )}
          onClick={(event) => {
            event.stopPropagation();
            props.toggleSelect(rec.id);
          }}
        >
          {isSelected ? "✓" : null}
        </button>
        <div className="min-w-0 flex-1">
          <div className="flex flex-wrap items-center gap-2 text-sm font-semibold">
            <span>{rec.title}</span>
            <Badge variant={badge.variant}>{badge.text}</Badge>
          </div>
          <div className="mt-[3px] text-xs text-text-muted">{rec.reason}</div>
        </div>
        {verify && (
          <Button
            variant="ghost"
            data-testid="rec-verify-dups"
            tabIndex={tabIndex}
            className="shrink-0 px-3.5 py-1.5 text-[12px]"
            onClick={(event) => {
              event.stopPropagation();
              void verify();
            }}
          >
            Verify by content →
          </Button>
        )}
        {review && (
          <Button
            variant="ghost"
            data-testid={`rec-review-${rec.id}`}
            tabIndex={tabIndex}
            aria-label={`Review ${rec.title}`}
            className="shrink-0 px-3.5 py-1.5 text-[12px]"
            onClick={(event) => {
              event.stopPropagation();
              void review(rec.id);
            }}
          >
            Review
          </Button>
        )}
        <div className="shrink-0 text-right">
          <div className="font-mono text-lg font-bold tracking-[-0.5px]">
            {formatSize(rec.size)}
          </div>
          <div className="mt-0.5 text-[11px] text-text-dim">{plural(rec.files, "file")}</div>
        </div>
        <button
          type="button"
          data-testid={`rec-expand-${rec.id}`}
          aria-expanded={isOpen}
          aria-label={`Details of ${rec.title}`}
          tabIndex={tabIndex}
          onClick={(event) => {
            event.stopPropagation();
            props.toggleExpand(rec.id);
          }}
          className={mergeClasses(
            "cursor-pointer rounded-md border-0 bg-transparent px-1 text-[13px] text-text-dim transition-transform duration-200",
            isOpen && "rotate-180",
          )}
        >
          ▾
        </button>
      </div>
      {isOpen && rec.items && (
        <div
          data-testid={`rec-preview-${rec.id}`}
          className="border-t border-border px-5 pt-3.5 pb-4"
        >
          <div className="mb-2.5 text-[11px] tracking-[1px] text-text-dim uppercase">
            File Preview
          </div>
          <div>
            {rec.items.slice(0, PREVIEW_ROWS).map((file, index) => (
              <FileRow
                key={`${file.path}-${index}`}
                testId="preview-row"
                glyph={fileIcon(file.ext)}
                name={file.name}
                detail={timeAgo(file.modified)}
                size={formatSize(fileBytes(file, props.sizeMode))}
              >
                {isLossy(file.path) && <LossyMark id={`${idBase}-${index}`} />}
                <Button
                  variant="action"
                  tabIndex={tabIndex}
                  aria-label={`${word("showInFolder")}: ${file.name}`}
                  title={word("showInFolder")}
                  {...blockedBy(isLossy(file.path), `${idBase}-${index}`)}
                  onClick={() => void props.openFile(file.path)}
                >
                  📂
                </Button>
              </FileRow>
            ))}
          </div>
          {rec.items.length > PREVIEW_ROWS && (
            <div className="my-2 text-xs text-text-dim">
              ...and {rec.items.length - PREVIEW_ROWS} more
            </div>
          )}
        </div>
      )}
    </div>
  );
}

/** Why Clean is not offered when only advice is selected. */
function adviceText(chosen: readonly Recommendation[]): string {
  const one = chosen.length === 1;
  const titles = chosen.map((r) => r.title).join(" and ");
  return `${titles} ${one ? "is" : "are"} advice: Smart Clean removes none of ${one ? "its" : "their"} files. Use Review to go through them.`;
}

/** What the latest run took: freed for good and moved to the trash, each on its own. */
function LastRun({ run }: { run: RunSummary }) {
  return (
    <Card
      testId="last-run"
      className="mb-5 flex animate-fade-up flex-wrap items-center gap-x-6 gap-y-1.5 py-3.5"
    >
      <span className="text-xs text-text-muted">Last clean</span>
      <span data-testid="last-run-freed" className="text-[13px] font-semibold text-success">
        {formatSize(run.freed)} freed
      </span>
      <span data-testid="last-run-moved" className="text-[13px] font-semibold text-text-main">
        {formatSize(run.moved)} moved to {word("theTrash")}
      </span>
      <span className="text-xs text-text-dim">{plural(run.items, "item")} in all</span>
    </Card>
  );
}
