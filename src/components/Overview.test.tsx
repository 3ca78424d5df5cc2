// Overview: derived figures, colours, insights and the largest files.

import { fireEvent, render, screen, within } from "@testing-library/react";
import { describe, expect, test, vi } from "vitest";
import type { AppInfo } from "../records";
import { drive, file } from "../test/fakeBackend";
import { Overview, type OverviewProps } from "./Overview";

function renderOverview(overrides: Partial<OverviewProps> = {}) {
  const props: OverviewProps = {
    systemInfo: { hostname: "ann-pc", home_dir: "/home/ann" },
    drive: drive("/", 50, 100),
    categories: [],
    largeFiles: [],
    tempInfo: null,
    recycleBin: null,
    oldDownloads: [],
    duplicates: [],
    installedApps: [],
    setView: vi.fn(),
    quickCleanTemp: vi.fn(),
    quickEmptyBin: vi.fn(),
    openFile: vi.fn(),
    ...overrides,
  };
  const view = render(<Overview {...props} />);
  return { props, ...view };
}

const app = (name: string, days: number | null, cache = 0, size = 1e9): AppInfo => ({
  name,
  publisher: "",
  size,
  days_since_used: days,
  cache_size: cache,
});

test("without a drive (its stage failed) says so and still names what failed", () => {
  const rescan = vi.fn();
  renderOverview({
    drive: null,
    scanFailures: [{ stage: "Drives", reason: "cannot read /proc/self/mountinfo" }],
    rescan,
  });
  expect(screen.getByText("No drive was found")).toBeTruthy();
  expect(screen.getByTestId("overview-scan-failure").textContent).toBe(
    "Drives: cannot read /proc/self/mountinfo",
  );
  fireEvent.click(within(screen.getByTestId("overview-scan-problems")).getByText("Rescan"));
  expect(rescan).toHaveBeenCalledOnce();
});

describe("what the latest scan could not give", () => {
  test.each([
    ["a complete scan shows no problems", [], [], null, []],
    [
      "failed stages are named with their reasons, in order",
      [
        { stage: "Old downloads", reason: "Cannot find Downloads folder" },
        { stage: "Duplicates", reason: "Permission denied" },
      ],
      [],
      "Part of the scan failed",
      ["Old downloads: Cannot find Downloads folder", "Duplicates: Permission denied"],
    ],
    [
      "a stopped scan names the stages it left out",
      [],
      ["Duplicates", "Installed apps"],
      "The scan was stopped before it ended",
      ["Not scanned: Duplicates, Installed apps"],
    ],
  ])("%s", (_, scanFailures, scanSkipped, title, lines) => {
    renderOverview({ scanFailures, scanSkipped });
    const card = screen.queryByTestId("overview-scan-problems");
    if (title === null) {
      expect(card).toBeNull();
      return;
    }
    expect(card?.textContent).toContain(title);
    expect(
      within(card as HTMLElement)
        .getAllByRole("listitem")
        .map((l) => l.textContent),
    ).toEqual(lines);
    // The rest of the findings still show.
    expect(screen.getByTestId("overview-usage")).toBeTruthy();
  });
});

test("names the host and the drive, or PC without a system summary", () => {
  renderOverview({ systemInfo: null });
  expect(screen.getByTestId("page-subtitle").textContent).toBe("PC — / Drive");
});

describe("usage card", () => {
  test("a drive of no size shows the gauge at 0.0%", () => {
    renderOverview({ drive: drive("/", 0, 0) });
    expect(screen.getByText("0.0%")).toBeTruthy();
  });

  test.each([
    [90, "var(--color-success)"],
    [90.1, "var(--color-danger)"],
  ])("at %s%% used the free text is %s", (used, color) => {
    renderOverview({ drive: drive("/", used * 1e9, 100e9) });
    expect(screen.getByTestId("overview-free").style.color).toBe(color);
  });
});

