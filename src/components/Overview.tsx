// The first screen after the scan: the selected drive's usage, where the space went, what can
// be reclaimed, idle applications and the largest files.

import { useId, type CSSProperties, type ReactNode } from "react";
import type { StageFailure, View } from "../appState";
import {
  categoryColor,
  fileIcon,
  formatCount,
  formatSize,
  plural,
  usedPercentage,
} from "../format";
import { fullInText, growthLine } from "../history";
import { isLossy } from "../outcome";
import { isUnused } from "../programs";
import { buildRecommendations, fileBytes, reclaimableOf } from "../recommendations";
import type {
  AppInfo,
  CategoryInfo,
  DriveInfo,
  DriveTrend,
  DuplicateGroup,
  FileInfo,
  GrowthSummary,
  RecycleBinInfo,
  SizeMode,
  SystemInfo,
  TempInfo,
} from "../records";
import {
  blockedBy,
  Card,
  enterAfter,
  FileRow,
  EmptyState,
  LossyMark,
  PageHeader,
  SectionLabel,
} from "./common";
import { Button } from "./ui/Button";
import { Gauge } from "./ui/Gauge";
import { StorageBar } from "./ui/StorageBar";
import { word } from "../words";

export interface OverviewProps {
  systemInfo: SystemInfo | null;
  drive: DriveInfo | null;
  categories: CategoryInfo[];
  largeFiles: FileInfo[];
  tempInfo: TempInfo | null;
  recycleBin: RecycleBinInfo | null;
  oldDownloads: FileInfo[];
  duplicates: DuplicateGroup[];
  installedApps: AppInfo[];
  setView: (view: View) => void;
  quickCleanTemp: () => unknown;
  quickEmptyBin: () => unknown;
  openFile: (path: string) => unknown;
  /** Opens the Explore screen at a folder. */
  exploreFolder?: (path: string) => unknown;
  /** Opens the Duplicates screen and verifies the same-size sets by content. */
  verifyDuplicates?: () => unknown;
  /** The latest scan's stages that failed, and those a Stop left out. */
  scanFailures?: StageFailure[];
  scanSkipped?: string[];
  rescan?: () => unknown;
  /** Which bytes the sizes count; on disk unless the user chose apparent sizes. */
  sizeMode?: SizeMode;
  /** The home's growth from the history of scans; the line is hidden without two snapshots. */
  growth?: GrowthSummary | null;
  /** The selected drive's trend of free space. */
  trend?: DriveTrend | undefined;
  /** Opens Explore's Changes view at a folder. */
  showChanges?: (path?: string) => unknown;
}

const UNUSED_DAYS = 90;
const sum = <T,>(list: T[], value: (item: T) => number) =>
  list.reduce((total, item) => total + value(item), 0);
const smallGhost = "px-3 py-[5px] text-[11px]";

