// Explore's Changes view on the small fake index: rows ranked in the size mode shown, the words of
// each kind of change, drilling by rows, crumbs and Backspace, the timeline's two picks, and a
// tree read from a scan file.

import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { expect, test, vi } from "vitest";
import { createChangesState } from "../changesState";
import type { ChangePoint, ExploreStatus, SnapshotRecord } from "../records";
import { status } from "../test/exploreFixture";
import { HOME, setup } from "../test/exploreStore";
import { at, change, changesResult, snapshot } from "../test/historyFixture";
import { Explore } from "./Explore";

const NOW = Date.parse("2026-12-10T12:00:00Z");
const SNAPSHOTS = [snapshot(2, at("2026-12-05")), snapshot(1, at("2026-11-01"))];

/** What the backend compares, by folder: its subfolders' changes (disk figures in brackets). */
const CHANGES: Record<string, ReturnType<typeof change>[]> = {
  [HOME]: [
    change(HOME, 1000, 9000, [1000, 5000]),
    change(`${HOME}/Videos`, 1000, 8000, [1000, 3000]),
    change(`${HOME}/Docs`, 500, 100, [500, 50]),
    change(`${HOME}/Games`, 0, 2000, [0, 4000]),
    change(`${HOME}/Old`, 700, 0),
  ],
  [`${HOME}/Videos`]: [
    change(`${HOME}/Videos/2026/Trip`, 0, 5000),
    change(`${HOME}/Videos/2026`, 0, 5000),
  ],
  [`${HOME}/Videos/2026`]: [change(`${HOME}/Videos/2026/Trip`, 0, 5000)],
};

async function renderChanges(
  snapshots: SnapshotRecord[] = SNAPSHOTS,
  explored: ExploreStatus = status("done", HOME, 17_150),
) {
  const t = setup({
    get_explore_status: explored,
    list_snapshots: { snapshots },
    get_changes: (args: { folder?: string; from: ChangePoint; to: ChangePoint }) =>
      changesResult(CHANGES[args.folder ?? HOME] ?? [], args.from, args.to),
  });
  const changes = createChangesState({ call: t.backend.call, logError: vi.fn(), now: () => NOW });
  changes.show(true);
  render(
    <Explore
      explore={t.store}
      changes={changes}
      home={HOME}
      drives={[]}
      canChooseFolder={false}
      openFile={vi.fn()}
    />,
  );
  await settled();
  const asked = () =>
    t.backend.calls
      .filter((c) => c.name === "get_changes")
      .map((c) => c.args as { from: ChangePoint; to: ChangePoint; folder?: string });
  return { ...t, changes, asked };
}

const settled = () =>
  act(async () => {
    await new Promise((resolve) => setTimeout(resolve, 0));
  });

const rows = () =>
  screen
    .queryAllByTestId("changes-row")
    .map((r) => [
      r.dataset.path?.slice(HOME.length + 1),
      within(r).getByTestId("changes-status").textContent,
      Number(r.dataset.delta),
    ]);

test("the root's subfolders, largest change first, in the size mode shown", async () => {
  await renderChanges();
  expect(rows()).toEqual([
    ["Videos", "Grew", 7000],
    ["Games", "New", 2000],
    ["Old", "Gone", -700],
    ["Docs", "Shrank", -400],
  ]);
  fireEvent.click(screen.getByTestId("explore-mode-disk"));
  await settled();
  expect(rows()).toEqual([
    ["Games", "New", 4000],
    ["Videos", "Grew", 2000],
    ["Old", "Gone", -700],
    ["Docs", "Shrank", -450],
  ]);
  expect(screen.getByTestId("changes-treemap")).toBeTruthy();
  // The folders' own view is not drawn beside it.
  expect(screen.queryByTestId("explore-list")).toBeNull();
});

test("drilled in by a row, up by Backspace and the crumbs", async () => {
  const t = await renderChanges();
  fireEvent.click(
    within(screen.getAllByTestId("changes-row")[0] as HTMLElement).getByTestId("changes-row-name"),
  );
  await settled();
  expect(t.asked().at(-1)?.folder).toBe(`${HOME}/Videos`);
  expect(screen.getAllByTestId("changes-crumb").map((c) => c.textContent)).toEqual([
    HOME,
    "Videos",
  ]);
  // Deeper than a snapshot keeps every folder: it may have been there, under 1 MiB.
  expect(rows()).toEqual([["Videos/2026", "New", 5000]]);
  fireEvent.keyDown(document.body, { key: "Backspace" });
  await settled();
  expect(t.asked().at(-1)?.folder).toBeUndefined();
  expect(rows()).toHaveLength(4);
});

test("a folder new below the depth a snapshot keeps says it may have been small", async () => {
  const t = await renderChanges();
  await act(() => t.changes.open(`${HOME}/Videos/2026`));
  expect(rows()).toEqual([["Videos/2026/Trip", "New or under 1 MiB", 5000]]);
});

test("two points picked on the timeline are compared, the older as from", async () => {
  const t = await renderChanges();
  const points = screen.getAllByTestId("changes-point");
  expect(points.map((p) => p.dataset.point)).toEqual(["1", "2", "now"]);
  expect(points.map((p) => p.getAttribute("aria-pressed"))).toEqual(["false", "true", "true"]);
  expect(t.asked()).toEqual([{ root: HOME, from: 2, to: "now", depth: 1 }]);
  fireEvent.click(points[2] as HTMLElement);
  fireEvent.click(points[0] as HTMLElement);
  await settled();
  expect(t.asked().at(-1)).toMatchObject({ from: 1, to: "now" });
});

test("without an earlier scan it says when changes will show", async () => {
  await renderChanges([]);
  expect(screen.getByTestId("changes-none").textContent).toContain(`No earlier scan of ${HOME}`);
  expect(screen.queryByTestId("changes-point")).toBeNull();
});

test("a tree from a scan file: marked, compared as this file, and its rows have no actions", async () => {
  await renderChanges(SNAPSHOTS, { ...status("done", HOME, 17_150), from_file: true });
  expect(screen.getByTestId("explore-from-file")).toBeTruthy();
  expect(screen.getAllByTestId("changes-point").at(-1)?.textContent).toBe("This file");
  fireEvent.click(screen.getByTestId("explore-view-folders"));
  await settled();
  expect(screen.getAllByTestId("explore-row").length).toBeGreaterThan(0);
  for (const id of ["explore-show", "explore-trash", "explore-exclude"])
    expect(screen.queryAllByTestId(id)).toEqual([]);
});

test("a history emptied (or a new build) while shown is read again", async () => {
  const t = await renderChanges();
  act(() => {
    t.changes.reset();
  });
  await settled();
  expect(t.backend.names().filter((n) => n === "list_snapshots")).toHaveLength(2);
  expect(screen.getAllByTestId("changes-point")).toHaveLength(3);
});
