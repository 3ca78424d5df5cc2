// Duplicates: the scan's same-size sets until a verification by content has run, the job's
// progress while it runs, then the verified groups with their copies to pick for the trash.

import { memo, useEffect, useId, useState, type ReactNode } from "react";
import { foldersOf, selectedCopies } from "../duplicateSelection";
import {
  DEFAULT_MIN_SIZE,
  useDuplicatesData,
  type DuplicatesData,
  type DuplicatesState,
} from "../duplicatesState";
import { formatCount, formatSize, parseTime, plural, timeAgo } from "../format";
import { mergeClasses } from "../mergeClasses";
import { isLossy } from "../outcome";
import type { DriveInfo, DuplicateGroup, DuplicatesStatus, VerifiedGroup } from "../records";
import { word } from "../words";
import { Card, cardClass, EmptyState, PageHeader, SectionLabel } from "./common";
import { Button } from "./ui/Button";
import { useRovingRows } from "./ui/useRovingRows";

export interface DuplicatesProps {
  duplicates: DuplicatesState;
  /** The scan's groups of same-size files, not compared by content. */
  unverified: DuplicateGroup[];
  home: string;
  drives: DriveInfo[];
  canChooseFolder: boolean;
  chooseFolder: () => Promise<string | null>;
  openFile: (path: string) => unknown;
}

/** Groups shown at a time; more come by a button, so hundreds of groups stay quick. */
export const GROUP_PAGE = 50;
/** Copies shown per group until the user asks for all of them. */
export const COPY_PAGE = 20;

const UNITS = [
  ["B", 1],
  ["KiB", 1024],
  ["MiB", 1024 ** 2],
  ["GiB", 1024 ** 3],
] as const;
type Unit = (typeof UNITS)[number][0];

/** The byte count of a size typed as `text` in `unit`; null unless it is at least 1 byte. */
export function parseMinSize(text: string, unit: Unit): number | null {
  if (!/^\s*\d+(\.\d+)?\s*$/.test(text)) return null;
  const factor = UNITS.find(([u]) => u === unit)?.[1] ?? 1;
  const value = Math.round(Number(text) * factor);
  return value >= 1 && Number.isSafeInteger(value) ? value : null;
}

const CHOOSE = "\u0000choose";
const driveRoot = (letter: string) => (/^[A-Za-z]:$/.test(letter) ? `${letter}\\` : letter);
const sum = <T,>(list: readonly T[], value: (item: T) => number) =>
  list.reduce((total, item) => total + value(item), 0);

export function Duplicates(props: DuplicatesProps) {
  const { duplicates } = props;
  const data = useDuplicatesData(duplicates);
  useEffect(() => {
    void duplicates.activate();
  }, [duplicates]);
  const { status, result } = data;
  const running = status?.state === "running";
  const incomplete = !running && (status?.state === "stopped" || result?.complete === false);
  return (
    <div data-testid="screen-duplicates">
      <PageHeader
        title="Duplicates"
        className="mb-4"
        subtitle={
          result
            ? `${plural(result.groups.length, "group")} verified by content under ${status?.root ?? ""}`
            : "Files with the same content, compared byte for byte"
        }
      />
      <Controls {...props} data={data} />
      {running && <Progress status={status} />}
      {incomplete && (
        <Banner testId="duplicates-incomplete" tone="warning">
          Incomplete: the verification was stopped before it read every file, so only the groups
          verified so far are listed. Verify again to read them all.
        </Banner>
      )}
      {data.error !== null && (
        <Banner testId="duplicates-error" tone="danger">
          {data.error}
        </Banner>
      )}
      {result ? (
        <Verified data={data} duplicates={duplicates} openFile={props.openFile} />
      ) : (
        !running && <Unverified groups={props.unverified} />
      )}
    </div>
  );
}

function Unverified({ groups }: { groups: DuplicateGroup[] }) {
  return (
    <Card testId="duplicates-unverified" className="animate-fade-up">
      <SectionLabel>From the scan · same size only</SectionLabel>
      <div className="mt-2 text-sm">
        <span data-testid="duplicates-unverified-sets" className="font-mono font-bold">
          {formatCount(groups.length)}
        </span>{" "}
        {groups.length === 1 ? "set of files shares" : "sets of files share"} a size, which may
        waste{" "}
        <span className="font-mono font-bold">
          {formatSize(sum(groups, (g) => g.wasted_space))}
        </span>
        .
      </div>
      <div className="mt-1 text-[12px] text-text-muted">
        Files of the same size are not necessarily equal. Verify by content to see which really are
        copies of each other.
      </div>
    </Card>
  );
}

