// Every screen that can show or act on a path: a name that was not valid UTF-8 is shown, but
// its action is disabled with the reason, so the page never hands such a path back.

import { fireEvent, render, screen } from "@testing-library/react";
import { expect, test, vi } from "vitest";
import type { AppInfo } from "../records";
import { drive, file } from "../test/fakeBackend";
import { Applications } from "./Applications";
import { Categories } from "./Categories";
import { Overview } from "./Overview";
import { Recommendations } from "./Recommendations";

const REASON = "This name is not valid UTF-8, so Cindral cannot act on it safely";
const lossy = file("clip\uFFFD.mp4", 9e7);

test.each([
  [
    "Overview's largest files",
    (openFile: () => void) => (
      <Overview
        systemInfo={null}
        drive={drive("/")}
        categories={[]}
        largeFiles={[lossy]}
        tempInfo={null}
        recycleBin={null}
        oldDownloads={[]}
        duplicates={[]}
        installedApps={[]}
        setView={vi.fn()}
        quickCleanTemp={vi.fn()}
        quickEmptyBin={vi.fn()}
        openFile={openFile}
      />
    ),
    "Open in Explorer",
  ],
  [
    "the Smart Clean file preview",
    (openFile: () => void) => (
      <Recommendations
        tempInfo={null}
        recycleBin={null}
        oldDownloads={[lossy]}
        duplicates={[]}
        largeFiles={[]}
        selected={new Set()}
        expanded="downloads"
        toggleSelect={vi.fn()}
        toggleExpand={vi.fn()}
        selectSafe={vi.fn()}
        executeClean={vi.fn()}
        openFile={openFile}
      />
    ),
    // The glyph-only button is named for what it does.
    /^Open in Explorer: /,
  ],
])("%s: the button is disabled and says why", (_case, screenOf, label) => {
  const openFile = vi.fn();
  render(screenOf(openFile));
  const button = screen.getByRole("button", { name: label, description: REASON });
  expect((button as HTMLButtonElement).disabled).toBe(true);
  expect(button.title).toBe(REASON);
  fireEvent.click(button);
  expect(openFile).not.toHaveBeenCalled();
});

test("Categories: such a folder line does not open and says why", () => {
  const openFile = vi.fn();
  const odd = "/home/ann/M\uFFFDsica";
  render(
    <Categories
      categories={[
        { name: "Music", icon: "🎵", size: 1, items: 1, paths: [odd, "/home/ann/Music"] },
      ]}
      drive={drive("/")}
      openFile={openFile}
    />,
  );
  const [first, second] = screen.getAllByTestId("category-path");
  expect(first?.getAttribute("aria-disabled")).toBe("true");
  expect(first?.title).toBe(REASON);
  fireEvent.click(first as HTMLElement);
  expect(openFile).not.toHaveBeenCalled();
  fireEvent.click(second as HTMLElement);
  expect(openFile).toHaveBeenCalledWith("/home/ann/Music");
});

test.each([
  [
    "every cache folder",
    { cache_size: 5, cache_paths: ["/c/\uFFFD"], uninstall_string: "apt remove x" },
    "🧹 Clean",
    "🗑 Uninstall",
  ],
  ["the uninstall command", { uninstall_string: "/opt/\uFFFD/uninstall" }, "🗑 Uninstall", null],
])("Applications: %s not valid UTF-8 disables that action only", (_case, fields, blocked, free) => {
  const app: AppInfo = { name: "X", publisher: "", size: 1, ...fields };
  render(
    <Applications
      apps={[app]}
      uninstallApp={vi.fn()}
      cleanAppCache={vi.fn()}
      refreshApps={vi.fn()}
    />,
  );
  const button = screen.getByRole("button", { name: blocked, description: REASON });
  expect((button as HTMLButtonElement).disabled).toBe(true);
  if (free) {
    expect(screen.getByRole<HTMLButtonElement>("button", { name: free }).disabled).toBe(false);
  }
});