test("reclaimable adds application caches to the recommendations; the count is recommendations only", () => {
  renderOverview({
    tempInfo: { total_size: 1e9, total_files: 1 },
    installedApps: [app("a", null, 2e9)],
  });
  expect(screen.getByTestId("overview-reclaimable").textContent).toBe("3.0 GB");
  expect(screen.getByText("1 recommendations")).toBeTruthy();
});

test("reclaimable counts a file once, in bytes on disk, whatever lists it", () => {
  const iso = {
    ...file("debian.iso", 4e9, "/home/ann/Downloads/"),
    disk_size: 4e9,
    file_id: "1:5",
  };
  const image = { ...file("disk.img", 8e9), disk_size: 1e9, sparse: true, file_id: "1:6" };
  // The ISO is an old download and a large file; the disk image is sparse.
  const seen = { oldDownloads: [iso], largeFiles: [image, iso] };
  renderOverview({ ...seen, tempInfo: { total_size: 9e9, total_disk_size: 1e9, total_files: 3 } });
  expect(screen.getByTestId("overview-reclaimable").textContent).toBe("6.0 GB");
  expect(screen.getByTestId("stat-Temp Files").textContent).toContain("1.0 GB");
});

test.each([
  ["a root's reserve is shown beside the drive's own figures", 5e9, "+ 5.0 GB reserved for root"],
  ["no reserve, no line", 0, null],
])("%s", (_case, reserved, line) => {
  renderOverview({ drive: { ...drive("/", 60e9, 100e9), reserved } });
  expect(screen.getByTestId("overview-free").textContent).toBe("40.0 GB free");
  expect(screen.queryByTestId("overview-reserved")?.textContent ?? null).toBe(line);
});

describe("stat cards", () => {
  test("count files, sizes, duplicate sets and idle apps; an absent idle time is never unused", () => {
    renderOverview({
      categories: [
        { name: "A", icon: "", size: 1, items: 12_000, paths: [] },
        { name: "B", icon: "", size: 1, items: 345, paths: [] },
      ],
      duplicates: [{ size: 1, count: 2, wasted_space: 1, files: [] }],
      installedApps: [app("old", 90, 0, 2e9), app("never", null), app("fresh", 89)],
    });
    const value = (caption: string) =>
      within(screen.getByTestId(`stat-${caption}`)).getByTestId("stat-value").textContent;
    expect(value("Files Scanned")).toBe((12_345).toLocaleString());
    expect(value("Temp Files")).toBe("0 B");
    expect(value("Recycle Bin")).toBe("0 B");
    expect(value("Duplicate Sets")).toBe("1");
    expect(value("Unused 90d+")).toBe("1");
    expect(screen.getByTestId("stat-Unused 90d+").textContent).toContain("2.0 GB reclaimable");
  });

  test("the idle-apps card leads to the Applications screen", () => {
    const { props } = renderOverview();
    fireEvent.click(screen.getByTestId("stat-Unused 90d+"));
    expect(props.setView).toHaveBeenCalledWith("apps");
  });
});

describe("application insights", () => {
  test.each([
    ["hidden with no idle app and no cache", [app("a", 10)], null],
    [
      "idle apps and no cache",
      [app("a", 120)],
      "1 app unused for 90+ days · 0 B cache reclaimable",
    ],
    [
      "only cache",
      [app("a", 10, 5e6)],
      "No apps idle past 90 days — but you can still clear 5.0 MB of cache.",
    ],
  ])("%s", (_case, installedApps, text) => {
    renderOverview({ installedApps });
    const card = screen.queryByTestId("overview-insights");
    if (text === null) expect(card).toBeNull();
    else expect(card?.textContent).toContain(text);
  });

  test("lists the three largest idle apps with publisher, idle days and cache", () => {
    renderOverview({
      installedApps: [
        app("small", 100, 0, 1),
        { ...app("big", 400, 3e6, 9e9), publisher: "GNOME" },
        app("mid", 200, 0, 5e9),
        app("tiny", 100, 0, 0.5),
      ],
    });
    const rows = screen.getAllByTestId("overview-unused-row").map((r) => r.textContent);
    expect(rows).toEqual([
      "📦bigGNOME · idle 400d · 3.0 MB cache9.0 GB",
      "📦midUnknown · idle 200d5.0 GB",
      "📦smallUnknown · idle 100d1 B",
    ]);
  });
});