function Controls(props: DuplicatesProps & { data: DuplicatesData }) {
  const { data, duplicates, home, drives } = props;
  const status = data.status;
  const [root, setRoot] = useState<string | null>(null);
  const [amount, setAmount] = useState(String(DEFAULT_MIN_SIZE / 1024 ** 2));
  const [unit, setUnit] = useState<Unit>("MiB");
  const hintId = useId();
  const chosenRoot = root ?? (status?.root || home);
  const minSize = parseMinSize(amount, unit);
  const running = status?.state === "running";
  const choices = [
    { value: home, label: `Home (${home})` },
    ...drives.map((d) => ({
      value: driveRoot(d.letter),
      label: d.name ? `${d.letter} (${d.name})` : d.letter,
    })),
  ].filter((c, i, all) => c.value !== "" && all.findIndex((o) => o.value === c.value) === i);
  if (chosenRoot !== "" && !choices.some((c) => c.value === chosenRoot))
    choices.push({ value: chosenRoot, label: chosenRoot });
  const field = fieldLook;
  return (
    <div className="mb-3 flex flex-wrap items-center gap-2.5">
      <label className="relative flex items-center gap-2 text-[12px] text-text-muted">
        Folder
        <select
          data-testid="duplicates-root"
          value={chosenRoot}
          disabled={running}
          onChange={(event) => {
            const value = event.target.value;
            if (value !== CHOOSE) {
              setRoot(value);
              return;
            }
            void props.chooseFolder().then((chosen) => {
              if (chosen !== null) setRoot(chosen);
            });
          }}
          className={mergeClasses(field, selectLook, "max-w-[300px] truncate")}
        >
          {choices.map((c) => (
            <option key={c.value} value={c.value}>
              {c.label}
            </option>
          ))}
          {props.canChooseFolder && <option value={CHOOSE}>Choose folder…</option>}
        </select>
        <Arrow />
      </label>
      <label className="flex items-center gap-2 text-[12px] text-text-muted">
        Files of at least
        <input
          data-testid="duplicates-min-size"
          type="number"
          inputMode="decimal"
          min={0}
          step="any"
          value={amount}
          disabled={running}
          aria-invalid={minSize === null}
          aria-describedby={minSize === null ? hintId : undefined}
          onChange={(event) => {
            setAmount(event.target.value);
          }}
          className={mergeClasses(field, "w-[84px] font-mono", minSize === null && "border-danger")}
        />
      </label>
      <span className="relative flex items-center">
        <select
          aria-label="Unit of the smallest size"
          data-testid="duplicates-min-unit"
          value={unit}
          disabled={running}
          onChange={(event) => {
            setUnit(event.target.value as Unit);
          }}
          className={mergeClasses(field, selectLook)}
        >
          {UNITS.map(([u]) => (
            <option key={u} value={u}>
              {u}
            </option>
          ))}
        </select>
        <Arrow />
      </span>
      {minSize === null && (
        <span
          id={hintId}
          data-testid="duplicates-min-size-hint"
          className="text-[12px] text-danger"
        >
          Enter a size of at least 1 byte
        </span>
      )}
      <div className="ml-auto flex gap-2">
        {running ? (
          <Button
            variant="danger"
            data-testid="duplicates-stop"
            className={focusRing}
            onClick={() => void duplicates.stop()}
          >
            Stop
          </Button>
        ) : (
          <Button
            variant="primary"
            data-testid="duplicates-verify"
            className={mergeClasses(focusRing, "disabled:cursor-not-allowed disabled:opacity-50")}
            disabled={minSize === null || chosenRoot === ""}
            onClick={() => {
              if (minSize !== null) void duplicates.start(chosenRoot, minSize);
            }}
          >
            Verify by content
          </Button>
        )}
      </div>
    </div>
  );
}

const fieldLook =
  "rounded-lg border border-border-active bg-card py-1.5 px-2.5 font-sans text-[12px] text-text-main [color-scheme:dark] focus-visible:outline-2 focus-visible:outline-accent disabled:opacity-50";
// The native look of a select differs from one engine to the next; the page draws its own arrow.
const selectLook = "cursor-pointer appearance-none pr-7";

