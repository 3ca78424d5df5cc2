// What the user sets that lasts between runs: the scan's two thresholds, where Explore starts
// and which sizes every screen shows, kept by Save; and the folders every scan and cleaning
// leaves out, each added or removed at once.

import { useId, useState, type ReactNode, type SyntheticEvent } from "react";
import type { ForgetOutcome } from "../historyState";
import type { SaveOutcome } from "../settingsState";
import { thresholdText } from "../format";
import type { Settings as SettingsRecord, SettingsArgs, SizeMode } from "../records";
import {
  LARGE_FILE_MB_LIMITS,
  MAX_EXCLUDED_FOLDERS,
  OLD_DOWNLOAD_DAYS_LIMITS,
} from "../settingsState";
import { Card, enterAfter, PageHeader, SectionLabel } from "./common";
import { Button } from "./ui/Button";
import { Check } from "./ui/Check";

export interface SettingsProps {
  settings: SettingsRecord | null;
  /** Why the settings could not be read, when they could not. */
  readError: string | null;
  home: string;
  canChooseFolder: boolean;
  chooseFolder: () => Promise<string | null>;
  save: (next: SettingsArgs) => Promise<SaveOutcome>;
  excludeFolder: (path: string) => Promise<void>;
  includeFolder: (path: string) => Promise<void>;
  reload: () => Promise<void>;
  /** Empties the history of scans, after asking. */
  forgetHistory?: () => Promise<ForgetOutcome>;
}

const fieldClass =
  "rounded-lg border border-border bg-card px-3 py-2 font-mono text-[13px] text-text-main focus-visible:outline-2 focus-visible:outline-accent aria-invalid:border-danger";
const smallButton = "px-3 py-[5px] text-[11px]";

export function Settings(props: SettingsProps) {
  const { settings } = props;
  return (
    <div data-testid="screen-settings">
      <PageHeader
        title="Settings"
        subtitle="Kept between runs. The thresholds apply from the next scan (Rescan, F5)."
      />
      {settings ? (
        <>
          <SettingsForm {...props} settings={settings} />
          <ExcludedFolders {...props} folders={settings.excluded_folders} />
        </>
      ) : (
        <Card className="animate-fade-up" testId="settings-unread">
          <p className="text-[13px] text-text-muted">
            The settings could not be read
            {props.readError === null ? "." : `: ${props.readError}`}
          </p>
          <p className="mt-1 text-xs text-text-dim">
            Nothing is changed until they can be read, so no excluded folder is lost.
          </p>
          <Button
            variant="ghost"
            className={`mt-3 ${smallButton}`}
            onClick={() => void props.reload()}
          >
            Read again
          </Button>
        </Card>
      )}
      {props.forgetHistory && <History forget={props.forgetHistory} />}
    </div>
  );
}

/** The history of scans kept for "what grew", and the way to empty it. */
function History({ forget }: { forget: () => Promise<ForgetOutcome> }) {
  const [outcome, setOutcome] = useState<ForgetOutcome | "busy" | null>(null);
  return (
    <Card className="mt-5 animate-fade-up" style={enterAfter(250)} testId="settings-history">
      <div className="mb-1">
        <SectionLabel>History of scans</SectionLabel>
      </div>
      <p className="mb-3 text-xs text-text-dim">
        Each complete Explore build is recorded on this computer (folder sizes and large files,
        never their contents), with the drives' free space, to show what grew and when a drive will
        be full.
      </p>
      <div className="flex flex-wrap items-center gap-3">
        <Button
          variant="ghost"
          className={smallButton}
          data-testid="settings-forget-history"
          disabled={outcome === "busy"}
          onClick={() => {
            setOutcome("busy");
            void forget().then(setOutcome);
          }}
        >
          Forget history…
        </Button>
        {outcome !== null && outcome !== "busy" && outcome.state === "forgotten" && (
          <span
            role="status"
            data-testid="settings-history-forgotten"
            className="text-xs text-success"
          >
            ✓ History forgotten
          </span>
        )}
        {outcome !== null && outcome !== "busy" && outcome.state === "failed" && (
          <span
            role="alert"
            data-testid="settings-history-error"
            className="text-xs [overflow-wrap:anywhere] text-danger"
          >
            Not forgotten: {outcome.error}
          </span>
        )}
      </div>
    </Card>
  );
}

/** A whole number from `text` within `limits`, or null. */
export function wholeNumberIn(text: string, limits: { min: number; max: number }): number | null {
  if (!/^\s*\d+\s*$/.test(text)) return null;
  const value = Number(text);
  return value >= limits.min && value <= limits.max ? value : null;
}

type SaveState = { state: "idle" | "saving" | "saved" } | { state: "error"; error: string };

