// The bar above Explore's views: the root and how to pick another (a folder, or a scan file), the
// size shown, the view (folders or changes), Stop and Rescan, and the folders' crumbs.

import type { ChangesState } from "../changesState";
import type { ExploreData, ExploreState } from "../exploreState";
import { mergeClasses } from "../mergeClasses";
import type { DriveInfo, SizeMode } from "../records";
import { Button } from "./ui/Button";

const CHOOSE = "\u0000choose";

/** The folder a drive entry stands for: its mount point, or a Windows letter's root folder. */
export const driveRoot = (letter: string) => (/^[A-Za-z]:$/.test(letter) ? `${letter}\\` : letter);

export function TopBar(props: {
  data: ExploreData;
  explore: ExploreState;
  home: string;
  drives: DriveInfo[];
  canChooseFolder: boolean;
  changes: ChangesState | undefined;
  changesShown: boolean;
}) {
  const { data, explore, home, drives, changes } = props;
  const root = data.status?.root ?? "";
  const choices = [
    { value: home, label: `Home (${home})` },
    ...drives.map((d) => ({
      value: driveRoot(d.letter),
      label: d.name ? `${d.letter} (${d.name})` : d.letter,
    })),
  ].filter((c, i, all) => c.value !== "" && all.findIndex((o) => o.value === c.value) === i);
  if (root !== "" && !choices.some((c) => c.value === root))
    choices.push({ value: root, label: root });
  const running = data.status?.state === "running";
  return (
    <div className="mb-3 flex flex-wrap items-center gap-2.5">
      <label className="relative flex items-center gap-2 text-[12px] text-text-muted">
        Root
        <select
          data-testid="explore-root"
          value={root === "" ? home : root}
          onChange={(event) => {
            const value = event.target.value;
            void (value === CHOOSE ? explore.chooseRoot() : explore.start(value));
          }}
          className="max-w-[300px] cursor-pointer appearance-none truncate rounded-lg border border-border-active bg-card py-1.5 pr-7 pl-2.5 font-sans text-[12px] text-text-main [color-scheme:dark]"
        >
          {choices.map((c) => (
            <option key={c.value} value={c.value}>
              {c.label}
            </option>
          ))}
          {props.canChooseFolder && <option value={CHOOSE}>Choose folder…</option>}
        </select>
        <span aria-hidden="true" className="pointer-events-none absolute right-2.5 text-[10px]">
          ▾
        </span>
      </label>
      <SizeSwitch mode={data.sizeMode} set={explore.setSizeMode} />
      {changes && <ViewSwitch shown={props.changesShown} show={changes.show} />}
      <div className="ml-auto flex gap-2">
        <Button
          variant="ghost"
          data-testid="explore-open-file"
          className="px-3.5 py-1.5"
          onClick={() => void explore.openScanFile()}
        >
          Open scan file…
        </Button>
        {running && (
          <Button
            variant="danger"
            data-testid="explore-stop"
            className="px-3.5 py-1.5"
            onClick={() => void explore.stop()}
          >
            Stop
          </Button>
        )}
        <Button
          variant="ghost"
          data-testid="explore-rescan"
          className="px-3.5 py-1.5"
          disabled={root === ""}
          onClick={() => void explore.rescan()}
        >
          ↻ Rescan
        </Button>
      </div>
      {!props.changesShown && <Crumbs data={data} open={explore.open} />}
    </div>
  );
}

function SizeSwitch({ mode, set }: { mode: SizeMode; set: (mode: SizeMode) => unknown }) {
  const options: [SizeMode, string][] = [
    ["disk", "Size on disk"],
    ["apparent", "Apparent size"],
  ];
  return (
    <div
      role="group"
      aria-label="Size shown"
      className="flex rounded-lg border border-border-active p-0.5"
    >
      {options.map(([value, label]) => (
        <button
          key={value}
          type="button"
          aria-pressed={mode === value}
          data-testid={`explore-mode-${value}`}
          onClick={() => void set(value)}
          className={mergeClasses(
            "cursor-pointer rounded-md border-0 bg-transparent px-2.5 py-1 font-sans text-[12px] text-text-muted",
            mode === value && "bg-accent-soft text-accent",
          )}
        >
          {label}
        </button>
      ))}
    </div>
  );
}

/** Folders as they are, or what changed between two recorded scans. */
function ViewSwitch({ shown, show }: { shown: boolean; show: (changes: boolean) => unknown }) {
  const options: [boolean, string, string][] = [
    [false, "folders", "Folders"],
    [true, "changes", "Changes"],
  ];
  return (
    <div
      role="group"
      aria-label="View"
      className="flex rounded-lg border border-border-active p-0.5"
    >
      {options.map(([value, id, label]) => (
        <button
          key={id}
          type="button"
          aria-pressed={shown === value}
          data-testid={`explore-view-${id}`}
          onClick={() => void show(value)}
          className={mergeClasses(
            "cursor-pointer rounded-md border-0 bg-transparent px-2.5 py-1 font-sans text-[12px] text-text-muted",
            shown === value && "bg-accent-soft text-accent",
          )}
        >
          {label}
        </button>
      ))}
    </div>
  );
}

function Crumbs({ data, open }: { data: ExploreData; open: (path: string) => unknown }) {
  const crumbs = data.folder?.crumbs ?? [];
  if (crumbs.length === 0) return null;
  return (
    <nav aria-label="Folder path" className="w-full">
      <ol className="flex flex-wrap items-center gap-1 text-[12px]">
        {crumbs.map((crumb, i) => {
          const current = i === crumbs.length - 1;
          return (
            <li key={crumb.path} className="flex items-center gap-1">
              {i > 0 && <span className="text-text-dim">›</span>}
              <button
                type="button"
                data-testid="explore-crumb"
                data-path={crumb.path}
                aria-current={current ? "page" : undefined}
                onClick={() => void open(crumb.path)}
                className={mergeClasses(
                  "cursor-pointer rounded-md border-0 bg-transparent px-1.5 py-0.5 font-sans text-[12px] text-text-muted hover:bg-surface-hover hover:text-text-main",
                  current && "font-semibold text-text-main",
                )}
              >
                {crumb.name}
              </button>
            </li>
          );
        })}
      </ol>
    </nav>
  );
}