function Arrow() {
  return (
    <span aria-hidden="true" className="pointer-events-none absolute right-2.5 text-[10px]">
      ▾
    </span>
  );
}

const focusRing =
  "focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-accent";

function Progress({ status }: { status: DuplicatesStatus }) {
  const share = status.bytes_to_hash > 0 ? status.bytes_hashed / status.bytes_to_hash : 0;
  const percent = Math.min(100, Math.max(0, share * 100));
  return (
    <div
      data-testid="duplicates-progress"
      role="status"
      className="mb-3 rounded-xl border border-border bg-surface px-4 py-3"
    >
      <div className="mb-2 flex flex-wrap items-center gap-x-6 gap-y-1 text-[12px] text-text-dim">
        <span className="text-text-muted">Comparing files under {status.root}</span>
        <span>
          Read{" "}
          <span data-testid="duplicates-bytes" className="font-mono font-bold text-text-main">
            {formatSize(status.bytes_hashed)} of {formatSize(status.bytes_to_hash)}
          </span>
        </span>
        <span>
          Files{" "}
          <span data-testid="duplicates-files" className="font-mono font-bold text-text-main">
            {formatCount(status.files_hashed)} of {formatCount(status.files)}
          </span>
        </span>
        <span>
          Skipped{" "}
          <span data-testid="duplicates-skipped" className="font-mono font-bold text-text-main">
            {formatCount(status.skipped)}
          </span>
        </span>
      </div>
      <div
        role="progressbar"
        aria-label="Bytes compared"
        aria-valuemin={0}
        aria-valuemax={100}
        aria-valuenow={Math.round(percent)}
        aria-valuetext={`${formatSize(status.bytes_hashed)} of ${formatSize(status.bytes_to_hash)}`}
        data-testid="duplicates-bar"
        className="h-[5px] overflow-hidden rounded-[3px] bg-track"
      >
        <div className="h-full rounded-[3px] bg-accent" style={{ width: `${percent}%` }} />
      </div>
      <div
        data-testid="duplicates-current"
        className="mt-2 truncate font-mono text-[11px] text-text-dim"
        title={status.current_file}
      >
        {status.current_file || " "}
      </div>
    </div>
  );
}

function Verified(props: {
  data: DuplicatesData;
  duplicates: DuplicatesState;
  openFile: (path: string) => unknown;
}) {
  const { data, duplicates } = props;
  const groups = data.result?.groups ?? [];
  const [shown, setShown] = useState(GROUP_PAGE);
  const visible = groups.slice(0, shown);
  const roving = useRovingRows(visible.length);
  if (groups.length === 0) {
    return (
      <Card>
        <EmptyState
          glyph="✨"
          text={
            data.moved
              ? "No duplicate copies are left"
              : "No files with the same content were found"
          }
        />
      </Card>
    );
  }
  const picked = selectedCopies(groups, data.selected);
  return (
    <>
      <Helpers data={data} duplicates={duplicates} groups={groups} picked={picked} />
      <div
        role="list"
        aria-label="Groups of identical files"
        className="flex flex-col gap-2.5"
        {...roving.listProps}
      >
        {visible.map((group, index) => (
          <GroupCard
            key={group.id}
            row={index}
            tabIndex={roving.controlTab(index)}
            group={group}
            selected={data.selected}
            refused={data.refused}
            toggle={duplicates.toggle}
            openFile={props.openFile}
          />
        ))}
      </div>
      {groups.length > shown && (
        <div className="mt-3 flex items-center gap-3 text-[12px] text-text-muted">
          Showing {formatCount(shown)} of {formatCount(groups.length)} groups
          <Button
            variant="ghost"
            data-testid="duplicates-more"
            className={mergeClasses(focusRing, "px-3.5 py-1.5")}
            onClick={() => {
              setShown((n) => n + GROUP_PAGE);
            }}
          >
            Show {formatCount(Math.min(GROUP_PAGE, groups.length - shown))} more
          </Button>
        </div>
      )}
    </>
  );
}

