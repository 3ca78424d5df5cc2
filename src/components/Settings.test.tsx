// Settings screen: the thresholds' limits, Save's saved and refused states, the Explore root,
// and the excluded folders added and removed at once.

import { fireEvent, render, screen, within } from "@testing-library/react";
import { describe, expect, test, vi } from "vitest";
import type { SaveOutcome } from "../settingsState";
import { settingsRecord } from "../test/fakeBackend";
import { Settings, wholeNumberIn, type SettingsProps } from "./Settings";

function renderSettings(overrides: Partial<SettingsProps> = {}) {
  const props: SettingsProps = {
    settings: settingsRecord({ excluded_folders: ["/home/ann/VMs", "/srv/backup"] }),
    readError: null,
    home: "/home/ann",
    canChooseFolder: true,
    chooseFolder: vi.fn(() => Promise.resolve<string | null>("/media/usb")),
    save: vi.fn(() => Promise.resolve<SaveOutcome>({ saved: true })),
    excludeFolder: vi.fn(() => Promise.resolve()),
    includeFolder: vi.fn(() => Promise.resolve()),
    reload: vi.fn(() => Promise.resolve()),
    ...overrides,
  };
  render(<Settings {...props} />);
  return props;
}

test.each([
  ["50", 50],
  [" 7 ", 7],
  ["0", null],
  ["1048577", null],
  ["2.5", null],
  ["", null],
  ["-3", null],
])("wholeNumberIn(%j) is %s", (text, value) => {
  expect(wholeNumberIn(text, { min: 1, max: 1_048_576 })).toBe(value);
});

describe("Save", () => {
  test("sends every field with the folders as listed, then says it saved", async () => {
    const props = renderSettings({
      settings: settingsRecord({
        excluded_folders: ["/home/ann/VMs", "/srv/backup"],
        size_mode: "apparent",
      }),
    });
    fireEvent.change(screen.getByTestId("settings-large-mb"), { target: { value: "120" } });
    fireEvent.change(screen.getByTestId("settings-old-days"), { target: { value: "30" } });
    // The record shows apparent sizes; unticking goes back to sizes on disk.
    expect(screen.getByLabelText<HTMLInputElement>("Show apparent sizes").checked).toBe(true);
    fireEvent.click(screen.getByLabelText("Show apparent sizes"));
    fireEvent.click(screen.getByTestId("settings-root-choose"));
    expect(await screen.findByText("/media/usb")).toBeTruthy();
    fireEvent.click(screen.getByTestId("settings-save"));
    expect(await screen.findByTestId("settings-saved")).toBeTruthy();
    expect(props.save).toHaveBeenCalledWith({
      largeFileMinMb: 120,
      oldDownloadDays: 30,
      exploreRoot: "/media/usb",
      sizeMode: "disk",
      excludedFolders: ["/home/ann/VMs", "/srv/backup"],
    });
    // A later change takes the "saved" away until the next Save.
    fireEvent.change(screen.getByTestId("settings-large-mb"), { target: { value: "121" } });
    expect(screen.queryByTestId("settings-saved")).toBeNull();
  });

  test("a refusal shows the backend's reason as an alert", async () => {
    renderSettings({
      save: () =>
        Promise.resolve({ saved: false, error: "settings.json: No space left on device" }),
    });
    fireEvent.click(screen.getByTestId("settings-save"));
    const alert = await screen.findByRole("alert");
    expect(alert.textContent).toBe("Not saved: settings.json: No space left on device");
  });

  test.each([
    ["settings-large-mb", "0"],
    ["settings-large-mb", "2000000"],
    ["settings-old-days", "36501"],
    ["settings-old-days", ""],
  ])("%s = %j is refused before sending: Save is off and the field says why", (id, value) => {
    const props = renderSettings();
    const field = screen.getByTestId(id);
    fireEvent.change(field, { target: { value } });
    expect(field.getAttribute("aria-invalid")).toBe("true");
    const save = screen.getByTestId<HTMLButtonElement>("settings-save");
    expect(save.disabled).toBe(true);
    fireEvent.submit(screen.getByTestId("settings-form"));
    expect(props.save).not.toHaveBeenCalled();
    const hint = document.getElementById(field.getAttribute("aria-describedby") ?? "");
    expect(hint?.textContent).toMatch(/^Enter a whole number, 1–/);
  });

  test("the thresholds name their units and limits, the size one also as sizes are shown", () => {
    renderSettings();
    expect(screen.getByLabelText("Large files from").getAttribute("max")).toBe("1048576");
    expect(screen.getByText("(1–1,048,576 MiB)")).toBeTruthy();
    expect(screen.getByText("(1–36,500 days)")).toBeTruthy();
    const shown = () => screen.queryByTestId("settings-large-mb-shown")?.textContent;
    expect(shown()).toBe("= 52.4 MB, as sizes are shown");
    fireEvent.change(screen.getByTestId("settings-large-mb"), { target: { value: "1024" } });
    expect(shown()).toBe("= 1.1 GB, as sizes are shown");
    fireEvent.change(screen.getByTestId("settings-large-mb"), { target: { value: "0" } });
    expect(shown()).toBeUndefined();
  });
});

