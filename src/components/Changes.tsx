// Explore's Changes view: the root's recorded scans on a timeline (two points picked one after
// the other), the subfolders of the folder shown that grew, shrank, came or went between them,
// largest change first and drillable, and the same folder as a treemap coloured by growth.

import { useMemo } from "react";
import { useChangesData, type ChangesData, type ChangesState } from "../changesState";
import { formatSize, timeAgo } from "../format";
import {
  childChanges,
  pointTime,
  signedSize,
  timelinePoints,
  trailOf,
  type ShownChange,
} from "../history";
import { mergeClasses } from "../mergeClasses";
import type { ChangePoint, ChangeStatus, ExploreEntry, ExploreFolder, SizeMode } from "../records";
import { isInside } from "../exploreState";
import { Card } from "./common";
import { Treemap, type Tint, type TreemapPaint } from "./Treemap";
import { Badge } from "./ui/Badge";
import { Tooltip } from "./ui/Tooltip";

export interface ChangesProps {
  changes: ChangesState;
  sizeMode: SizeMode;
  /** The index shown came from a scan file: "now" is that file. */
  fromFile: boolean;
  /** The index shown's totals, the size of "now" at its root. */
  rootSize: number;
  rootDiskSize: number;
}

const STATUS_WORDS: Record<ChangeStatus, string> = {
  grew: "Grew",
  shrank: "Shrank",
  new: "New",
  gone: "Gone",
};

/** The theme colour each kind of change is drawn in, on the map and in the legend. */
const STATUS_COLORS: Record<ChangeStatus, string> = {
  grew: "--color-danger",
  new: "--color-warning",
  shrank: "--color-success",
  gone: "--color-text-dim",
};

const statusWord = (row: ShownChange) =>
  row.maybeSmall ? "New or under 1 MiB" : STATUS_WORDS[row.status];

/** How strongly a block is coloured: the share of its size that came (or went). */
function tintOf(row: ShownChange): Tint {
  const base = Math.max(row.before, row.after, 1);
  const strength = row.status === "new" ? 1 : Math.max(0.15, Math.abs(row.delta) / base);
  return { color: STATUS_COLORS[row.status], strength };
}

export function Changes(props: ChangesProps) {
  const data = useChangesData(props.changes);
  const { result, root, folder } = data;
  const shownFolder = folder ?? root ?? "";
  const rows = useMemo(
    () => (result && root !== null ? childChanges(result, root, shownFolder, props.sizeMode) : []),
    [result, root, shownFolder, props.sizeMode],
  );
  return (
    <div data-testid="explore-changes" className="flex min-h-0 flex-1 flex-col gap-3">
      <Timeline data={data} changes={props.changes} fromFile={props.fromFile} />
      {data.error !== null && (
        <div
          role="alert"
          data-testid="changes-error"
          className="rounded-xl border border-[rgba(248,113,113,0.2)] bg-danger-soft px-4 py-2.5 text-[12px] [overflow-wrap:anywhere] text-danger"
        >
          {data.error}
        </div>
      )}
      <div className="grid min-h-0 flex-1 grid-cols-[minmax(0,1.6fr)_minmax(0,1fr)] gap-4 xl:grid-cols-[minmax(0,1.15fr)_minmax(0,1fr)]">
        <Card className="flex min-h-0 flex-col p-0">
          <ChangesCrumbs data={data} open={props.changes.open} />
          <ChangeList data={data} rows={rows} open={props.changes.open} />
        </Card>
        <Card className="flex min-h-0 flex-col p-3.5">
          <GrowthMap {...props} data={data} rows={rows} folder={shownFolder} />
        </Card>
      </div>
    </div>
  );
}

function pointLabel(point: ChangePoint, time: string | null, fromFile: boolean): string {
  if (point === "now") return fromFile ? "This file" : "Now";
  return time === null ? `#${point}` : pointTime(time);
}

