// The installed applications with size, last use and cache; filtering, sorting, clearing a
// cache and launching an uninstaller.

import { useId, useMemo, useState } from "react";
import { formatCount, formatSize, plural, timeAgo } from "../format";
import { mergeClasses } from "../mergeClasses";
import { isLossy } from "../outcome";
import { hasCache, hasUninstaller, isUnused } from "../programs";
import type { AppInfo, LastUsedSource } from "../records";
import { blockedBy, EmptyState, enterAfter, IconTile, LossyMark, PageTitle } from "./common";
import { Badge } from "./ui/Badge";
import { Button } from "./ui/Button";
import { useRovingRows } from "./ui/useRovingRows";

export interface ApplicationsProps {
  apps: AppInfo[];
  uninstallApp: (app: AppInfo) => Promise<unknown>;
  cleanAppCache: (app: AppInfo) => Promise<unknown>;
  refreshApps: () => unknown;
}

type Filter = "all" | "unused" | "cache";
type SortBy = "size" | "cache" | "unused";

const MAX_ROWS = 100;
/** How sure a "last used" is depends on where it was read; the row says which. */
const lastUsedSources: Record<LastUsedSource, string> = {
  "recently-used": "from recent files",
  "data-folder": "from its data folder's last change",
  "access-time": "from the program file's last read",
  "": "",
};
const filterTests: Record<Filter, (app: AppInfo) => boolean> = {
  all: () => true,
  unused: isUnused,
  cache: hasCache,
};
const sortKeys: Record<SortBy, (app: AppInfo) => number> = {
  size: (app) => app.size,
  cache: (app) => app.cache_size ?? 0,
  unused: (app) => app.days_since_used ?? -1,
};

/** The applications the screen lists: filtered, then sorted largest first, ties kept. */
export function shownApps(apps: AppInfo[], filter: Filter, sortBy: SortBy): AppInfo[] {
  const key = sortKeys[sortBy];
  return apps.filter(filterTests[filter]).sort((a, b) => key(b) - key(a));
}

export function Applications({
  apps,
  uninstallApp,
  cleanAppCache,
  refreshApps,
}: ApplicationsProps) {
  const [filter, setFilter] = useState<Filter>("all");
  const [sortBy, setSortBy] = useState<SortBy>("size");
  const [busyApp, setBusyApp] = useState<string | null>(null);
  const sortLabel = useId();

  const totals = useMemo(() => {
    const unused = apps.filter(isUnused);
    const cached = apps.filter(hasCache);
    return {
      unusedCount: unused.length,
      unusedSize: unused.reduce((total, a) => total + a.size, 0),
      cacheCount: cached.length,
      cacheSize: cached.reduce((total, a) => total + (a.cache_size ?? 0), 0),
    };
  }, [apps]);
  const shown = useMemo(() => shownApps(apps, filter, sortBy), [apps, filter, sortBy]);
  const rows = shown.slice(0, MAX_ROWS);
  const roving = useRovingRows(rows.length);

  const runAction = async (app: AppInfo, action: (app: AppInfo) => Promise<unknown>) => {
    setBusyApp(app.name);
    try {
      await action(app);
    } finally {
      setBusyApp(null);
    }
  };

  const filters: { id: Filter; label: string; count: number }[] = [
    { id: "all", label: "All", count: apps.length },
    { id: "unused", label: "Unused 90+", count: totals.unusedCount },
    { id: "cache", label: "Has cache", count: totals.cacheCount },
  ];
  const sorts: { id: SortBy; label: string }[] = [
    { id: "size", label: "Size" },
    { id: "cache", label: "Cache" },
    { id: "unused", label: "Last used" },
  ];

  return (
    <div data-testid="screen-apps">
      <div className="mb-5 flex animate-fade-up items-start justify-between gap-4">
        <div>
          <PageTitle
            title="Installed Applications"
            subtitle={`${plural(apps.length, "app")} · ${formatCount(totals.unusedCount)} unused 90+ days · ${formatSize(totals.cacheSize)} cache reclaimable`}
          />
        </div>
        <Button variant="ghost" data-testid="apps-refresh" onClick={() => void refreshApps()}>
          ↻ Refresh
        </Button>
      </div>

      <div className="mb-[18px] grid animate-fade-up grid-cols-2 gap-3" style={enterAfter(50)}>
        <Tile
          className="from-[rgba(251,191,36,0.08)]"
          caption="⏳ Unused 90+ days"
          captionClass="text-warning"
          value={plural(totals.unusedCount, "app")}
          sub={`${formatSize(totals.unusedSize)} could be reclaimed`}
        />
        <Tile
          className="from-[rgba(99,102,241,0.08)]"
          caption="🧹 Cache to clear"
          captionClass="text-accent"
          value={formatSize(totals.cacheSize)}
          sub={`${plural(totals.cacheCount, "app")} with reclaimable cache`}
        />
      </div>

      <div
        className="mb-3.5 flex animate-fade-up flex-wrap items-center gap-2"
        style={enterAfter(100)}
      >
        {filters.map(({ id, label, count }) => (
          <button
            key={id}
            type="button"
            data-testid={`filter-${id}`}
            data-active={filter === id}
            aria-pressed={filter === id}
            onClick={() => {
              setFilter(id);
            }}
            className={mergeClasses(
              "cursor-pointer rounded-lg border px-3 py-1.5 text-xs font-medium transition-colors",
              filter === id
                ? "border-accent bg-accent-soft text-accent"
                : "border-border bg-card text-text-muted hover:border-border-active",
            )}
          >
            {label} <span className="ml-1">{count}</span>
          </button>
        ))}
        <div className="flex-1" />
        <span id={sortLabel} className="mr-0.5 text-[11px] text-text-dim">
          Sort by
        </span>
        <div role="group" aria-labelledby={sortLabel} className="flex gap-2">
          {sorts.map(({ id, label }) => (
            <button
              key={id}
              type="button"
              data-testid={`sort-${id}`}
              data-active={sortBy === id}
              aria-pressed={sortBy === id}
              onClick={() => {
                setSortBy(id);
              }}
              className={mergeClasses(
                "cursor-pointer rounded-md border px-2.5 py-[5px] text-[11px] font-medium transition-colors",
                sortBy === id
                  ? "border-border-active bg-surface-hover text-text-main"
                  : "border-border bg-transparent text-text-muted hover:text-text-main",
              )}
            >
              {label}
            </button>
          ))}
        </div>
      </div>

      <div className="animate-fade-up" style={enterAfter(150)}>
        {rows.length > 0 ? (
          <div role="list" aria-label="Installed applications" {...roving.listProps}>
            {rows.map((app, index) => (
              <AppRow
                key={`${app.name}-${index}`}
                app={app}
                busy={busyApp === app.name}
                rowProps={roving.rowProps(index)}
                tabIndex={roving.controlTab(index)}
                onClean={() => void runAction(app, cleanAppCache)}
                onUninstall={() => void runAction(app, uninstallApp)}
              />
            ))}
          </div>
        ) : (
          <EmptyState glyph="📦" text="No apps match this filter" />
        )}
      </div>
    </div>
  );
}

