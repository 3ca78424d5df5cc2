// The left column: navigation with counters, the drives with their fill level, and the panel
// with the space freed so far, what was moved to the trash, and the selected drive's figures.

import type { View } from "../appState";
import { formatSize, usedPercentage } from "../format";
import { mergeClasses } from "../mergeClasses";
import type { DriveInfo } from "../records";
import { word } from "../words";
import { Badge } from "./ui/Badge";
import { ProgressBar } from "./ui/ProgressBar";

export interface SidebarProps {
  view: View;
  setView: (view: View) => void;
  drives: DriveInfo[];
  selectedDrive: DriveInfo | null;
  setSelectedDrive: (drive: DriveInfo) => void;
  /** Bytes that left the disk for good. */
  totalFreed: number;
  /** Bytes moved to the trash: still on the disk until the trash is emptied. */
  totalMovedToTrash?: number;
  recsCount: number;
  largeFilesCount: number;
}

/** The screens the sidebar lists, in its order; Ctrl+1… open them in the same order. */
export const NAVIGATION = [
  { id: "overview", glyph: "◉", label: "Overview" },
  { id: "recommendations", glyph: "✦", label: "Smart Clean" },
  { id: "categories", glyph: "◈", label: "Categories" },
  { id: "large-files", glyph: "▣", label: "Large Files" },
  { id: "explore", glyph: "▦", label: "Explore" },
  { id: "duplicates", glyph: "⧉", label: "Duplicates" },
  { id: "apps", glyph: "📦", label: "Applications" },
  { id: "settings", glyph: "⚙", label: "Settings" },
] as const satisfies readonly { id: View; glyph: string; label: string }[];

/** The screen Ctrl+`digit` opens (1 is the first entry), if there is one. */
export function viewForShortcut(digit: number): View | null {
  return NAVIGATION[digit - 1]?.id ?? null;
}

const entryClass =
  "mb-0.5 flex w-full cursor-pointer gap-2.5 rounded-[10px] border px-3.5 py-2.5 text-left font-sans text-[13px] font-medium transition-all duration-150 focus-visible:outline-2 focus-visible:outline-offset-1 focus-visible:outline-accent";
const activeClass = "border-[rgba(129,140,248,0.12)] bg-accent-soft text-accent";
const idleClass = "border-transparent text-text-muted hover:bg-surface-hover hover:text-text-main";

function Caption(props: { children: string; className?: string; id: string }) {
  const { children, className, id } = props;
  return (
    <div
      id={id}
      className={mergeClasses(
        "px-3.5 pt-3.5 pb-1.5 text-[9.5px] font-bold tracking-[1.8px] text-text-dim uppercase",
        className,
      )}
    >
      {children}
    </div>
  );
}

export function Sidebar(props: SidebarProps) {
  const { view, setView, drives, selectedDrive, setSelectedDrive, totalFreed } = props;
  const moved = props.totalMovedToTrash ?? 0;
  const counts: Partial<Record<View, { count: number; badge: "danger" | "warning" }>> = {
    recommendations: { count: props.recsCount, badge: "danger" },
    "large-files": { count: props.largeFilesCount, badge: "warning" },
  };

  return (
    <aside className="flex w-[230px] shrink-0 flex-col overflow-y-auto border-r border-border bg-surface px-2.5 py-4">
      <nav aria-labelledby="sidebar-navigate">
        <Caption id="sidebar-navigate">Navigate</Caption>
        {NAVIGATION.map((entry, index) => {
          const counter = counts[entry.id];
          const active = view === entry.id;
          return (
            <button
              key={entry.id}
              type="button"
              data-testid={`nav-${entry.id}`}
              data-active={active}
              aria-current={active ? "page" : undefined}
              aria-keyshortcuts={`Control+${index + 1}`}
              title={`${entry.label} (Ctrl+${index + 1})`}
              onClick={() => {
                setView(entry.id);
              }}
              className={mergeClasses(entryClass, "items-center", active ? activeClass : idleClass)}
            >
              <span aria-hidden="true" className="w-[22px] text-center text-base">
                {entry.glyph}
              </span>
              <span>{entry.label}</span>
              {counter && counter.count !== 0 && (
                <Badge
                  variant={counter.badge}
                  className="ml-auto"
                  data-testid={`nav-badge-${entry.id}`}
                >
                  {counter.count}
                </Badge>
              )}
            </button>
          );
        })}
      </nav>

      <div role="group" aria-labelledby="sidebar-drives">
        <Caption id="sidebar-drives" className="mt-4">
          Drives
        </Caption>
        {drives.map((drive) => {
          const percentage = usedPercentage(drive);
          const active = selectedDrive?.letter === drive.letter;
          const name = drive.name ? `${drive.letter} (${drive.name})` : drive.letter;
          return (
            <button
              key={drive.letter}
              type="button"
              data-testid={`drive-${drive.letter}`}
              data-active={active}
              aria-pressed={active}
              onClick={() => {
                setSelectedDrive(drive);
              }}
              className={mergeClasses(
                entryClass,
                "flex-col gap-1.5",
                active ? activeClass : idleClass,
              )}
            >
              <span className="flex items-center justify-between">
                <span className="text-[13px] font-medium">{name}</span>
                <span className="font-mono text-[11px] text-text-dim">
                  {Math.round(percentage)}%
                </span>
              </span>
              <ProgressBar percentage={percentage} label={`${name} space used`} />
            </button>
          );
        })}
      </div>

      <div
        data-testid="drive-panel"
        className="mt-auto rounded-xl border border-border bg-card p-4"
      >
        {totalFreed > 0 && (
          <div
            data-testid="freed-pill"
            className="mb-2.5 rounded-lg border border-[rgba(52,211,153,0.15)] bg-success-soft px-3.5 py-1.5 text-xs font-semibold text-success"
          >
            ✓ {formatSize(totalFreed)} freed
          </div>
        )}
        {moved > 0 && (
          <div
            data-testid="moved-pill"
            className="mb-2.5 rounded-lg border border-border-active bg-surface-hover px-3.5 py-1.5 text-xs font-semibold text-text-muted"
          >
            ↩ {formatSize(moved)} moved to {word("trash")}
          </div>
        )}
        {selectedDrive && <DriveFigures drive={selectedDrive} />}
      </div>
    </aside>
  );
}

function DriveFigures({ drive }: { drive: DriveInfo }) {
  return (
    <>
      <div className="mb-1.5 text-[11px] text-text-dim">
        {drive.letter} {drive.fs_type}
      </div>
      <ProgressBar percentage={usedPercentage(drive)} className="mb-1.5" />
      <div className="flex flex-wrap justify-between gap-x-1.5 font-mono text-[11px] whitespace-nowrap text-text-muted">
        <span>{formatSize(drive.used)} used</span>
        <span className="ml-auto">{formatSize(drive.free)} free</span>
      </div>
    </>
  );
}