function Helpers(props: {
  data: DuplicatesData;
  duplicates: DuplicatesState;
  groups: VerifiedGroup[];
  picked: { paths: string[]; size: number };
}) {
  const { data, duplicates, groups, picked } = props;
  const folders = foldersOf(groups);
  const [folder, setFolder] = useState<string | null>(null);
  const chosenFolder = folder !== null && folders.includes(folder) ? folder : (folders[0] ?? "");
  const result = data.result;
  const wasted = sum(groups, (g) => g.wasted_space);
  return (
    <Card className="mb-3 p-4">
      <div className="mb-3 flex flex-wrap items-baseline gap-x-5 gap-y-1 text-[12px] text-text-muted">
        <span data-testid="duplicates-summary">
          <span className="font-mono font-bold text-text-main">{formatCount(groups.length)}</span>{" "}
          groups · <span className="font-mono font-bold text-text-main">{formatSize(wasted)}</span>{" "}
          in extra copies
        </span>
        {result && result.skipped > 0 && (
          <span>
            {result.skipped === 1
              ? "1 file changed while being read and was left out"
              : `${formatCount(result.skipped)} files changed while being read and were left out`}
          </span>
        )}
      </div>
      <div
        role="group"
        aria-label="Select in every group"
        className="flex flex-wrap items-center gap-2"
      >
        <span className="text-[12px] text-text-dim">Select in every group:</span>
        <Button
          variant="ghost"
          data-testid="duplicates-keep-newest"
          className={mergeClasses(focusRing, "px-3 py-1.5 text-[12px]")}
          onClick={() => {
            duplicates.selectBy({ kind: "newest" });
          }}
        >
          All but the newest
        </Button>
        <Button
          variant="ghost"
          data-testid="duplicates-keep-oldest"
          className={mergeClasses(focusRing, "px-3 py-1.5 text-[12px]")}
          onClick={() => {
            duplicates.selectBy({ kind: "oldest" });
          }}
        >
          All but the oldest
        </Button>
        <Button
          variant="ghost"
          data-testid="duplicates-keep-folder"
          className={mergeClasses(focusRing, "px-3 py-1.5 text-[12px]")}
          disabled={chosenFolder === ""}
          onClick={() => {
            duplicates.selectBy({ kind: "folder", folder: chosenFolder });
          }}
        >
          All but the one in folder
        </Button>
        <span className="relative flex items-center">
          <select
            aria-label="Folder whose copy is kept"
            data-testid="duplicates-folder"
            value={chosenFolder}
            onChange={(event) => {
              setFolder(event.target.value);
            }}
            className={mergeClasses(fieldLook, selectLook, "max-w-[320px] truncate")}
          >
            {folders.map((f) => (
              <option key={f} value={f}>
                {f}
              </option>
            ))}
          </select>
          <Arrow />
        </span>
        <Button
          variant="ghost"
          data-testid="duplicates-clear"
          className={mergeClasses(focusRing, "px-3 py-1.5 text-[12px]")}
          disabled={picked.paths.length === 0}
          onClick={duplicates.clearSelection}
        >
          Clear
        </Button>
        <div className="ml-auto flex items-center gap-3">
          <span data-testid="duplicates-selected" className="text-[12px] text-text-muted">
            {formatCount(picked.paths.length)} selected · {formatSize(picked.size)}
          </span>
          <Button
            variant="danger"
            data-testid="duplicates-trash"
            className={mergeClasses(
              focusRing,
              "px-4 py-1.5 disabled:cursor-not-allowed disabled:opacity-40",
            )}
            disabled={picked.paths.length === 0 || data.trashing}
            onClick={() => void duplicates.trashSelected()}
          >
            {word("moveSelectedToTrash")}
          </Button>
        </div>
      </div>
    </Card>
  );
}

interface GroupCardProps {
  /** The group's place in the list, and the tab index of its controls (see useRovingRows). */
  row: number;
  tabIndex: 0 | -1;
  group: VerifiedGroup;
  selected: ReadonlySet<string>;
  refused: string | null;
  toggle: (group: VerifiedGroup, path: string) => void;
  openFile: (path: string) => unknown;
}

// A click redraws only the groups whose copies' picks changed.
const sameGroupView = (a: GroupCardProps, b: GroupCardProps) =>
  a.group === b.group &&
  a.row === b.row &&
  a.tabIndex === b.tabIndex &&
  a.toggle === b.toggle &&
  a.openFile === b.openFile &&
  a.group.files.every(
    (f) =>
      a.selected.has(f.path) === b.selected.has(f.path) &&
      (a.refused === f.path) === (b.refused === f.path),
  );

