// The window layout: scan screen hand-over, navigation during the scan, scroll reset, the
// window-wide keys, Rescan and Stop.

import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { describe, expect, test, vi } from "vitest";
import { App, windowShortcut } from "./App";
import { createAppState } from "./appState";
import { exploreIndex } from "./test/exploreFixture";
import { deferred, fakeBackend, plan, removal, scanAnswers } from "./test/fakeBackend";
import { word } from "./words";

test("scan screen first, then the chosen screen; switching screens scrolls to the top", async () => {
  const handover = deferred<undefined>();
  const backend = fakeBackend(scanAnswers());
  const store = createAppState({ call: backend.call, delay: () => handover.promise });
  render(<App store={store} />);
  expect(screen.getByTestId("scan-percent").textContent).toBe("2%");
  expect(screen.getByTestId("scan-status").textContent).toBe("Reading settings...");

  await vi.waitFor(() => {
    expect(screen.getByTestId("scan-status").textContent).toBe("Done!");
  });
  fireEvent.click(screen.getByTestId("nav-large-files"));
  expect(screen.getByTestId("scan-screen")).toBeTruthy();
  expect(screen.getByTestId("nav-badge-large-files").textContent).toBe("2");
  expect(screen.getByTestId("nav-badge-recommendations").textContent).toBe("5");

  await act(async () => {
    handover.resolve(undefined);
    await handover.promise;
  });
  expect(screen.getByTestId("screen-large-files")).toBeTruthy();

  const content = screen.getByTestId("content");
  // jsdom lays nothing out, so give the content area a scroll position it keeps.
  Object.defineProperty(content, "scrollTop", { value: 300, writable: true });
  fireEvent.click(screen.getByTestId("nav-overview"));
  expect(screen.getByTestId("screen-overview")).toBeTruthy();
  expect(content.scrollTop).toBe(0);
});

test("Explore: a breakdown row opens its folder there; a refused move is told in a notice", async () => {
  const index = exploreIndex("/home/ann", { Documents: { "a.pdf": 10, "b.pdf": 5 }, "c.iso": 50 });
  const refusal = "/home/ann/Documents/a.pdf: Operation not permitted (os error 1)";
  index.failOn("/home/ann/Documents/a.pdf", refusal);
  const backend = fakeBackend({
    ...scanAnswers(),
    ...index.answers,
    get_explore_status: index.done(),
  });
  const store = createAppState({
    call: backend.call,
    delay: () => Promise.resolve(),
    confirm: () => true,
    logError: vi.fn(),
    onExploreProgress: () => () => undefined,
  });
  render(<App store={store} />);
  fireEvent.click(await screen.findByTestId("overview-breakdown-explore"));
  expect(screen.getByTestId("nav-explore").dataset.active).toBe("true");
  await vi.waitFor(() => {
    expect(screen.getAllByTestId("explore-row")).toHaveLength(2);
  });
  expect(screen.getAllByTestId("explore-crumb").map((c) => c.textContent)).toEqual([
    "/home/ann",
    "Documents",
  ]);

  const row = screen.getAllByTestId("explore-row")[0] as HTMLElement;
  fireEvent.click(within(row).getByTestId("explore-trash"));
  expect(await screen.findByText(refusal)).toBeTruthy();
  expect(screen.getByTestId("notice").textContent).toContain(
    `Could not move a.pdf to ${word("theTrash")}`,
  );
  expect(screen.getAllByTestId("explore-row").map((r) => r.dataset.size)).toEqual(["10", "5"]);
  expect(screen.queryByTestId("freed-pill")).toBeNull();
});

test.each([
  ["the Smart Clean duplicates row", "nav-recommendations", "rec-verify-dups"],
  ["the Overview's duplicate card", "nav-overview", "stat-Duplicate Sets"],
])("%s opens Duplicates and verifies the home by content", async (_, nav, control) => {
  const backend = fakeBackend({
    ...scanAnswers(),
    get_duplicates_status: { state: "idle", root: "" },
    start_duplicates: ({ rootPath }: { rootPath: string }) => ({
      state: "running",
      root: rootPath,
    }),
  });
  const store = createAppState({
    call: backend.call,
    delay: () => Promise.resolve(),
    logError: vi.fn(),
    onDuplicatesProgress: () => () => undefined,
    schedule: () => undefined,
  });
  render(<App store={store} />);
  fireEvent.click(await screen.findByTestId(nav));
  fireEvent.click(await screen.findByTestId(control));
  expect(await screen.findByTestId("screen-duplicates")).toBeTruthy();
  expect(screen.getByTestId("nav-duplicates").dataset.active).toBe("true");
  await vi.waitFor(() => {
    expect(backend.calls.filter((c) => c.name === "start_duplicates")).toEqual([
      { name: "start_duplicates", args: { rootPath: "/home/ann", minSize: 1024 * 1024 } },
    ]);
  });
  expect(await screen.findByTestId("duplicates-stop")).toBeTruthy();
});

