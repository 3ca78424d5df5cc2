// A long job of the backend as a screen follows it: started (replacing any other), its status
// pushed by the host and read now and then in case a push goes missing, stopped, and its end
// told to the screen once. Explore's index build and Duplicates' verification are both one.

import { attempter, errorText, type LogError, type Notify } from "./attempt";

/** What the status of every long job says. */
export interface JobStatus {
  state: "idle" | "running" | "done" | "stopped" | "failed";
  root: string;
  error: string;
}

/** How often the status is read while a job runs, in case a push goes missing. */
export const STATUS_POLL_MS = 1000;

/** Whether the job ended with a result: all of it, or what it had when stopped. */
export const jobEnded = (s: JobStatus | null): boolean =>
  s?.state === "done" || s?.state === "stopped";

/** The backend's commands for one kind of job. */
export interface JobCommands<S, A> {
  start: (args: A) => Promise<S>;
  stop: () => Promise<S>;
  status: () => Promise<S>;
}

/** How the log and the notices name one kind of job. */
export interface JobWords {
  /** e.g. "the explore build", for the log. */
  job: string;
  /** The error shown when a failed job gave no reason, e.g. "The build failed". */
  failed: string;
  /** The notice's title when Stop was refused, e.g. "Could not stop the build". */
  cannotStop: string;
}

export interface JobClientDeps<S extends JobStatus, A> {
  commands: JobCommands<S, A>;
  words: JobWords;
  /** Subscribes to the host's pushed statuses of this kind of job; answers the unsubscribe. */
  onProgress: (listener: (status: S) => void) => () => void;
  schedule: (task: () => void, ms: number) => void;
  logError: LogError;
  notify: Notify;
  /** Keeps the job's latest status on the screen, and why it could not run. */
  show: (change: { status?: S; error?: string }) => void;
  /** The job the screen waits for ended with a result. */
  ended: (status: S) => void;
}

export function createJobClient<S extends JobStatus, A>(deps: JobClientDeps<S, A>) {
  const { commands, words, logError } = deps;
  const attempt = attempter(logError, deps.notify);
  let listening = false;
  // A job we started (or took up) whose end the screen waits for.
  let awaiting = false;
  // The root the job we wait for reported; statuses of any other job are not ours.
  let expectedRoot: string | null = null;
  // While a start is on its way, pushes may still come from the job it replaces.
  let starting = false;
  // Only the latest start's answer counts.
  let starts = 0;
  let polling = false;
  const statusLog = `Reading the status of ${words.job} failed:`;

  /** Takes a status, pushed or read, unless it is of a job other than the one waited for. */
  function apply(status: S): void {
    if (awaiting && expectedRoot !== null && status.root !== expectedRoot) return;
    const failed = status.state === "failed";
    deps.show(failed ? { status, error: status.error || words.failed } : { status });
    if (status.state === "running") {
      awaiting = true;
      expectedRoot = status.root;
      poll();
    } else if (jobEnded(status) && awaiting) {
      awaiting = false;
      deps.ended(status);
    } else if (failed) {
      awaiting = false;
    }
  }

  function listen(): void {
    if (listening) return;
    listening = true;
    deps.onProgress((status) => {
      if (!starting) apply(status);
    });
  }

  // The pushes are the news; this slow read only covers one that went missing.
  function poll(): void {
    if (polling) return;
    polling = true;
    deps.schedule(() => {
      polling = false;
      if (!awaiting) return;
      commands.status().then(apply, (error: unknown) => {
        logError(statusLog, error);
      });
    }, STATUS_POLL_MS);
  }

  /** The job's status as the backend has it now, or null when it cannot be read. */
  async function read(): Promise<S | null> {
    listen();
    const got = await attempt(commands.status, { log: statusLog });
    return got.ok ? got.value : null;
  }

  /** Takes up a job found running or ended as the one the screen waits for. */
  function adopt(status: S): void {
    awaiting = true;
    expectedRoot = status.root;
    apply(status);
  }

  /**
   * Starts a job with `args`, replacing any other; its end is told to the screen. A refusal is
   * logged under `log` and shown as the screen's error; a later start's answer overrides both.
   */
  async function start(args: A, log: string): Promise<void> {
    listen();
    awaiting = true;
    expectedRoot = null;
    starting = true;
    const mine = ++starts;
    try {
      const status = await commands.start(args);
      if (mine !== starts) return;
      starting = false;
      expectedRoot = status.root;
      apply(status);
    } catch (error) {
      if (mine !== starts) return;
      starting = false;
      awaiting = false;
      logError(log, error);
      deps.show({ error: errorText(error) });
    }
  }

  async function stop(): Promise<void> {
    const stopped = await attempt(commands.stop, {
      log: `Stopping ${words.job} failed:`,
      title: words.cannotStop,
    });
    if (stopped.ok) apply(stopped.value);
  }

  return {
    apply,
    read,
    adopt,
    start,
    stop,
    /** The screen learnt a job runs that it did not see start: its end is told too. */
    waitForEnd: () => {
      awaiting = true;
    },
    /** Whether the screen waits for a job's end. */
    waiting: () => awaiting,
    /** Whether a start is on its way. */
    starting: () => starting,
  };
}