function SettingsForm(props: SettingsProps & { settings: SettingsRecord }) {
  const { settings, home } = props;
  const id = useId();
  const [minMb, setMinMb] = useState(String(settings.large_file_min_mb));
  const [days, setDays] = useState(String(settings.old_download_days));
  const [root, setRoot] = useState(settings.explore_root);
  const [sizeMode, setSizeMode] = useState<SizeMode>(settings.size_mode);
  const [save, setSave] = useState<SaveState>({ state: "idle" });

  const mb = wholeNumberIn(minMb, LARGE_FILE_MB_LIMITS);
  const age = wholeNumberIn(days, OLD_DOWNLOAD_DAYS_LIMITS);
  const changed = () => {
    setSave({ state: "idle" });
  };
  // A typed value replaces the field's text and clears the saved / error state.
  const edited = (setText: (value: string) => void) => (value: string) => {
    setText(value);
    changed();
  };

  const submit = async (event: SyntheticEvent) => {
    event.preventDefault();
    if (mb === null || age === null || save.state === "saving") return;
    setSave({ state: "saving" });
    const outcome = await props.save({
      largeFileMinMb: mb,
      oldDownloadDays: age,
      exploreRoot: root,
      sizeMode,
      excludedFolders: [...settings.excluded_folders],
    });
    setSave(outcome.saved ? { state: "saved" } : { state: "error", error: outcome.error });
  };

  return (
    <form
      data-testid="settings-form"
      aria-label="Scan and Explore settings"
      onSubmit={(event) => void submit(event)}
    >
      <Card className="mb-5 animate-fade-up" style={enterAfter(50)}>
        <div className="mb-3">
          <SectionLabel>Scan</SectionLabel>
        </div>
        <NumberField
          id={`${id}-mb`}
          testId="settings-large-mb"
          label="Large files from"
          unit="MiB"
          shownAs={mb === null ? undefined : `= ${thresholdText(mb)}, as sizes are shown`}
          value={minMb}
          limits={LARGE_FILE_MB_LIMITS}
          valid={mb !== null}
          set={edited(setMinMb)}
        />
        <NumberField
          id={`${id}-days`}
          testId="settings-old-days"
          label="Downloads count as old after"
          unit="days"
          value={days}
          limits={OLD_DOWNLOAD_DAYS_LIMITS}
          valid={age !== null}
          set={edited(setDays)}
        />
      </Card>

      <Card className="mb-5 animate-fade-up" style={enterAfter(100)}>
        <div className="mb-3">
          <SectionLabel>Explore</SectionLabel>
        </div>
        <div className="mb-3 flex flex-wrap items-center gap-2 text-[13px]">
          <span className="w-[220px] text-text-muted">Starts at</span>
          <span data-testid="settings-root" className="min-w-0 flex-1 font-mono text-xs break-all">
            {root === "" ? `Home folder${home === "" ? "" : ` (${home})`}` : root}
          </span>
          {props.canChooseFolder && (
            <Button
              variant="ghost"
              className={smallButton}
              data-testid="settings-root-choose"
              onClick={() => {
                void props.chooseFolder().then((chosen) => {
                  if (chosen === null) return;
                  setRoot(chosen === home ? "" : chosen);
                  changed();
                });
              }}
            >
              Choose…
            </Button>
          )}
          {root !== "" && (
            <Button
              variant="ghost"
              className={smallButton}
              onClick={() => {
                setRoot("");
                changed();
              }}
            >
              Use the home folder
            </Button>
          )}
        </div>
      </Card>

      <Card className="mb-5 animate-fade-up" style={enterAfter(150)}>
        <div className="mb-3">
          <SectionLabel>Sizes</SectionLabel>
        </div>
        <label className="flex w-fit cursor-pointer items-center gap-2.5 text-[13px]">
          <Check
            data-testid="settings-apparent"
            checked={sizeMode === "apparent"}
            aria-describedby={`${id}-apparent`}
            onChange={(event) => {
              setSizeMode(event.target.checked ? "apparent" : "disk");
              changed();
            }}
          />
          Show apparent sizes
        </label>
        <p id={`${id}-apparent`} className="mt-1 ml-[26px] text-xs text-text-dim">
          Every screen then shows how long each file is, as du --apparent-size counts, in place of
          the space it takes on disk. A sparse file takes less than its length.
        </p>
      </Card>

      <div className="mb-6 flex items-center gap-3">
        <Button
          type="submit"
          data-testid="settings-save"
          disabled={mb === null || age === null || save.state === "saving"}
          className="disabled:cursor-not-allowed disabled:opacity-50"
        >
          {save.state === "saving" ? "Saving…" : "Save"}
        </Button>
        <SaveStatus save={save} />
      </div>
    </form>
  );
}