describe("Show apparent sizes", () => {
  test("ticked, it saves apparent sizes for every screen; by default it is not", async () => {
    const props = renderSettings({ settings: settingsRecord({ size_mode: "disk" }) });
    const box = screen.getByRole<HTMLInputElement>("checkbox", { name: "Show apparent sizes" });
    expect(box.checked).toBe(false);
    fireEvent.click(box);
    expect(box.checked).toBe(true);
    fireEvent.click(screen.getByTestId("settings-save"));
    expect(await screen.findByTestId("settings-saved")).toBeTruthy();
    expect(props.save).toHaveBeenCalledWith(expect.objectContaining({ sizeMode: "apparent" }));
  });
});

describe("the Explore root", () => {
  test("the home folder by default; a chosen one can go back to it", () => {
    renderSettings({ settings: settingsRecord({ explore_root: "/srv" }) });
    expect(screen.getByTestId("settings-root").textContent).toBe("/srv");
    fireEvent.click(screen.getByText("Use the home folder"));
    expect(screen.getByTestId("settings-root").textContent).toBe("Home folder (/home/ann)");
  });

  test("without a folder chooser (the browser) there is no Choose button", () => {
    renderSettings({ canChooseFolder: false });
    expect(screen.queryByTestId("settings-root-choose")).toBeNull();
    expect(screen.queryByTestId("settings-exclude-choose")).toBeNull();
  });
});

describe("excluded folders", () => {
  test("each is listed with its own named Remove", () => {
    const props = renderSettings();
    const rows = screen.getAllByTestId("settings-excluded-row");
    expect(rows.map((r) => r.dataset.path)).toEqual(["/home/ann/VMs", "/srv/backup"]);
    fireEvent.click(screen.getByRole("button", { name: "Stop excluding /srv/backup" }));
    expect(props.includeFolder).toHaveBeenCalledWith("/srv/backup");
  });

  test("a typed path and a chosen folder are excluded at once", async () => {
    const props = renderSettings({ settings: settingsRecord() });
    expect(screen.getByTestId("settings-excluded-none")).toBeTruthy();
    const typed = screen.getByLabelText("Folder to exclude");
    fireEvent.change(typed, { target: { value: "  /home/ann/Games  " } });
    fireEvent.click(screen.getByTestId("settings-exclude-add"));
    await vi.waitFor(() => {
      expect((typed as HTMLInputElement).value).toBe("");
    });
    fireEvent.click(screen.getByTestId("settings-exclude-choose"));
    await vi.waitFor(() => {
      expect(props.excludeFolder).toHaveBeenCalledTimes(2);
    });
    expect(vi.mocked(props.excludeFolder).mock.calls).toEqual([
      ["/home/ann/Games"],
      ["/media/usb"],
    ]);
  });
});

test("settings that could not be read offer no form, so nothing overwrites them", () => {
  const props = renderSettings({ settings: null, readError: "settings.json: Permission denied" });
  const card = screen.getByTestId("settings-unread");
  expect(card.textContent).toContain(
    "The settings could not be read: settings.json: Permission denied",
  );
  expect(screen.queryByTestId("settings-form")).toBeNull();
  fireEvent.click(within(card).getByText("Read again"));
  expect(props.reload).toHaveBeenCalledOnce();
});

describe("Forget history", () => {
  test.each([
    [
      "emptied",
      { state: "forgotten" as const },
      "settings-history-forgotten",
      "✓ History forgotten",
    ],
    [
      "refused",
      { state: "failed" as const, error: "database is locked" },
      "settings-history-error",
      "Not forgotten: database is locked",
    ],
  ])("%s: says so in the words of the outcome", async (_, outcome, testId, text) => {
    const forgetHistory = vi.fn(() => Promise.resolve(outcome));
    renderSettings({ forgetHistory });
    fireEvent.click(screen.getByTestId("settings-forget-history"));
    expect(forgetHistory).toHaveBeenCalledOnce();
    expect((await screen.findByTestId(testId)).textContent).toBe(text);
  });

  test("declined at the question: nothing is said", async () => {
    const forgetHistory = vi.fn(() => Promise.resolve({ state: "kept" as const }));
    renderSettings({ forgetHistory, settings: null });
    fireEvent.click(screen.getByTestId("settings-forget-history"));
    await vi.waitFor(() => {
      expect(screen.getByTestId("settings-forget-history").hasAttribute("disabled")).toBe(false);
    });
    expect(screen.queryByTestId("settings-history-forgotten")).toBeNull();
    expect(screen.queryByTestId("settings-history-error")).toBeNull();
  });
});