const GroupCard = memo(function GroupCard(props: GroupCardProps) {
  const { group, selected, refused } = props;
  const [all, setAll] = useState(false);
  const files = all ? group.files : group.files.slice(0, COPY_PAGE);
  const hidden = group.files.slice(files.length);
  const hiddenPicked = hidden.filter((f) => selected.has(f.path)).length;
  return (
    <div
      data-testid="duplicates-group"
      role="listitem"
      aria-label={`${plural(group.count, "copy", "copies")} of ${formatSize(group.size)}`}
      data-row={props.row}
      tabIndex={props.tabIndex}
      className={mergeClasses(cardClass, "p-0")}
    >
      <div className="flex flex-wrap items-baseline gap-x-4 border-b border-border px-4 py-2.5 text-[12px] text-text-muted">
        <span className="font-mono text-[13px] font-bold text-text-main">
          {formatSize(group.size)}
        </span>
        <span>{plural(group.count, "copy", "copies")}</span>
        <span>
          <span className="font-mono font-bold text-warning">{formatSize(group.wasted_space)}</span>{" "}
          wasted
        </span>
      </div>
      <ul>
        {files.map((file) => (
          <CopyRow
            key={file.path}
            path={file.path}
            name={file.name}
            folder={file.folder}
            modified={file.modified}
            checked={selected.has(file.path)}
            refused={refused === file.path}
            tabIndex={props.tabIndex}
            toggle={() => {
              props.toggle(group, file.path);
            }}
            openFile={props.openFile}
          />
        ))}
      </ul>
      {hidden.length > 0 && (
        <div className="px-4 py-2 text-[12px] text-text-muted">
          {formatCount(hidden.length)} more {hidden.length === 1 ? "copy" : "copies"}
          {hiddenPicked > 0 ? ` (${formatCount(hiddenPicked)} selected)` : ""}{" "}
          <Button
            variant="action"
            tabIndex={props.tabIndex}
            data-testid="duplicates-all-copies"
            onClick={() => {
              setAll(true);
            }}
          >
            Show all {formatCount(group.files.length)}
          </Button>
        </div>
      )}
    </div>
  );
}, sameGroupView);

function CopyRow(props: {
  path: string;
  name: string;
  folder: string;
  modified: string;
  checked: boolean;
  refused: boolean;
  tabIndex: 0 | -1;
  toggle: () => void;
  openFile: (path: string) => unknown;
}) {
  const hintId = useId();
  const time = parseTime(props.modified);
  const lossy = isLossy(props.path);
  return (
    <li
      data-testid="duplicates-copy"
      data-path={props.path}
      data-modified={props.modified}
      data-selected={props.checked}
      className="border-b border-border px-4 py-2 last:border-b-0"
    >
      <div className="flex items-center gap-3">
        <input
          type="checkbox"
          data-testid="duplicates-check"
          aria-label={`Select ${props.path}`}
          aria-describedby={props.refused ? hintId : undefined}
          tabIndex={props.tabIndex}
          checked={props.checked}
          onChange={props.toggle}
          className="grid size-4 shrink-0 cursor-pointer appearance-none place-content-center rounded-[5px] border-2 border-text-dim bg-transparent before:text-[10px] before:leading-none before:font-bold before:text-white checked:border-accent checked:bg-accent checked:before:content-['✓'] focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-accent"
        />
        <div className="min-w-0 flex-1">
          <div className="truncate text-[13px]" title={props.path}>
            {props.name}
          </div>
          <div className="truncate text-[11px] text-text-dim" title={props.folder}>
            {props.folder}
          </div>
        </div>
        <div
          className="shrink-0 text-right text-[11px] text-text-muted"
          title={Number.isNaN(time) ? props.modified : new Date(time).toLocaleString()}
        >
          <div data-testid="duplicates-modified">
            {Number.isNaN(time) ? props.modified : new Date(time).toLocaleString()}
          </div>
          <div className="text-text-dim">{timeAgo(props.modified)}</div>
        </div>
        <Button
          variant="action"
          tabIndex={props.tabIndex}
          title={word("showInFolder")}
          aria-label={`Show ${props.path} in ${word("fileManager")}`}
          disabled={lossy}
          onClick={() => void props.openFile(props.path)}
        >
          Show
        </Button>
      </div>
      {props.refused && (
        <div
          id={hintId}
          role="alert"
          data-testid="duplicates-refused"
          className="mt-1.5 text-[12px] text-warning"
        >
          This is the last unselected copy of its group: one copy always stays.
        </div>
      )}
    </li>
  );
}

function Banner(props: { testId: string; tone: "warning" | "danger"; children: ReactNode }) {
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
