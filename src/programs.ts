// The installed applications: what the screen tells of each, the launch of an uninstaller after a
// question, and the list read again once the uninstaller has had time to finish.

import type { Core } from "./appState";
import { plainRequest, type ConfirmRequest } from "./confirmation";
import { isLossy, LOSSY_NAME_REASON } from "./outcome";
import type { AppInfo } from "./records";
import { word } from "./words";

/** How long after a launch the list is read again: an uninstaller takes a while. */
export const APPS_REREAD_MS = 8000;

const nonEmpty = (text: string | undefined): text is string =>
  typeof text === "string" && text !== "";

export const hasCache = (app: AppInfo): boolean => (app.cache_size ?? 0) > 0;
export const hasUninstaller = (app: AppInfo): boolean =>
  nonEmpty(app.uninstall_string) || nonEmpty(app.quiet_uninstall_string);
export const isUnused = (app: AppInfo): boolean =>
  typeof app.days_since_used === "number" && app.days_since_used >= 90;

/** The question before an uninstaller is launched: it removes nothing by itself. */
export const uninstallRequest = (app: AppInfo): ConfirmRequest =>
  plainRequest(
    `Launch the uninstaller for “${app.name}”?`,
    `${word("uninstallPrompt")} Cindral will refresh once it finishes.`,
    "Launch uninstaller",
  );

export interface ProgramsHooks {
  alert: (message: string) => void;
  schedule: (task: () => void, ms: number) => void;
}

export function createPrograms(core: Core, hooks: ProgramsHooks) {
  const { call, update, attempt } = core;

  async function refreshApps(): Promise<void> {
    const read = await attempt(() => call("get_installed_apps"), {
      log: "Reading installed apps failed:",
    });
    if (read.ok) update({ installedApps: read.value });
  }

  /** Launches the app's uninstaller (the quiet one when there is one), after a question. */
  async function uninstallApp(app: AppInfo): Promise<void> {
    const quiet = nonEmpty(app.quiet_uninstall_string);
    const command = quiet ? app.quiet_uninstall_string : app.uninstall_string;
    if (!nonEmpty(command)) return;
    if (isLossy(command)) {
      const title = `Could not launch the uninstaller for "${app.name}"`;
      core.notify("failed", title, [LOSSY_NAME_REASON]);
      return;
    }
    if (!(await core.confirm(uninstallRequest(app)))) return;
    const launched = await attempt(
      () => call("uninstall_app", { uninstallString: command, quiet }),
      { log: `Uninstalling ${app.name} failed:` },
    );
    if (!launched.ok) {
      hooks.alert(`Failed to launch uninstaller: ${launched.error}`);
      return;
    }
    update((s) => ({ installedApps: s.installedApps.filter((a) => a.name !== app.name) }));
    hooks.schedule(() => void refreshApps(), APPS_REREAD_MS);
  }

  return { uninstallApp, refreshApps };
}