describe("largest files", () => {
  test("lists the first five and opens one in the file manager", () => {
    const files = Array.from({ length: 7 }, (_, i) => file(`f${i}`, 100 - i));
    const { props } = renderOverview({ largeFiles: files });
    const rows = screen.getAllByTestId("overview-file-row");
    expect(rows).toHaveLength(5);
    expect(rows[0]?.textContent).toContain(".?");
    fireEvent.click(within(rows[1] as HTMLElement).getByText(/^(Show in Files|Open in Explorer)$/));
    expect(props.openFile).toHaveBeenCalledWith(files[1]?.path);
  });

  test("shows the empty state without large files", () => {
    renderOverview();
    expect(screen.getByTestId("empty-state").textContent).toBe("📂No large files found");
  });
});

test("the quick actions and links call their operations", () => {
  const { props } = renderOverview();
  fireEvent.click(screen.getByText("🗑️ Clean Temp"));
  fireEvent.click(screen.getByText("♻️ Empty Recycle Bin"));
  fireEvent.click(screen.getByText("Smart Clean →"));
  fireEvent.click(screen.getByText("View All →"));
  expect(props.quickCleanTemp).toHaveBeenCalledOnce();
  expect(props.quickEmptyBin).toHaveBeenCalledOnce();
  expect(vi.mocked(props.setView).mock.calls).toEqual([["recommendations"], ["large-files"]]);
});

test("a breakdown row opens its category's first safe folder in Explore", () => {
  const exploreFolder = vi.fn();
  renderOverview({
    exploreFolder,
    categories: [
      {
        name: "Videos",
        icon: "🎬",
        size: 5,
        items: 1,
        paths: ["/home/ann/V\uFFFDd", "/home/ann/Videos"],
      },
      { name: "System", icon: "⚙️", size: 5, items: 1, paths: [] },
    ],
  });
  const rows = screen.getAllByTestId("overview-breakdown-explore");
  expect(rows.map((r) => r.textContent)).toEqual(["Videos5 B"]);
  fireEvent.click(rows[0] as HTMLElement);
  expect(exploreFolder).toHaveBeenCalledWith("/home/ann/Videos");
});

describe("what grew, and when the drive is full", () => {
  const growth = {
    since: "2026-12-02T12:00:00",
    root: "/home/ann",
    disk_delta: 4_200_000_000,
    folders: [
      { path: "/home/ann/Videos", disk_delta: 3_000_000_000 },
      { path: "/home/ann/Old", disk_delta: -200 },
      { path: "/home/ann/.cache", disk_delta: 1_200_000_000 },
    ],
  };

  test("the line names the folders that grew; each opens the Changes view there", () => {
    const showChanges = vi.fn();
    renderOverview({ growth, showChanges });
    const line = screen.getByTestId("overview-growth");
    expect(line.textContent).toMatch(/^📈Since Dec 2(, 2026)?: \+4\.2 GB in Videos, \.cache/);
    fireEvent.click(within(line).getByText(".cache"));
    expect(showChanges).toHaveBeenCalledWith("/home/ann/.cache");
    fireEvent.click(within(line).getByTestId("overview-growth-changes"));
    expect(showChanges).toHaveBeenLastCalledWith("/home/ann");
  });

  test.each([
    ["no history read", undefined],
    ["fewer than two snapshots", { ...growth, since: null }],
  ])("no line with %s", (_, summary) => {
    renderOverview({ growth: summary });
    expect(screen.queryByTestId("overview-growth")).toBeNull();
  });

  test.each([
    [{ days_until_full: 41.6, points: 9 }, "Full in about 42 days"],
    [{ days_until_full: null, points: 2 }, null],
    [undefined, null],
  ])("the drive card with the trend %j", (trend, text) => {
    renderOverview({ trend });
    const shown = within(screen.getByTestId("overview-usage")).queryByTestId("overview-full-in");
    expect(shown?.textContent ?? null).toBe(text);
  });
});
