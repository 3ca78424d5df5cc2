// The one way to the backend and to the window: the host's injected interface when the page
// runs inside the window, the canned mock answers in a plain browser.

import { mockCommand } from "./mockBackend";
import type { CallCommand, CommandName } from "./records";

/** What the window host injects (frozen) before the page's script runs. */
export interface CindralHost {
  invoke(name: string, args: Record<string, unknown>): Promise<unknown>;
  minimize(): unknown;
  toggleMaximize(): unknown;
  close(): unknown;
  startDragging(): unknown;
}

declare global {
  interface Window {
    __cindral?: CindralHost;
  }
}

const host: CindralHost | undefined = typeof window === "undefined" ? undefined : window.__cindral;

/** Whether the page runs inside the window host; decided once, when the script loads. */
export const hostPresent: boolean = host !== undefined;

export const callCommand = ((name: CommandName, args?: Record<string, unknown>) => {
  if (host) return host.invoke(name, args ?? {});
  console.warn(`Cindral host not available; mocking command "${name}"`);
  return Promise.resolve(mockCommand(name));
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
