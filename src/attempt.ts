// How an action tries a backend call: when the call fails, the error is logged, the user is told
// with the backend's own text where the action says so, and the action goes on with the error
// as a value.

/** A short word to the user about an action that did not do all it was asked. */
export type Notify = (tone: "failed" | "partial", title: string, details: string[]) => void;

export type LogError = (...details: unknown[]) => void;

/** The error text a rejected command carries (the host rejects with an Error of that text). */
export function errorText(error: unknown): string {
  if (error instanceof Error) return error.message;
  return typeof error === "string" ? error : String(error);
}

/** A task's value, or the text of the error it failed with. */
export type Tried<T> = { ok: true; value: T } | { ok: false; error: string };

export interface Said {
  /** What the log says before the error, e.g. "Reading the settings failed:". */
  log: string;
  /** The notice's title; without one, the failure is only logged. */
  title?: string;
}

export type Attempt = <T>(task: () => Promise<T>, said: Said) => Promise<Tried<T>>;

/** The `attempt` of actions that log through `logError` and tell the user through `notify`. */
export function attempter(logError: LogError, notify: Notify): Attempt {
  return async <T>(task: () => Promise<T>, { log, title }: Said): Promise<Tried<T>> => {
    try {
      return { ok: true, value: await task() };
    } catch (error) {
      logError(log, error);
      const text = errorText(error);
      if (title !== undefined) notify("failed", title, [text]);
      return { ok: false, error: text };
    }
  };
}
