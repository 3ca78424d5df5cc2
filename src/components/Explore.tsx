// Explore: where the space of a folder went, folder by folder. The root and its build at the
// top, the folder's children as a list on the left and as a treemap on the right; or, in the
// Changes view, what grew between two recorded scans.

import { useEffect, useSyncExternalStore } from "react";
import type { ChangesState } from "../changesState";
import { fromFile, useExploreData, type ExploreData, type ExploreState } from "../exploreState";
import { formatCount, formatSize, joinPath, plural } from "../format";
import { mergeClasses } from "../mergeClasses";
import type { DriveInfo, ExploreStatus, SizeMode } from "../records";
import { sizeIn } from "../treemap";
import { Changes } from "./Changes";
import { driveRoot, TopBar } from "./ExploreBar";
import { Card, PageHeader } from "./common";
import { ExploreList } from "./ExploreList";
import { Treemap } from "./Treemap";
import { Badge } from "./ui/Badge";
import { Tooltip } from "./ui/Tooltip";

export interface ExploreProps {
  explore: ExploreState;
  home: string;
  drives: DriveInfo[];
  canChooseFolder: boolean;
  openFile: (path: string) => unknown;
  /** Leaves a folder out of every scan and cleaning from now on. */
  excludeFolder?: (path: string) => unknown;
  /** The Changes view's store; without it the screen shows only the folders. */
  changes?: ChangesState | undefined;
}

const sameFolder = (a: string, b: string) => joinPath(a, "") === joinPath(b, "");

/**
 * The space a drive's used figure (df's Used) holds beyond what the build of its root counted:
 * the file system's own metadata, folders that could not be read or are excluded, files deleted
 * but still open, files hidden beneath a mount point. Null unless `root` is a drive's own root
 * and the difference is positive.
 */
function unaccountedFor(root: string, countedOnDisk: number, drives: DriveInfo[]) {
  const drive = drives.find((d) => sameFolder(driveRoot(d.letter), root));
  if (!drive || !(drive.used > countedOnDisk)) return null;
  return { drive, bytes: drive.used - countedOnDisk };
}

/** Backspace and Alt+Up go up, unless the user is typing or choosing in a field. */
function useUpKeys(up: () => unknown) {
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const plainBackspace =
        event.key === "Backspace" && !event.altKey && !event.ctrlKey && !event.metaKey;
      const altUp = event.key === "ArrowUp" && event.altKey;
      if (!plainBackspace && !altUp) return;
      const target = event.target;
      if (
        target instanceof HTMLElement &&
        target.closest("input, textarea, select, [contenteditable]")
      )
        return;
      event.preventDefault();
      void up();
    };
    window.addEventListener("keydown", onKey);
    return () => {
      window.removeEventListener("keydown", onKey);
    };
  }, [up]);
}

const noChanges = () => () => undefined;

/** Whether the Changes view is shown, and its history read for the root shown. */
function useChangesView(changes: ChangesState | undefined, status: ExploreStatus | null) {
  const subscribe = changes?.subscribe ?? noChanges;
  const shown = useSyncExternalStore(subscribe, () => changes?.getState().shown ?? false);
  // Nothing read yet, or forgotten since (a new build, the history emptied).
  const unread = useSyncExternalStore(subscribe, () => changes?.getState().root === null);
  const root = status?.state === "running" ? "" : (status?.root ?? "");
  // Only a whole build (or a scan file read to its end) can be compared as "now".
  const now = status?.state === "done" && status.complete;
  useEffect(() => {
    if (shown && changes && root !== "") void changes.load(root, now);
  }, [shown, changes, root, now, unread]);
  return shown;
}