function Tile(props: {
  className: string;
  caption: string;
  captionClass: string;
  value: string;
  sub: string;
}) {
  return (
    <div
      className={mergeClasses(
        "rounded-xl border border-border bg-linear-to-br to-transparent p-4",
        props.className,
      )}
    >
      <div
        className={mergeClasses(
          "mb-1.5 text-[10px] font-bold tracking-[1.3px] uppercase",
          props.captionClass,
        )}
      >
        {props.caption}
      </div>
      <div className="font-mono text-xl font-bold">{props.value}</div>
      <div className="mt-0.5 text-[11px] text-text-dim">{props.sub}</div>
    </div>
  );
}

function AppRow(props: {
  app: AppInfo;
  busy: boolean;
  rowProps: { "data-row": number; tabIndex: number };
  tabIndex: number;
  onClean: () => void;
  onUninstall: () => void;
}) {
  const { app, busy } = props;
  const cache = app.cache_size ?? 0;
  const cached = hasCache(app);
  const uninstallable = hasUninstaller(app);
  // Only names the backend decoded exactly can be handed back to it.
  const paths = app.cache_paths ?? [];
  const cacheBlocked = cached && paths.length > 0 && paths.every(isLossy);
  const command = app.quiet_uninstall_string || app.uninstall_string;
  const uninstallBlocked = uninstallable && isLossy(command);
  const reasonId = useId();
  const installed = app.install_date ? ` · installed ${app.install_date}` : "";
  const source = lastUsedSources[app.last_used_source ?? ""];
  const lastUsed = app.last_used
    ? `${timeAgo(app.last_used)}${source ? ` (${source})` : ""}`
    : "Unknown";

  return (
    <div
      data-testid="app-row"
      role="listitem"
      aria-label={`${app.name}, ${formatSize(app.size)}`}
      {...props.rowProps}
      className="mb-2 flex items-center gap-3.5 rounded-[10px] border border-border bg-card px-4 py-3 transition-colors duration-150 hover:border-border-active"
    >
      <IconTile glyph="📦" />
      <div className="min-w-0 flex-1">
        <div className="flex min-w-0 items-center gap-2">
          <span data-testid="app-name" className="min-w-0 truncate text-[13px] font-medium">
            {app.name}
          </span>
          {isUnused(app) && (
            <Badge variant="warning" data-testid="app-unused" className="ml-0 shrink-0">
              UNUSED {app.days_since_used}d
            </Badge>
          )}
          {cached && (
            <span
              data-testid="app-cache-pill"
              className="shrink-0 rounded-[10px] bg-accent-soft px-[7px] py-[2px] font-mono text-[10px] font-semibold text-accent"
            >
              {formatSize(cache)} cache
            </span>
          )}
        </div>
        {/* The last use is what the row is read for: the publisher gives way to it. */}
        <div className="mt-0.5 flex min-w-0 text-[11px] whitespace-pre text-text-dim">
          <span className="truncate">
            {app.publisher || "Unknown publisher"}
            {installed}
          </span>
          <span data-testid="app-last-used" className="shrink-0">
            {" "}
            · last used {lastUsed}
          </span>
        </div>
      </div>
      <div className="min-w-16 shrink-0 text-right font-mono text-[13px] font-bold">
        {formatSize(app.size)}
      </div>
      <div className="flex shrink-0 items-center gap-1.5">
        {(cacheBlocked || uninstallBlocked) && <LossyMark id={reasonId} />}
        <Button
          variant="action"
          data-testid="app-clean"
          tabIndex={props.tabIndex}
          disabled={!cached || busy}
          title={cached ? `Clear ${formatSize(cache)} of cache` : "No cache detected"}
          {...blockedBy(cacheBlocked, reasonId)}
          onClick={props.onClean}
        >
          🧹 Clean
        </Button>
        <Button
          variant="action"
          data-testid="app-uninstall"
          tabIndex={props.tabIndex}
          disabled={!uninstallable || busy}
          title={uninstallable ? "Run the registered uninstaller" : "No uninstaller registered"}
          {...blockedBy(uninstallBlocked, reasonId)}
          onClick={props.onUninstall}
        >
          🗑 Uninstall
        </Button>
      </div>
    </div>
  );
}