export function Overview(props: OverviewProps) {
  const idBase = useId();
  const { drive, installedApps, setView } = props;
  const problems = (
    <ScanProblems
      failures={props.scanFailures ?? []}
      skipped={props.scanSkipped ?? []}
      rescan={props.rescan}
    />
  );
  if (!drive) {
    return (
      <div data-testid="screen-overview">
        <PageHeader title="Storage Overview" subtitle={props.systemInfo?.hostname ?? "PC"} />
        {problems}
        <EmptyState glyph="💽" text="No drive was found" />
      </div>
    );
  }

  const percentage = usedPercentage(drive);
  const sizeMode = props.sizeMode ?? "disk";
  const recommendations = buildRecommendations({ ...props, sizeMode });
  const unused = installedApps.filter(isUnused);
  const unusedSize = sum(unused, (a) => a.size);
  const cacheTotal = sum(installedApps, (a) => a.cache_size ?? 0);
  // Each file once, however many findings list it.
  const reclaimable = reclaimableOf(recommendations) + cacheTotal;
  const tempBytes =
    sizeMode === "disk"
      ? (props.tempInfo?.total_disk_size ?? props.tempInfo?.total_size ?? 0)
      : (props.tempInfo?.total_size ?? 0);
  const binBytes = props.recycleBin ? fileBytes(props.recycleBin, sizeMode) : 0;
  const reserved = drive.reserved ?? 0;
  const topUnused = [...unused].sort((a, b) => b.size - a.size).slice(0, 3);

  return (
    <div data-testid="screen-overview">
      <PageHeader
        title="Storage Overview"
        subtitle={`${props.systemInfo ? props.systemInfo.hostname : "PC"} — ${drive.letter} Drive`}
      />
      {problems}
      <Growth growth={props.growth ?? null} show={props.showChanges} />

      <div className="mb-5 grid animate-fade-up grid-cols-3 gap-4" style={enterAfter(50)}>
        <Card
          testId="overview-usage"
          className="flex min-w-0 flex-col items-center overflow-hidden px-2.5 py-6 xl:p-7"
        >
          <Gauge percentage={percentage} label="Used" />
          <div className="mt-3.5 text-center text-[13px] text-text-muted">
            {formatSize(drive.used)} of {formatSize(drive.total)}
          </div>
          <div
            data-testid="overview-free"
            className="mt-1 text-center text-xs font-semibold"
            style={{ color: percentage > 90 ? "var(--color-danger)" : "var(--color-success)" }}
          >
            {formatSize(drive.free)} free
          </div>
          <FullIn trend={props.trend} />
          {reserved > 0 && (
            <div
              data-testid="overview-reserved"
              title="Kept by the file system for the administrator: not part of the size above"
              className="mt-1 text-center text-[11px] text-text-dim"
            >
              + {formatSize(reserved)} reserved for root
            </div>
          )}
        </Card>

        <Card>
          <div className="mb-3">
            <SectionLabel>Storage Breakdown</SectionLabel>
          </div>
          <StorageBar categories={props.categories} totalSpace={drive.total} className="mb-4" />
          {props.categories.map((category, index) => (
            <BreakdownRow
              key={`${category.name}-${index}`}
              category={category}
              color={categoryColor(index)}
              explore={props.exploreFolder}
            />
          ))}
        </Card>

        <Card className="bg-transparent bg-linear-to-br from-[rgba(248,113,113,0.07)] to-[rgba(251,191,36,0.04)]">
          <div className="mb-2.5 text-[10px] font-bold tracking-[1.5px] text-danger uppercase">
            ⚠ Reclaimable
          </div>
          <div
            data-testid="overview-reclaimable"
            className="font-mono text-[26px] font-bold tracking-[-1px]"
          >
            {formatSize(reclaimable)}
          </div>
          <div className="mt-1 text-[11px] text-text-dim">
            {recommendations.length} recommendations
          </div>
          <Button
            variant="danger"
            className="mt-[18px] w-full"
            onClick={() => {
              setView("recommendations");
            }}
          >
            Smart Clean →
          </Button>
          <hr className="mt-[18px] mb-3.5 border-0 border-t border-border" />
          <div className="mb-2 text-[11px] text-text-dim">Quick Actions</div>
          <div className="flex flex-col gap-1.5">
            <Button
              variant="ghost"
              className="w-full"
              data-testid="quick-clean-temp"
              onClick={() => void props.quickCleanTemp()}
            >
              🗑️ Clean Temp
            </Button>
            <Button
              variant="ghost"
              className="w-full"
              data-testid="quick-empty-bin"
              onClick={() => void props.quickEmptyBin()}
            >
              ♻️ {word("emptyTrash")}
            </Button>
          </div>
        </Card>
      </div>

      <div className="mb-5 grid animate-fade-up grid-cols-5 gap-3 xl:gap-4" style={enterAfter(100)}>
        <StatCard
          caption="Files Scanned"
          glyph="📊"
          color="var(--color-accent)"
          value={formatCount(sum(props.categories, (c) => c.items))}
        />
        <StatCard
          caption="Temp Files"
          glyph="🗑️"
          color="var(--color-warning)"
          value={formatSize(tempBytes)}
        />
        <StatCard
          id="Recycle Bin"
          caption={word("trash")}
          glyph="♻️"
          color="var(--color-danger)"
          value={formatSize(binBytes)}
        />
        <StatCard
          caption="Duplicate Sets"
          glyph="⊘"
          color="var(--color-purple)"
          value={props.duplicates.length}
          sub={props.verifyDuplicates ? "Verify by content →" : undefined}
          subIsAction
          onClick={
            props.verifyDuplicates
              ? () => {
                  void props.verifyDuplicates?.();
                }
              : undefined
          }
        />
        <StatCard
          caption="Unused 90d+"
          glyph="⏳"
          color="var(--color-warning)"
          value={unused.length}
          sub={formatSize(unusedSize)}
          onClick={() => {
            setView("apps");
          }}
        />
      </div>

      {(unused.length > 0 || cacheTotal > 0) && (
        <Card testId="overview-insights" className="mb-5 animate-fade-up" style={enterAfter(100)}>
          <div className="mb-3.5 flex items-start justify-between">
            <div>
              <SectionLabel>Application Insights</SectionLabel>
              <div className="mt-1 text-sm font-semibold">
                {plural(unused.length, "app")} unused for {UNUSED_DAYS}+ days ·{" "}
                {formatSize(cacheTotal)} cache reclaimable
              </div>
            </div>
            <Button
              variant="ghost"
              className={smallGhost}
              onClick={() => {
                setView("apps");
              }}
            >
              Manage Apps →
            </Button>
          </div>
          {topUnused.length > 0 ? (
            topUnused.map((app, index) => (
              <FileRow
                key={`${app.name}-${index}`}
                testId="overview-unused-row"
                glyph="📦"
                name={app.name}
                detail={unusedDetail(app)}
                size={formatSize(app.size)}
              />
            ))
          ) : (
            <div className="my-1.5 text-xs text-text-dim">
              No apps idle past {UNUSED_DAYS} days — but you can still clear{" "}
              {formatSize(cacheTotal)} of cache.
            </div>
          )}
        </Card>
      )}

      <Card className="animate-fade-up" style={enterAfter(150)}>
        <div className="mb-3.5 flex items-center justify-between">
          <SectionLabel>Largest Files</SectionLabel>
          <Button
            variant="ghost"
            className={smallGhost}
            onClick={() => {
              setView("large-files");
            }}
          >
            View All →
          </Button>
        </div>
        {props.largeFiles.length > 0 ? (
          props.largeFiles.slice(0, 5).map((file, index) => (
            <FileRow
              key={`${file.path}-${index}`}
              testId="overview-file-row"
              glyph={fileIcon(file.ext)}
              name={file.name}
              detail={`.${file.ext || "?"}`}
              size={formatSize(fileBytes(file, sizeMode))}
            >
              {isLossy(file.path) && <LossyMark id={`${idBase}-${index}`} />}
              <Button
                variant="action"
                {...blockedBy(isLossy(file.path), `${idBase}-${index}`)}
                onClick={() => void props.openFile(file.path)}
              >
                {word("showInFolder")}
              </Button>
            </FileRow>
          ))
        ) : (
          <EmptyState glyph="📂" text="No large files found" />
        )}
      </Card>
    </div>
  );
}