export function Explore(props: ExploreProps) {
  const { explore, home, drives, canChooseFolder, changes } = props;
  const data = useExploreData(explore);
  const { status, folder, sizeMode } = data;
  useEffect(() => {
    if (home !== "") void explore.activate(home);
  }, [explore, home]);
  const changesShown = useChangesView(changes, status);
  useUpKeys(changesShown && changes ? changes.up : explore.up);
  const readOnly = fromFile(status);

  const running = status?.state === "running";
  const incomplete = status?.state === "stopped" || (folder !== null && !folder.complete);
  const rootTotal = sizeMode === "disk" ? data.rootDiskSize : data.rootSize;
  // Only a whole build says what it could not see; a stopped one has not looked everywhere.
  const missing =
    status?.state === "done" && status.complete && !readOnly
      ? unaccountedFor(status.root, data.rootDiskSize, drives)
      : null;
  return (
    <div data-testid="screen-explore" className="flex h-full min-h-[560px] flex-col">
      <PageHeader
        title="Explore"
        className="mb-4"
        subtitle={
          status?.state === "running" ? (
            `Reading ${status.root}…`
          ) : status?.root ? (
            <>
              <span data-testid="explore-root-size" data-size={rootTotal}>
                {formatSize(rootTotal)}
              </span>{" "}
              in {status.root}
              {readOnly && <FromFile file={data.scanFile} />}
              {missing && <Unaccounted {...missing} counted={data.rootDiskSize} />}
            </>
          ) : (
            "Where the space went, folder by folder"
          )
        }
      />
      <TopBar
        data={data}
        explore={explore}
        home={home}
        drives={drives}
        canChooseFolder={canChooseFolder}
        changes={changes}
        changesShown={changesShown}
      />
      {running && <Progress status={status} sizeMode={sizeMode} />}
      {incomplete && !running && (
        <Banner testId="explore-incomplete" tone="warning">
          Incomplete: the build was stopped before it read everything, so these sizes count only
          what was read. Rescan to read it all.
        </Banner>
      )}
      {data.error !== null && (
        <Banner testId="explore-error" tone="danger">
          {data.error}
        </Banner>
      )}
      {changesShown && changes ? (
        <Changes
          changes={changes}
          sizeMode={sizeMode}
          fromFile={readOnly}
          rootSize={data.rootSize}
          rootDiskSize={data.rootDiskSize}
        />
      ) : (
        <Folders {...props} data={data} readOnly={readOnly} />
      )}
    </div>
  );
}

/** The folder shown: its children as a list, and as a treemap. */
function Folders(props: ExploreProps & { data: ExploreData; readOnly: boolean }) {
  const { data, explore, openFile } = props;
  const { status, folder, sizeMode } = data;
  const running = status?.state === "running";
  return (
    <>
      {/* A narrow window gives the list the larger share: its rows need room for the names. */}
      <div className="grid min-h-0 flex-1 grid-cols-[minmax(0,1.6fr)_minmax(0,1fr)] gap-4 xl:grid-cols-[minmax(0,1.15fr)_minmax(0,1fr)]">
        <Card className="flex min-h-0 flex-col p-0">
          {folder ? (
            <>
              <FolderLine key={folder.path} data={data} />
              <ExploreList
                key={`${folder.path}\u0000${sizeMode}`}
                rows={data.rows}
                total={folder.total_children}
                parentSize={sizeIn(folder, sizeMode)}
                sizeMode={sizeMode}
                loadingMore={data.loadingMore}
                busy={data.opening !== null}
                open={explore.open}
                reveal={openFile}
                trash={explore.trash}
                loadMore={explore.loadMore}
                excludeFolder={props.readOnly ? undefined : props.excludeFolder}
                readOnly={props.readOnly}
              />
            </>
          ) : data.opening !== null ? (
            <div className="flex justify-center px-5 py-16">
              <Opening path={data.opening} />
            </div>
          ) : (
            <div className="px-5 py-16 text-center text-[13px] text-text-muted">
              {running ? "Reading the folders…" : "Nothing explored yet"}
            </div>
          )}
        </Card>
        <Card className="flex min-h-0 flex-col p-3.5">
          <Treemap map={data.map} sizeMode={sizeMode} open={explore.open} />
        </Card>
      </div>
    </>
  );
}