test("the Overview's duplicate card answers Enter like a click", async () => {
  const store = createAppState({
    call: fakeBackend(scanAnswers()).call,
    delay: () => Promise.resolve(),
    logError: vi.fn(),
  });
  const verify = vi.spyOn(store, "verifyDuplicates").mockResolvedValue(undefined);
  render(<App store={store} />);
  const card = await screen.findByTestId("stat-Duplicate Sets");
  expect(card.getAttribute("role")).toBe("button");
  expect(card.tabIndex).toBe(0);
  fireEvent.keyDown(card, { key: "Enter" });
  expect(verify).toHaveBeenCalledTimes(1);
});

describe("window keys", () => {
  const press = (init: KeyboardEventInit) => {
    const event = new KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init });
    act(() => {
      window.dispatchEvent(event);
    });
    return event;
  };

  test.each([
    [{ key: "F5", code: "F5" }, { rescan: true }],
    [{ key: "r", code: "KeyR", ctrlKey: true }, { rescan: true }],
    [{ key: "R", code: "KeyR", ctrlKey: true }, { rescan: true }],
    [{ key: "r", code: "KeyR" }, null],
    [{ key: "R", code: "KeyR", ctrlKey: true, shiftKey: true }, null],
    [{ key: "F5", code: "F5", altKey: true }, null],
    [{ key: "1", code: "Digit1", ctrlKey: true }, { view: "overview" }],
    [{ key: "&", code: "Digit1", ctrlKey: true }, { view: "overview" }],
    [{ key: "8", code: "Digit8", ctrlKey: true }, { view: "settings" }],
    [{ key: "9", code: "Digit9", ctrlKey: true }, null],
    [{ key: "4", code: "Digit4" }, null],
  ])("%j is %j", (init, expected) => {
    const event = {
      key: "",
      code: "",
      ctrlKey: false,
      altKey: false,
      shiftKey: false,
      metaKey: false,
    };
    expect(windowShortcut({ ...event, ...init })).toEqual(expected);
  });

  test("F5 and Ctrl+R scan again, once however often pressed during a scan; the page is not reloaded", async () => {
    const held = deferred<unknown>();
    const answers = scanAnswers();
    let temp: () => unknown = () => answers.get_temp_info;
    const backend = fakeBackend({ ...answers, get_temp_info: () => temp() });
    const store = createAppState({ call: backend.call, delay: () => Promise.resolve() });
    render(<App store={store} />);
    expect(await screen.findByTestId("screen-overview")).toBeTruthy();
    temp = () => held.promise;
    expect(press({ key: "F5", code: "F5" }).defaultPrevented).toBe(true);
    expect(await screen.findByTestId("scan-screen")).toBeTruthy();
    expect(screen.getByTestId<HTMLButtonElement>("titlebar-rescan").disabled).toBe(true);
    press({ key: "r", code: "KeyR", ctrlKey: true });
    press({ key: "F5", code: "F5" });
    held.resolve(answers.get_temp_info);
    expect(await screen.findByTestId("screen-overview")).toBeTruthy();
    expect(backend.names().filter((n) => n === "get_settings")).toHaveLength(2);
    fireEvent.click(screen.getByTestId("titlebar-rescan"));
    expect(await screen.findByTestId("screen-overview")).toBeTruthy();
    expect(backend.names().filter((n) => n === "get_settings")).toHaveLength(3);
  });

  test("Ctrl+digit opens the sidebar's entries, even during the scan", async () => {
    const store = createAppState({
      call: fakeBackend(scanAnswers()).call,
      delay: () => Promise.resolve(),
    });
    render(<App store={store} />);
    press({ key: "4", code: "Digit4", ctrlKey: true });
    expect(store.getState().view).toBe("large-files");
    expect(await screen.findByTestId("screen-large-files")).toBeTruthy();
    press({ key: "8", code: "Digit8", ctrlKey: true });
    expect(await screen.findByTestId("screen-settings")).toBeTruthy();
    expect(screen.getByTestId("nav-settings").getAttribute("aria-current")).toBe("page");
  });

  test("Stop on the scan screen shows the Overview with what was not scanned", async () => {
    const held = deferred<unknown>();
    const backend = fakeBackend({
      ...scanAnswers(),
      find_old_downloads: new Error("Cannot find Downloads folder"),
      get_temp_info: () => held.promise,
    });
    const store = createAppState({
      call: backend.call,
      delay: () => Promise.resolve(),
      logError: vi.fn(),
    });
    render(<App store={store} />);
    expect((await screen.findByTestId("scan-failure")).textContent).toBe(
      "Old downloads: Cannot find Downloads folder",
    );
    fireEvent.click(screen.getByTestId("scan-stop"));
    expect(screen.getByTestId("scan-stop").textContent).toBe("Stopping after this stage…");
    held.resolve({ total_size: 9, total_files: 1 });
    const problems = await screen.findByTestId("overview-scan-problems");
    expect(
      within(problems)
        .getAllByRole("listitem")
        .map((l) => l.textContent),
    ).toEqual([
      "Old downloads: Cannot find Downloads folder",
      "Not scanned: Recycle Bin, Duplicates, Installed apps",
    ]);
    expect(backend.names()).not.toContain("find_duplicates");
  });
});