function Timeline(props: { data: ChangesData; changes: ChangesState; fromFile: boolean }) {
  const { data, changes, fromFile } = props;
  const points = timelinePoints(data.snapshots, data.now);
  const at = (p: ChangePoint | null) => points.findIndex((q) => q.point === p);
  const [from, to] = [at(data.from), at(data.to)];
  const hint =
    data.pending !== null
      ? "Now pick the second point to compare with"
      : points.length < 2
        ? null
        : "Pick two points to compare";
  return (
    <Card className="p-3.5" testId="changes-timeline-card">
      {points.length < 2 ? (
        <p data-testid="changes-none" className="text-[12px] text-text-muted">
          {data.loading
            ? "Reading the scans kept…"
            : `No earlier scan of ${data.root ?? "this folder"} is kept yet. Each complete build is recorded: what grew shows from the next one on.`}
        </p>
      ) : (
        <>
          <div
            role="group"
            aria-label="Scans to compare, oldest first"
            data-testid="changes-timeline"
            className="flex overflow-x-auto pb-1"
          >
            {points.map((p, i) => {
              const end = i === from || i === to;
              const inside = from >= 0 && to >= 0 && i > from && i < to;
              const pending = data.pending === p.point;
              return (
                <button
                  key={String(p.point)}
                  type="button"
                  data-testid="changes-point"
                  data-point={String(p.point)}
                  aria-pressed={end || pending}
                  title={p.time === null ? undefined : timeAgo(p.time)}
                  onClick={() => void changes.pick(p.point)}
                  className="group relative flex min-w-[104px] shrink-0 cursor-pointer flex-col items-center gap-1.5 border-0 bg-transparent px-1 pt-1 font-sans text-[11px] text-text-muted"
                >
                  <span
                    aria-hidden="true"
                    className={mergeClasses(
                      "absolute top-[9px] right-0 left-0 h-0.5 bg-border-active",
                      i === 0 && "left-1/2",
                      i === points.length - 1 && "right-1/2",
                      (inside || (end && i !== to && from >= 0)) && "bg-accent",
                    )}
                  />
                  <span
                    aria-hidden="true"
                    className={mergeClasses(
                      "relative size-3 rounded-full border-2 border-text-dim bg-surface group-hover:border-text-main",
                      end && "border-accent bg-accent",
                      pending && "border-warning bg-warning",
                    )}
                  />
                  <span className={mergeClasses("whitespace-nowrap", end && "text-text-main")}>
                    {pointLabel(p.point, p.time, fromFile)}
                  </span>
                </button>
              );
            })}
          </div>
          {hint && <p className="mt-1 text-[11px] text-text-dim">{hint}</p>}
        </>
      )}
    </Card>
  );
}

function ChangesCrumbs(props: { data: ChangesData; open: (path: string) => unknown }) {
  const { root, folder, result } = props.data;
  if (root === null) return null;
  const shown = folder ?? root;
  const crumbs = trailOf(root, shown);
  const own = result?.changes.find((c) => c.path === shown);
  return (
    <div className="flex items-center gap-2 border-b border-border px-4 py-2.5 text-[12px]">
      <nav aria-label="Folder compared" className="min-w-0 flex-1">
        <ol className="flex flex-wrap items-center gap-1">
          {crumbs.map((crumb, i) => (
            <li key={crumb.path} className="flex items-center gap-1">
              {i > 0 && <span className="text-text-dim">›</span>}
              <button
                type="button"
                data-testid="changes-crumb"
                data-path={crumb.path}
                aria-current={i === crumbs.length - 1 ? "page" : undefined}
                onClick={() => void props.open(crumb.path)}
                className="cursor-pointer rounded-md border-0 bg-transparent px-1.5 py-0.5 font-sans text-[12px] text-text-muted hover:bg-surface-hover hover:text-text-main aria-[current=page]:font-semibold aria-[current=page]:text-text-main"
              >
                {crumb.name}
              </button>
            </li>
          ))}
        </ol>
      </nav>
      {own && (
        <span data-testid="changes-folder-delta" className="shrink-0 font-mono font-bold">
          {signedSize(own.disk_delta)}
        </span>
      )}
    </div>
  );
}

function ChangeList(props: {
  data: ChangesData;
  rows: ShownChange[];
  open: (path: string) => unknown;
}) {
  const { data, rows } = props;
  const folder = data.folder ?? data.root ?? "";
  const files = (data.result?.new_large_files ?? []).filter((f) => isInside(f.path, folder));
  if (data.result === null) {
    return (
      <div className="px-5 py-16 text-center text-[13px] text-text-muted">
        {data.loading ? "Comparing…" : "Pick two scans to see what changed"}
      </div>
    );
  }
  return (
    <div
      data-testid="changes-list"
      aria-busy={data.loading}
      className={mergeClasses("min-h-0 flex-1 overflow-y-auto", data.loading && "opacity-50")}
    >
      {rows.length === 0 ? (
        <div data-testid="changes-empty" className="px-5 py-12 text-center text-[13px]">
          No folder here changed between these two scans
        </div>
      ) : (
        <ul aria-label="Folders that changed, largest change first">
          {rows.map((row) => (
            <ChangeRow key={row.path} row={row} open={props.open} />
          ))}
        </ul>
      )}
      {files.length > 0 && (
        <div className="border-t border-border px-4 py-3">
          <div className="mb-1.5 text-[10px] font-bold tracking-[1.3px] text-text-dim uppercase">
            New large files
          </div>
          <ul>
            {files.map((f) => (
              <li
                key={f.path}
                data-testid="changes-new-file"
                data-path={f.path}
                className="flex justify-between gap-3 py-1 text-[12px]"
              >
                <span className="truncate">
                  {f.path.slice(folder.length).replace(/^[/\\]/, "")}
                </span>
                <span className="shrink-0 font-mono font-bold">{formatSize(f.disk_size)}</span>
              </li>
            ))}
          </ul>
        </div>
      )}
    </div>
  );
}

