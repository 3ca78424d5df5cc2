// Every screen of this folder in both platforms' words: on Linux nothing names the Recycle Bin or
// Explorer, in its text or in what assistive technology reads (labels, tooltips); on Windows the
// old words stay.

import { render, screen } from "@testing-library/react";
import type { ReactElement } from "react";
import { afterEach, describe, expect, test, vi } from "vitest";
import { createDuplicatesState } from "../duplicatesState";
import type { AppInfo } from "../records";
import { GROUPS, jobStatus } from "../test/duplicatesFixture";
import { file } from "../test/fakeBackend";
import { fakeBackend } from "../test/fakeBackend";
import { explored, HOME } from "../test/exploreStore";
import { exploreScreen as exploreElement } from "../test/screens";
import { setPlatform, type Platform } from "../words";
import { Applications } from "./Applications";
import { Categories } from "./Categories";
import { Duplicates } from "./Duplicates";
import { LargeFiles } from "./LargeFiles";
import { Recommendations } from "./Recommendations";

const largeFiles = [file("movie.mkv", 2e9), file("disk.iso", 1e9, "/home/ann/Downloads/")];
const apps: AppInfo[] = [
  { name: "Editor", publisher: "Acme", size: 1e8, cache_size: 5e6, cache_paths: ["/c"] },
];

async function duplicatesScreen(): Promise<ReactElement> {
  const backend = fakeBackend({
    get_duplicates_status: jobStatus("done", HOME),
    list_verified_duplicates: { complete: true, skipped: 0, groups: GROUPS },
  });
  const store = createDuplicatesState({
    call: backend.call,
    confirm: () => true,
    notify: vi.fn(),
    logError: vi.fn(),
    onProgress: () => () => undefined,
    schedule: () => undefined,
    removed: vi.fn(),
  });
  await store.activate();
  store.selectBy({ kind: "newest" });
  return (
    <Duplicates
      duplicates={store}
      unverified={[]}
      home={HOME}
      drives={[]}
      canChooseFolder={false}
      chooseFolder={() => Promise.resolve(null)}
      openFile={vi.fn()}
    />
  );
}

async function exploreScreen(): Promise<ReactElement> {
  const t = await explored();
  return exploreElement(t.store);
}

const screens: [string, () => ReactElement | Promise<ReactElement>, string][] = [
  [
    "Smart Clean, the large files open",
    () => (
      <Recommendations
        tempInfo={{ total_size: 5e8, total_files: 3 }}
        recycleBin={{ size: 2e9, count: 4 }}
        oldDownloads={[file("setup.exe", 3e8, "/home/ann/Downloads/")]}
        duplicates={[{ size: 5, count: 2, wasted_space: 5, files: [] }]}
        largeFiles={largeFiles}
        selected={new Set(["recycle"])}
        expanded="large"
        toggleSelect={vi.fn()}
        toggleExpand={vi.fn()}
        selectSafe={vi.fn()}
        executeClean={vi.fn()}
        openFile={vi.fn()}
      />
    ),
    "screen-recommendations",
  ],
  [
    "Categories",
    () => (
      <Categories
        categories={[
          { name: "Videos", icon: "🎬", size: 5e9, items: 3, paths: ["/home/ann/Videos"] },
        ]}
        drive={{ letter: "/", name: "", total: 1e11, used: 5e10, free: 5e10, fs_type: "ext4" }}
        openFile={vi.fn()}
        exploreFolder={vi.fn()}
      />
    ),
    "screen-categories",
  ],
  [
    "Large Files",
    () => (
      <LargeFiles
        files={largeFiles}
        openFile={vi.fn()}
        deleteOne={vi.fn()}
        excludeFolder={vi.fn()}
      />
    ),
    "screen-large-files",
  ],
  [
    "Applications",
    () => (
      <Applications
        apps={apps}
        uninstallApp={vi.fn()}
        cleanAppCache={vi.fn()}
        refreshApps={vi.fn()}
      />
    ),
    "screen-apps",
  ],
  ["Explore", exploreScreen, "screen-explore"],
  ["Duplicates, copies selected", duplicatesScreen, "screen-duplicates"],
];

/** The screen's text and every name, label and tooltip it gives. */
function everythingSaid(root: HTMLElement): string {
  const attributes = [...root.querySelectorAll("*")].flatMap((e) =>
    ["aria-label", "title", "aria-valuetext", "alt"].map((a) => e.getAttribute(a) ?? ""),
  );
  return [root.textContent, ...attributes].join("\n");
}

afterEach(() => {
  setPlatform("windows");
});

describe.each<[Platform, RegExp, RegExp]>([
  ["linux", /Recycle Bin|Explorer/, /Trash|Files/],
  ["windows", /Trash|Show in Files/, /Recycle Bin|Explorer/],
])("in %s words", (platform, never, somewhere) => {
  test.each(screens)("%s", async (_name, make, testId) => {
    setPlatform(platform);
    render(await make());
    const said = everythingSaid(await screen.findByTestId(testId));
    expect(said).not.toMatch(never);
    // Applications names neither the bin nor the file manager.
    if (testId !== "screen-apps") expect(said).toMatch(somewhere);
  });
});