describe("removals asked in the page's own dialog", () => {
  test("Clean Temp shows the plan, starts on Cancel, and on OK runs only that plan", async () => {
    const shown = plan("clean_temp", [{ name: "crash.dmp", disk_size: 4096 }], 4, 2);
    const backend = fakeBackend({
      ...scanAnswers(),
      preview_clean_temp: shown,
      clean_temp_files: removal(4096, 3),
    });
    const store = createAppState({ call: backend.call, delay: () => Promise.resolve() });
    render(<App store={store} />);
    fireEvent.click(await screen.findByTestId("quick-clean-temp"));
    const dialog = await screen.findByRole("alertdialog", {
      name: "Delete 3 temporary items permanently?",
    });
    expect(within(dialog).getByTestId("confirm-name").textContent).toBe("crash.dmp");
    expect(within(dialog).getByTestId("confirm-more").textContent).toBe("and 2 more");
    expect(document.activeElement).toBe(within(dialog).getByTestId("confirm-cancel"));
    expect(backend.names()).not.toContain("clean_temp_files");
    fireEvent.click(within(dialog).getByTestId("confirm-ok"));
    expect((await screen.findByTestId("freed-pill")).textContent).toBe("✓ 4.1 KB freed");
    expect(backend.calls.find((c) => c.name === "clean_temp_files")?.args).toEqual({ planId: 4 });
    expect(screen.queryByRole("alertdialog")).toBeNull();
  });

  test("a file moved to the trash in Explore leaves Large Files and Smart Clean at once", async () => {
    const index = exploreIndex("/home/ann", { "a.mp4": 300, Docs: { "b.pdf": 5 } });
    const backend = fakeBackend({
      ...scanAnswers(),
      ...index.answers,
      get_explore_status: index.done(),
    });
    const store = createAppState({
      call: backend.call,
      delay: () => Promise.resolve(),
      onExploreProgress: () => () => undefined,
    });
    render(<App store={store} />);
    fireEvent.click(await screen.findByTestId("nav-explore"));
    await vi.waitFor(() => {
      expect(screen.getAllByTestId("explore-row")).toHaveLength(2);
    });
    const row = screen.getAllByTestId("explore-row")[0] as HTMLElement;
    fireEvent.click(within(row).getByTestId("explore-trash"));
    const dialog = await screen.findByRole("alertdialog", {
      name: `Move “a.mp4” to ${word("theTrash")}?`,
    });
    fireEvent.click(within(dialog).getByTestId("confirm-ok"));
    expect((await screen.findByTestId("moved-pill")).textContent).toBe(
      `↩ 300 B moved to ${word("trash")}`,
    );
    expect(screen.queryByTestId("freed-pill")).toBeNull();
    expect(screen.getByTestId("nav-badge-large-files").textContent).toBe("1");
    fireEvent.click(screen.getByTestId("nav-large-files"));
    expect(screen.getAllByTestId("large-file-row").map((r) => r.textContent)).toEqual([
      expect.stringContaining("b.iso"),
    ]);
    fireEvent.click(screen.getByTestId("nav-recommendations"));
    expect(screen.getByTestId("rec-large").textContent).toContain("1 file");
  });

  test("F5 on Explore builds its index again", async () => {
    const index = exploreIndex("/home/ann", { Docs: { "b.pdf": 5 } });
    const backend = fakeBackend({
      ...scanAnswers(),
      ...index.answers,
      get_explore_status: index.done(),
      start_explore: { ...index.done(), state: "running" },
    });
    const store = createAppState({
      call: backend.call,
      delay: () => Promise.resolve(),
      onExploreProgress: () => () => undefined,
      schedule: () => undefined,
    });
    render(<App store={store} />);
    fireEvent.click(await screen.findByTestId("nav-explore"));
    await vi.waitFor(() => {
      expect(screen.getAllByTestId("explore-row")).toHaveLength(1);
    });
    expect(backend.names()).not.toContain("start_explore");
    act(() => {
      window.dispatchEvent(new KeyboardEvent("keydown", { key: "F5", code: "F5", bubbles: true }));
    });
    await vi.waitFor(() => {
      expect(backend.calls.filter((c) => c.name === "start_explore")).toEqual([
        { name: "start_explore", args: { rootPath: "/home/ann" } },
      ]);
    });
    expect(await screen.findByTestId("screen-explore")).toBeTruthy();
  });
});