/** The mark of a tree read from a scan file: nothing in it is on this machine's disk. */
function FromFile({ file }: { file: string | null }) {
  const name = file === null ? "a scan file" : (file.split(/[/\\]/).pop() ?? file);
  return (
    <>
      {" "}
      <Tooltip content="Read from a file: nothing here can be moved to the Trash or shown in Files">
        <Badge variant="tag" data-testid="explore-from-file" data-file={file ?? ""}>
          from {name}
        </Badge>
      </Tooltip>
    </>
  );
}

/** A listing on its way: a spinner and the folder's name, said once to assistive technology. */
function Opening({ path }: { path: string }) {
  const name = path.split(/[/\\]/).filter(Boolean).pop() ?? path;
  return (
    <span
      role="status"
      data-testid="explore-opening"
      className="flex min-w-0 items-center gap-2 text-[12px] text-text-muted"
    >
      <span
        aria-hidden="true"
        className="inline-block size-3 shrink-0 animate-scan-spin rounded-full border-2 border-accent border-t-transparent"
      />
      <span className="truncate">Opening {name}…</span>
    </span>
  );
}

function Unaccounted(props: { drive: DriveInfo; bytes: number; counted: number }) {
  const { drive, bytes, counted } = props;
  const tip = `${formatSize(drive.used)} used on ${drive.letter} (as df counts it), ${formatSize(counted)} on disk counted here`;
  return (
    <>
      {" · "}
      <Tooltip content={tip}>
        <span data-testid="explore-unaccounted" data-size={bytes}>
          Not accounted for: {formatSize(bytes)} (used by the system, other users or hidden from
          this view)
        </span>
      </Tooltip>
    </>
  );
}

function FolderLine({ data }: { data: ExploreData }) {
  const { folder, sizeMode } = data;
  if (!folder) return null;
  const size = sizeIn(folder, sizeMode);
  return (
    <div className="flex items-baseline justify-between gap-3 border-b border-border px-4 py-2.5 text-[12px] text-text-muted">
      <Tooltip content={folder.path}>
        <span className="truncate font-semibold text-text-main">{folder.name}</span>
      </Tooltip>
      {data.opening !== null && <Opening path={data.opening} />}
      <span className="ml-auto shrink-0">
        {plural(folder.total_children, "item")} ·{" "}
        <span
          data-testid="explore-folder-size"
          data-size={size}
          className="font-mono font-bold text-text-main"
        >
          {formatSize(size)}
        </span>
      </span>
    </div>
  );
}

function Progress({ status, sizeMode }: { status: ExploreStatus; sizeMode: SizeMode }) {
  const figures: [string, string, string][] = [
    ["entries", "Entries", formatCount(status.entries)],
    ["bytes", "Size", formatSize(sizeMode === "disk" ? status.disk_bytes : status.bytes)],
    ["queued", "Folders queued", formatCount(status.folders_queued)],
    ["elapsed", "Elapsed", `${(status.elapsed_ms / 1000).toFixed(1)} s`],
  ];
  return (
    <div
      data-testid="explore-progress"
      role="status"
      className="mb-3 flex items-center gap-6 rounded-xl border border-border bg-surface px-4 py-2.5"
    >
      <span
        aria-hidden="true"
        className="inline-block size-3.5 animate-scan-spin rounded-full border-2 border-accent border-t-transparent"
      />
      <span className="text-[12px] text-text-muted">Reading {status.root}</span>
      {figures.map(([id, label, value]) => (
        <span key={id} className="text-[12px] text-text-dim">
          {label}{" "}
          <span data-testid={`explore-${id}`} className="font-mono font-bold text-text-main">
            {value}
          </span>
        </span>
      ))}
    </div>
  );
}

function Banner(props: { testId: string; tone: "warning" | "danger"; children: React.ReactNode }) {
  return (
    <div
      data-testid={props.testId}
      role={props.tone === "danger" ? "alert" : "note"}
      className={mergeClasses(
        "mb-3 rounded-xl border px-4 py-2.5 text-[12px] [overflow-wrap:anywhere]",
        props.tone === "warning"
          ? "border-[rgba(251,191,36,0.2)] bg-warning-soft text-warning"
          : "border-[rgba(248,113,113,0.2)] bg-danger-soft text-danger",
      )}
    >
      {props.children}
    </div>
  );
}
