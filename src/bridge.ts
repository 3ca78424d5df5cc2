// The one way to the backend and to the window: the host's injected interface when the page
// runs inside the window; in a plain browser, the canned mock answers of a development build
// (a production build holds no mock, and answers every command with an error).

import { JOB_EVENT, type CallCommand, type CommandName, type JobStatusTable } from "./records";
import type { Platform } from "./words";

/** What the window host injects (frozen) before the page's script runs. */
export interface CindralHost {
  /** Which desktop the host runs on; it picks the words the page uses (Trash, Show in Files). */
  platform?: string;
  invoke(name: string, args: Record<string, unknown>): Promise<unknown>;
  minimize(): unknown;
  toggleMaximize(): unknown;
  close(): unknown;
  startDragging(): unknown;
  /** The host's folder chooser: the chosen folder's path, or null when the user cancelled. */
  chooseFolder?(): Promise<string | null>;
  /** The host's chooser of a scan file (an export of a tree); null when the user cancelled. */
  chooseScanFile?(): Promise<string | null>;
}

declare global {
  interface Window {
    __cindral?: CindralHost;
  }
}

const host: CindralHost | undefined = typeof window === "undefined" ? undefined : window.__cindral;

/** Whether the page runs inside the window host; decided once, when the script loads. */
export const hostPresent: boolean = host !== undefined;

/**
 * The platform the host names. In a plain browser the page shows the mock's Windows machine, so
 * it speaks Windows; a host that names nothing known is taken as Windows too, whose words the
 * product started with.
 */
export function hostPlatform(): Platform {
  return host?.platform === "linux" ? "linux" : "windows";
}

export const callCommand = ((name: CommandName, args?: Record<string, unknown>) => {
  if (host) return host.invoke(name, args ?? {});
  // The flag is a constant of the build: a production bundle drops this branch, and with it the
  // mock's import.
  if (import.meta.env.DEV) {
    console.warn(`Cindral host not available; mocking command "${name}"`);
    return import("./mock/backend").then(({ mockCommand }) => mockCommand(name, args ?? {}));
  }
  return Promise.reject(new Error(`Cindral host not available; cannot run "${name}"`));
}) as CallCommand;

// The window operations answer nothing worth waiting for; a refusal must not surface as an
// unhandled rejection either.
function fireAndForget(operation: (h: CindralHost) => unknown): void {
  if (!host) return;
  try {
    const outcome = operation(host);
    if (outcome instanceof Promise) outcome.catch(() => undefined);
  } catch {
    // The window stays as it is; there is nothing the page could do about it.
  }
}

export const minimizeWindow = (): void => {
  fireAndForget((h) => h.minimize());
};
export const toggleMaximizeWindow = (): void => {
  fireAndForget((h) => h.toggleMaximize());
};
export const closeWindow = (): void => {
  fireAndForget((h) => h.close());
};
export const startWindowDrag = (): void => {
  fireAndForget((h) => h.startDragging());
};

/** Whether the user can pick a folder of their own (only the window has a folder chooser). */
export const canChooseFolder: boolean = typeof host?.chooseFolder === "function";

/** Asks the user for a folder; null when cancelled, refused, or there is no chooser. */
export async function chooseFolder(): Promise<string | null> {
  if (typeof host?.chooseFolder !== "function") return null;
  try {
    const chosen = await host.chooseFolder();
    return typeof chosen === "string" && chosen !== "" ? chosen : null;
  } catch {
    return null;
  }
}

/**
 * Asks the user for a scan file (an export of a tree) through the host's file chooser; null when
 * cancelled. Outside the window the development backend answers in the chooser's place; a host
 * without either rejects, and the caller says so.
 */
export async function chooseScanFile(): Promise<string | null> {
  if (typeof host?.chooseScanFile === "function") {
    const chosen = await host.chooseScanFile();
    return typeof chosen === "string" && chosen !== "" ? chosen : null;
  }
  const { path } = await callCommand("choose_scan_file");
  return typeof path === "string" && path !== "" ? path : null;
}

export type JobName = keyof JobStatusTable;

/**
 * Calls `listener` with every status the host pushes for jobs of kind `job`: several times a
 * second while one runs, and once more when it ends. Answers the function that unsubscribes.
 */
export function onJobProgress<K extends JobName>(
  job: K,
  listener: (status: JobStatusTable[K]) => void,
): () => void {
  const handler = (event: Event) => {
    if (!(event instanceof CustomEvent)) return;
    const detail: unknown = event.detail;
    if (typeof detail !== "object" || detail === null) return;
    const { job: kind, status } = detail as { job?: unknown; status?: unknown };
    if (kind !== job || typeof status !== "object" || status === null) return;
    listener(status as JobStatusTable[K]);
  };
  window.addEventListener(JOB_EVENT, handler);
  return () => {
    window.removeEventListener(JOB_EVENT, handler);
  };
}