function SaveStatus({ save }: { save: SaveState }): ReactNode {
  if (save.state === "saved") {
    return (
      <span role="status" data-testid="settings-saved" className="text-xs text-success">
        ✓ Saved
      </span>
    );
  }
  if (save.state === "error") {
    return (
      <span
        role="alert"
        data-testid="settings-error"
        className="text-xs [overflow-wrap:anywhere] text-danger"
      >
        Not saved: {save.error}
      </span>
    );
  }
  return null;
}

function NumberField(props: {
  id: string;
  testId: string;
  label: string;
  unit: string;
  /** The value in the units sizes are shown in, where the field's own unit differs. */
  shownAs?: string | undefined;
  value: string;
  limits: { min: number; max: number };
  valid: boolean;
  set: (value: string) => void;
}) {
  const { id, limits } = props;
  const range = `${limits.min.toLocaleString("en-US")}–${limits.max.toLocaleString("en-US")} ${props.unit}`;
  return (
    <div className="mb-3 flex flex-wrap items-center gap-2 text-[13px]">
      <label htmlFor={id} className="w-[220px] text-text-muted">
        {props.label}
      </label>
      <input
        id={id}
        data-testid={props.testId}
        type="number"
        inputMode="numeric"
        min={limits.min}
        max={limits.max}
        step={1}
        required
        value={props.value}
        aria-invalid={!props.valid}
        aria-describedby={`${id}-range`}
        onChange={(event) => {
          props.set(event.target.value);
        }}
        className={`${fieldClass} w-[120px]`}
      />
      <span>{props.unit}</span>
      {props.shownAs !== undefined && (
        <span data-testid={`${props.testId}-shown`} className="text-xs text-text-muted">
          {props.shownAs}
        </span>
      )}
      <span
        id={`${id}-range`}
        className={props.valid ? "text-xs text-text-dim" : "text-xs text-danger"}
      >
        {props.valid ? `(${range})` : `Enter a whole number, ${range}`}
      </span>
    </div>
  );
}

function ExcludedFolders(props: SettingsProps & { folders: string[] }) {
  const { folders } = props;
  const id = useId();
  const [typed, setTyped] = useState("");
  const [busy, setBusy] = useState(false);
  const full = folders.length >= MAX_EXCLUDED_FOLDERS;

  const exclude = async (path: string) => {
    setBusy(true);
    await props.excludeFolder(path);
    setBusy(false);
  };

  return (
    <Card className="animate-fade-up" style={enterAfter(200)} testId="settings-excluded">
      <div className="mb-1">
        <SectionLabel>Excluded folders</SectionLabel>
      </div>
      <p className="mb-3 text-xs text-text-dim">
        Left out of every scan and never cleaned, with everything inside. Changes apply at once; a
        folder taken off the list shows again from the next scan.
      </p>
      {folders.length > 0 ? (
        <ul aria-label="Excluded folders" className="mb-3">
          {folders.map((folder) => (
            <li
              key={folder}
              data-testid="settings-excluded-row"
              data-path={folder}
              className="flex items-center gap-2 border-b border-border py-1.5 last:border-b-0"
            >
              <span className="min-w-0 flex-1 font-mono text-xs break-all">{folder}</span>
              <Button
                variant="action"
                aria-label={`Stop excluding ${folder}`}
                data-testid="settings-include"
                onClick={() => void props.includeFolder(folder)}
              >
                Remove
              </Button>
            </li>
          ))}
        </ul>
      ) : (
        <p data-testid="settings-excluded-none" className="mb-3 text-xs text-text-muted">
          No folder is excluded.
        </p>
      )}
      <form
        className="flex flex-wrap items-center gap-2"
        aria-label="Exclude a folder"
        onSubmit={(event) => {
          event.preventDefault();
          const path = typed.trim();
          if (path === "" || busy) return;
          void exclude(path).then(() => {
            setTyped("");
          });
        }}
      >
        <label htmlFor={`${id}-path`} className="sr-only">
          Folder to exclude
        </label>
        <input
          id={`${id}-path`}
          data-testid="settings-exclude-path"
          type="text"
          placeholder="/path/to/folder"
          value={typed}
          disabled={full}
          onChange={(event) => {
            setTyped(event.target.value);
          }}
          className={`${fieldClass} min-w-[240px] flex-1`}
        />
        <Button
          type="submit"
          variant="ghost"
          className={smallButton}
          data-testid="settings-exclude-add"
          disabled={full || busy || typed.trim() === ""}
        >
          Exclude
        </Button>
        {props.canChooseFolder && (
          <Button
            variant="ghost"
            className={smallButton}
            data-testid="settings-exclude-choose"
            disabled={full || busy}
            onClick={() => {
              void props.chooseFolder().then((chosen) => {
                if (chosen !== null) void exclude(chosen);
              });
            }}
          >
            Choose a folder…
          </Button>
        )}
      </form>
      {full && (
        <p className="mt-2 text-xs text-warning">
          The list holds at most {MAX_EXCLUDED_FOLDERS} folders.
        </p>
      )}
    </Card>
  );
}
