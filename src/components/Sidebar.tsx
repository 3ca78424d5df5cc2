// The left column: navigation with counters, the drives with their fill level, and the panel
// with the space freed so far and the selected drive's figures.

import type { View } from "../appState";
import { formatSize, usedPercentage } from "../format";
import { mergeClasses } from "../mergeClasses";
import type { DriveInfo } from "../records";
import { Badge } from "./ui/Badge";
import { ProgressBar } from "./ui/ProgressBar";

export interface SidebarProps {
  view: View;
  setView: (view: View) => void;
  drives: DriveInfo[];
  selectedDrive: DriveInfo | null;
  setSelectedDrive: (drive: DriveInfo) => void;
  totalFreed: number;
  recsCount: number;
  largeFilesCount: number;
}

const entryClass =
  "mb-0.5 flex cursor-pointer gap-2.5 rounded-[10px] border px-3.5 py-2.5 text-[13px] font-medium transition-all duration-150";
const activeClass = "border-[rgba(129,140,248,0.12)] bg-accent-soft text-accent";
const idleClass = "border-transparent text-text-muted hover:bg-surface-hover hover:text-text-main";

function Caption({ children, className }: { children: string; className?: string }) {
  return (
    <div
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
  const navigation = [
    { id: "overview", glyph: "◉", label: "Overview", count: 0, badge: undefined },
    {
      id: "recommendations",
      glyph: "✦",
      label: "Smart Clean",
      count: props.recsCount,
      badge: "danger",
    },
    { id: "categories", glyph: "◈", label: "Categories", count: 0, badge: undefined },
    {
      id: "large-files",
      glyph: "▣",
      label: "Large Files",
      count: props.largeFilesCount,
      badge: "warning",
    },
    { id: "explore", glyph: "▦", label: "Explore", count: 0, badge: undefined },
    { id: "duplicates", glyph: "⧉", label: "Duplicates", count: 0, badge: undefined },
    { id: "apps", glyph: "📦", label: "Applications", count: 0, badge: undefined },
  ] as const;

  return (
    <aside className="flex w-[230px] shrink-0 flex-col overflow-y-auto border-r border-border bg-surface px-2.5 py-4">
      <Caption>Navigate</Caption>
      {navigation.map((entry) => (
        <div
          key={entry.id}
          data-testid={`nav-${entry.id}`}
          data-active={view === entry.id}
          onClick={() => {
            setView(entry.id);
          }}
          className={mergeClasses(
            entryClass,
            "items-center",
            view === entry.id ? activeClass : idleClass,
          )}
        >
          <span className="w-[22px] text-center text-base">{entry.glyph}</span>
          <span>{entry.label}</span>
          {entry.count !== 0 && (
            <Badge variant={entry.badge} className="ml-auto" data-testid={`nav-badge-${entry.id}`}>
              {entry.count}
            </Badge>
          )}
        </div>
      ))}

      <Caption className="mt-4">Drives</Caption>
      {drives.map((drive) => {
        const percentage = usedPercentage(drive);
        const active = selectedDrive?.letter === drive.letter;
        return (
          <div
            key={drive.letter}
            data-testid={`drive-${drive.letter}`}
            data-active={active}
            onClick={() => {
              setSelectedDrive(drive);
            }}
            className={mergeClasses(
              entryClass,
              "flex-col gap-1.5",
              active ? activeClass : idleClass,
            )}
          >
            <div className="flex items-center justify-between">
              <span className="text-[13px] font-medium">
                {drive.name ? `${drive.letter} (${drive.name})` : drive.letter}
              </span>
              <span className="font-mono text-[11px] text-text-dim">{Math.round(percentage)}%</span>
            </div>
            <ProgressBar percentage={percentage} />
          </div>
        );
      })}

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