/** "Since <date>: +X GB in <folder>, <folder>…": each folder opens the Changes view there. */
function Growth(props: {
  growth: GrowthSummary | null;
  show?: ((path?: string) => unknown) | undefined;
}) {
  const { growth, show } = props;
  const line = growthLine(growth);
  if (!growth || !line) return null;
  const folderLink = (path: string, name: string) =>
    show ? (
      <button
        type="button"
        data-testid="overview-growth-folder"
        data-path={path}
        title={path}
        onClick={() => void show(path)}
        className="cursor-pointer border-0 bg-transparent p-0 font-sans text-[13px] font-semibold text-text-main underline-offset-2 hover:underline"
      >
        {name}
      </button>
    ) : (
      <span
        data-testid="overview-growth-folder"
        data-path={path}
        title={path}
        className="font-semibold"
      >
        {name}
      </span>
    );
  return (
    <div
      data-testid="overview-growth"
      className="mb-5 flex animate-fade-up items-center gap-3 rounded-xl border border-border bg-surface px-[22px] py-3 text-[13px] text-text-muted"
    >
      <span aria-hidden="true">📈</span>
      <span className="min-w-0 flex-1">
        Since {line.since}:{" "}
        <span data-testid="overview-growth-delta" className="font-mono font-bold text-text-main">
          {line.delta}
        </span>
        {line.folders.length > 0 && " in "}
        {line.folders.map((f, i) => (
          <span key={f.path}>
            {i > 0 && ", "}
            {folderLink(f.path, f.name)}
          </span>
        ))}
        {line.more && "…"}
      </span>
      {show && (
        <Button
          variant="ghost"
          className={smallGhost}
          data-testid="overview-growth-changes"
          onClick={() => void show(growth.root)}
        >
          What grew →
        </Button>
      )}
    </div>
  );
}

/** "Full in about N days" on the drive's card, when its free space is falling steadily. */
function FullIn({ trend }: { trend: DriveTrend | undefined }) {
  const text = fullInText(trend);
  if (text === null) return null;
  return (
    <div
      data-testid="overview-full-in"
      title={`At the pace free space fell over the last 30 days (${trend?.points ?? 0} readings)`}
      className="mt-1 text-center text-[11px] font-semibold text-warning"
    >
      {text}
    </div>
  );
}

