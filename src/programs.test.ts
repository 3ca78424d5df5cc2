// The installed applications: launching an uninstaller after a question, and the list read
// again afterwards.

import { describe, expect, test, vi } from "vitest";
import type { AppInfo } from "./records";
import { storeWith } from "./test/store";

const app = (name: string, fields: Partial<AppInfo> = {}): AppInfo => ({
  name,
  publisher: "",
  size: 1,
  ...fields,
});

describe("applications", () => {
  test.each([
    [
      "both texts: the quiet one",
      { uninstall_string: "u", quiet_uninstall_string: "q" },
      "q",
      true,
    ],
    ["only the plain text", { uninstall_string: "u", quiet_uninstall_string: "" }, "u", false],
  ])("uninstall with %s", async (_case, fields, command, quiet) => {
    const gimp = app("Gimp", fields);
    const { store, backend, confirm, schedule } = await storeWith(
      { installedApps: [gimp, app("Inkscape"), app("Gimp")] },
      { uninstall_app: null, get_installed_apps: [app("Gimp")] },
    );
    await store.uninstallApp(gimp);
    expect(confirm).toHaveBeenCalledWith({
      title: "Launch the uninstaller for “Gimp”?",
      detail: "Windows may prompt for confirmation. Cindral will refresh once it finishes.",
      steps: [],
      confirmLabel: "Launch uninstaller",
    });
    expect(backend.calls).toEqual([
      { name: "uninstall_app", args: { uninstallString: command, quiet } },
    ]);
    expect(store.getState().installedApps.map((a) => a.name)).toEqual(["Inkscape"]);
    expect(schedule).toHaveBeenCalledWith(expect.any(Function), 8000);
    (schedule.mock.calls[0]?.[0] as () => void)();
    await vi.waitFor(() => {
      expect(store.getState().installedApps).toEqual([app("Gimp")]);
    });
  });

  test("a failed launch tells the user the backend's text and keeps the app", async () => {
    const gimp = app("Gimp", { uninstall_string: "u" });
    const { store, alert, schedule } = await storeWith(
      { installedApps: [gimp] },
      { uninstall_app: new Error("No such file or directory (os error 2)") },
    );
    await store.uninstallApp(gimp);
    expect(alert).toHaveBeenCalledWith(
      "Failed to launch uninstaller: No such file or directory (os error 2)",
    );
    expect(store.getState().installedApps).toEqual([gimp]);
    expect(schedule).not.toHaveBeenCalled();
  });

  test("a failed refresh keeps the list", async () => {
    const { store, logError } = await storeWith(
      { installedApps: [app("Gimp")] },
      { get_installed_apps: new Error("dpkg locked") },
    );
    await store.refreshApps();
    expect(store.getState().installedApps).toEqual([app("Gimp")]);
    expect(logError).toHaveBeenCalledOnce();
  });
});