function ChangeRow({ row, open }: { row: ShownChange; open: (path: string) => unknown }) {
  const tone = row.status === "shrank" || row.status === "gone" ? "text-success" : "text-danger";
  return (
    <li
      data-testid="changes-row"
      data-path={row.path}
      data-status={row.status}
      data-delta={row.delta}
      className="flex items-center gap-3 border-b border-border px-4 py-2.5"
    >
      <span aria-hidden="true" className="w-6 shrink-0 text-center text-[15px]">
        📁
      </span>
      <div className="min-w-0 flex-1">
        <div className="flex min-w-0 items-center gap-2">
          <Tooltip content={row.path}>
            <button
              type="button"
              data-testid="changes-row-name"
              onClick={() => void open(row.path)}
              className="cursor-pointer truncate border-0 bg-transparent p-0 text-left font-sans text-[13px] text-text-main hover:underline"
            >
              {row.name}
            </button>
          </Tooltip>
          <Badge
            variant={row.status === "shrank" || row.status === "gone" ? "tag" : "tag-warning"}
            data-testid="changes-status"
          >
            {statusWord(row)}
          </Badge>
        </div>
        <div className="truncate text-[11px] text-text-dim">
          {formatSize(row.before)} → {formatSize(row.after)}
        </div>
      </div>
      <div className={mergeClasses("shrink-0 font-mono text-[12px] font-bold", tone)}>
        {signedSize(row.delta)}
      </div>
    </li>
  );
}

/** The folder's size at the newer end in `mode`: its own change, else the totals of that end. */
function folderAfter(props: ChangesProps & { data: ChangesData; folder: string }) {
  const { data, folder } = props;
  const own = data.result?.changes.find((c) => c.path === folder);
  if (own) return { size: own.apparent_after, disk_size: own.disk_after };
  if (folder !== data.root) return null;
  if (data.to === "now") return { size: props.rootSize, disk_size: props.rootDiskSize };
  const snapshot = data.snapshots.find((s) => s.id === data.to);
  return snapshot ? { size: snapshot.apparent, disk_size: snapshot.disk } : null;
}

function GrowthMap(
  props: ChangesProps & { data: ChangesData; rows: ShownChange[]; folder: string },
) {
  const { rows, folder, sizeMode } = props;
  const byPath = useMemo(() => new Map(rows.map((r) => [r.path, r])), [rows]);
  const changes = props.data.result?.changes;
  const after = folderAfter({ ...props, folder });
  const [afterSize, afterDisk] = [after?.size ?? 0, after?.disk_size ?? 0];
  const map = useMemo((): ExploreFolder | null => {
    if (!changes) return null;
    const children = rows
      .filter((r) => r.status !== "gone")
      .map((r): ExploreEntry => {
        const change = changes.find((c) => c.path === r.path);
        return {
          name: r.name,
          path: r.path,
          kind: "folder",
          size: change?.apparent_after ?? 0,
          disk_size: change?.disk_after ?? 0,
          items: 0,
          modified: "",
          group: "other",
          note: "",
          children: [],
        };
      });
    const listed = (mode: SizeMode) =>
      children.reduce((t, c) => t + (mode === "disk" ? c.disk_size : c.size), 0);
    return {
      path: folder,
      name: folder,
      size: Math.max(afterSize, listed("apparent")),
      disk_size: Math.max(afterDisk, listed("disk")),
      items: 0,
      complete: true,
      crumbs: [],
      total_children: children.length,
      offset: 0,
      children,
    };
  }, [changes, rows, folder, afterSize, afterDisk]);
  const paint = useMemo(
    (): TreemapPaint => ({
      tint: (entry) => {
        const row = byPath.get(entry.path);
        return row ? tintOf(row) : null;
      },
      detail: (entry) => {
        const row = byPath.get(entry.path);
        return row ? `${signedSize(row.delta)} · ${statusWord(row)}` : "Unchanged";
      },
      legend: <GrowthLegend />,
    }),
    [byPath],
  );
  return (
    <Treemap
      map={map}
      sizeMode={sizeMode}
      open={props.changes.open}
      paint={paint}
      testId="changes-treemap"
    />
  );
}

function GrowthLegend() {
  const keys: [string, string][] = [
    ["Grew", STATUS_COLORS.grew],
    ["New", STATUS_COLORS.new],
    ["Shrank", STATUS_COLORS.shrank],
    ["Unchanged or small", "--color-text-dim"],
  ];
  return (
    <div
      aria-hidden="true"
      className="mt-2.5 flex flex-wrap gap-x-3.5 gap-y-1 text-[11px] text-text-muted"
    >
      {keys.map(([label, color]) => (
        <span key={label} className="flex items-center gap-1.5">
          <span className="size-2 rounded-[3px]" style={{ background: `var(${color})` }} />
          {label}
        </span>
      ))}
    </div>
  );
}