/** A category of the breakdown; its first folder (a safe one) opens in Explore. */
function BreakdownRow(props: {
  category: CategoryInfo;
  color: string;
  explore: ((path: string) => unknown) | undefined;
}) {
  const { category, explore } = props;
  const folder = category.paths.find((p) => !isLossy(p));
  const inner = (
    <>
      <span className="size-2 shrink-0 rounded-[3px]" style={{ background: props.color }} />
      <span className="flex-1 text-left text-xs text-text-muted">{category.name}</span>
      <span className="font-mono text-xs font-medium">{formatSize(category.size)}</span>
    </>
  );
  if (!explore || folder === undefined) {
    return <div className="flex items-center gap-2 py-[3px]">{inner}</div>;
  }
  return (
    <button
      type="button"
      data-testid="overview-breakdown-explore"
      title={`Explore ${folder}`}
      onClick={() => void explore(folder)}
      className="-mx-1.5 flex w-[calc(100%+12px)] cursor-pointer items-center gap-2 rounded-md border-0 bg-transparent px-1.5 py-[3px] font-sans text-text-main hover:bg-surface-hover"
    >
      {inner}
    </button>
  );
}

function unusedDetail(app: AppInfo): string {
  const cache = app.cache_size ?? 0;
  const cacheText = cache > 0 ? ` · ${formatSize(cache)} cache` : "";
  return `${app.publisher || "Unknown"} · idle ${app.days_since_used ?? 0}d${cacheText}`;
}

function StatCard(props: {
  /** Names the card for tests when the caption depends on the platform. */
  id?: string;
  caption: string;
  glyph: string;
  color: string;
  value: ReactNode;
  sub?: string;
  /** The sub line names what a click does rather than an amount. */
  subIsAction?: boolean;
  onClick?: () => void;
}) {
  const valueStyle: CSSProperties = { color: props.color };
  const { onClick } = props;
  return (
    <Card
      testId={`stat-${props.id ?? props.caption}`}
      className={
        onClick
          ? "min-w-0 cursor-pointer px-3.5 py-4 focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-accent xl:p-[22px]"
          : "min-w-0 px-3.5 py-4 xl:p-[22px]"
      }
      onClick={onClick}
      button={onClick !== undefined}
    >
      {/* Five cards share the row: below xl the caption's letters sit closer and the glyph
          steps aside, so the caption keeps to one line at the smallest window. */}
      <div className="flex items-center justify-between gap-1 whitespace-nowrap">
        <div className="text-[10px] font-bold tracking-[0.4px] text-text-dim uppercase xl:tracking-[1.3px]">
          {props.caption}
        </div>
        <span aria-hidden="true" className="hidden text-base opacity-60 xl:inline">
          {props.glyph}
        </span>
      </div>
      <div
        data-testid="stat-value"
        className="mt-2.5 font-mono text-[18px] font-bold tracking-[-1px] whitespace-nowrap xl:text-[22px]"
        style={valueStyle}
      >
        {props.value}
      </div>
      {props.sub !== undefined && (
        <div className="mt-0.5 truncate text-[11px] text-text-dim">
          {props.subIsAction ? props.sub : `${props.sub} reclaimable`}
        </div>
      )}
    </Card>
  );
}

/** What the latest scan could not give: the stages that failed and why, or that a Stop left out. */
function ScanProblems(props: {
  failures: StageFailure[];
  skipped: string[];
  rescan: (() => unknown) | undefined;
}) {
  const { failures, skipped, rescan } = props;
  if (failures.length === 0 && skipped.length === 0) return null;
  const title =
    failures.length > 0 ? "Part of the scan failed" : "The scan was stopped before it ended";
  return (
    <Card
      testId="overview-scan-problems"
      className="mb-5 flex animate-fade-up items-start gap-3 border-[rgba(251,191,36,0.25)]"
    >
      <div className="min-w-0 flex-1">
        <div className="text-[13px] font-semibold">{title}</div>
        <ul className="mt-1 space-y-0.5 text-xs [overflow-wrap:anywhere] text-text-muted">
          {failures.map((failure) => (
            <li key={failure.stage} data-testid="overview-scan-failure">
              {failure.stage}: {failure.reason}
            </li>
          ))}
          {skipped.length > 0 && (
            <li data-testid="overview-scan-skipped">Not scanned: {skipped.join(", ")}</li>
          )}
        </ul>
        <div className="mt-1 text-[11px] text-text-dim">
          Everything else was scanned and is shown below.
        </div>
      </div>
      {rescan && (
        <Button variant="ghost" className={smallGhost} onClick={() => void rescan()}>
          Rescan
        </Button>
      )}
    </Card>
  );
}
