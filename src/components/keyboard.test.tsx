// The lists by keyboard: one Tab stop per list, arrow keys along the rows (keeping to the same
// control of a row), Enter acting on a row, and Escape folding what a click opened.

import { act, fireEvent, render, screen, within } from "@testing-library/react";
import type { ReactElement } from "react";
import { describe, expect, test, vi } from "vitest";
import type { AppInfo } from "../records";
import { file } from "../test/fakeBackend";
import { explored, HOME } from "../test/exploreStore";
import { exploreScreen, recommendationsProps as screenProps } from "../test/screens";
import { Applications } from "./Applications";
import { LargeFiles } from "./LargeFiles";
import { Recommendations, type RecommendationsProps } from "./Recommendations";

const files = ["a.mkv", "b.iso", "c.zip", "d.mp4"].map((name, i) => file(name, (9 - i) * 1e8));
const apps: AppInfo[] = ["Editor", "Player", "Viewer"].map((name, i) => ({
  name,
  publisher: "Acme",
  size: (9 - i) * 1e8,
  cache_size: 1e6,
  cache_paths: [`/home/ann/.cache/${name}`],
  uninstall_string: "true",
}));

function recommendationsProps(change: Partial<RecommendationsProps> = {}): RecommendationsProps {
  return screenProps({
    tempInfo: { total_size: 5e8, total_files: 3 },
    recycleBin: { size: 2e9, count: 4 },
    largeFiles: files,
    ...change,
  });
}

const lists: [string, () => ReactElement, number][] = [
  [
    "Large Files",
    () => (
      <LargeFiles files={files} openFile={vi.fn()} deleteOne={vi.fn()} excludeFolder={vi.fn()} />
    ),
    files.length,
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
    apps.length,
  ],
  ["Smart Clean", () => <Recommendations {...recommendationsProps()} />, 3],
];

const rowsOf = () => screen.getAllByRole("listitem");
const tabbable = (row: HTMLElement) =>
  [row, ...within(row).queryAllByRole("button"), ...within(row).queryAllByRole("checkbox")].filter(
    (e) => e.tabIndex === 0 && !(e as HTMLButtonElement).disabled,
  );

describe.each(lists)("%s", (_name, make, count) => {
  test("one row is in the Tab order, and only its controls; the arrow keys walk the rows", () => {
    render(make());
    const rows = rowsOf();
    expect(rows).toHaveLength(count);
    const inTabOrder = () => rows.map((r) => tabbable(r).length > 0);
    expect(inTabOrder()).toEqual(rows.map((_, i) => i === 0));

    act(() => {
      rows[0]?.focus();
    });
    fireEvent.keyDown(rows[0] as HTMLElement, { key: "ArrowDown" });
    expect(document.activeElement).toBe(rows[1]);
    expect(inTabOrder()).toEqual(rows.map((_, i) => i === 1));
    fireEvent.keyDown(rows[1] as HTMLElement, { key: "End" });
    expect(document.activeElement).toBe(rows[count - 1]);
    fireEvent.keyDown(rows[count - 1] as HTMLElement, { key: "ArrowDown" });
    expect(document.activeElement).toBe(rows[count - 1]);
    fireEvent.keyDown(rows[count - 1] as HTMLElement, { key: "Home" });
    expect(document.activeElement).toBe(rows[0]);
  });

  test("from a control, Down lands on the same control of the next row", () => {
    render(make());
    const rows = rowsOf();
    const controls = (row: HTMLElement | undefined) => [...(row?.querySelectorAll("button") ?? [])];
    const last = controls(rows[0]).at(-1) as HTMLElement;
    act(() => {
      last.focus();
    });
    fireEvent.keyDown(last, { key: "ArrowDown" });
    expect(document.activeElement).toBe(controls(rows[1]).at(-1));
  });

  test("every control has a name", () => {
    render(make());
    for (const control of [...screen.getAllByRole("button"), ...screen.queryAllByRole("checkbox")])
      expect(control.getAttribute("aria-label") ?? control.textContent.trim()).toBeTruthy();
  });
});

test("Enter on a large file's row shows it in the file manager", () => {
  const openFile = vi.fn();
  render(<LargeFiles files={files} openFile={openFile} deleteOne={vi.fn()} />);
  const row = rowsOf()[2] as HTMLElement;
  act(() => {
    row.focus();
  });
  fireEvent.keyDown(row, { key: "Enter" });
  expect(openFile).toHaveBeenCalledWith(files[2]?.path);
});

test("a file row's Exclude leaves out its folder", () => {
  const excludeFolder = vi.fn();
  render(
    <LargeFiles
      files={[file("a.mkv", 1e9, "/home/ann/Videos/")]}
      openFile={vi.fn()}
      deleteOne={vi.fn()}
      excludeFolder={excludeFolder}
    />,
  );
  fireEvent.click(screen.getByRole("button", { name: "Exclude this folder: /home/ann/Videos" }));
  expect(excludeFolder).toHaveBeenCalledWith("/home/ann/Videos");
});

describe("Smart Clean panels", () => {
  test("Enter and Space on a panel open it; the check box selects without opening", () => {
    const props = recommendationsProps();
    render(<Recommendations {...props} />);
    const panel = screen.getByTestId("rec-large");
    act(() => {
      panel.focus();
    });
    fireEvent.keyDown(panel, { key: "Enter" });
    fireEvent.keyDown(panel, { key: " " });
    expect(props.toggleExpand).toHaveBeenCalledTimes(2);
    expect(props.toggleExpand).toHaveBeenCalledWith("large");
    fireEvent.click(screen.getByRole("checkbox", { name: "Select Large Files (52.4 MB+)" }));
    expect(props.toggleSelect).toHaveBeenCalledWith("large");
    expect(props.toggleExpand).toHaveBeenCalledTimes(2);
  });

  test("Escape folds the open panel, and does nothing when none is open", () => {
    const open = recommendationsProps({ expanded: "large" });
    const { unmount } = render(<Recommendations {...open} />);
    expect(screen.getByTestId("rec-expand-large").getAttribute("aria-expanded")).toBe("true");
    fireEvent.keyDown(window, { key: "Escape" });
    expect(open.toggleExpand).toHaveBeenCalledExactlyOnceWith("large");
    unmount();

    const closed = recommendationsProps();
    render(<Recommendations {...closed} />);
    fireEvent.keyDown(window, { key: "Escape" });
    expect(closed.toggleExpand).not.toHaveBeenCalled();
  });
});

test("Explore: the arrow keys reach a folder, Enter opens it; Enter on a file does nothing", async () => {
  const t = await explored();
  render(exploreScreen(t.store));
  const rows = await screen.findAllByTestId("explore-row");
  const at = (name: string) => rows.findIndex((r) => r.dataset.path === `${HOME}/${name}`);
  act(() => {
    rows[0]?.focus();
  });
  const walkTo = (index: number) => {
    while (Number((document.activeElement as HTMLElement).dataset.row) < index)
      fireEvent.keyDown(document.activeElement as HTMLElement, { key: "ArrowDown" });
    return document.activeElement as HTMLElement;
  };
  const image = walkTo(at("sparse.img"));
  expect(image.dataset.path).toBe(`${HOME}/sparse.img`);
  fireEvent.keyDown(image, { key: "Enter" });
  expect(t.store.getState().folder?.path).toBe(HOME);

  act(() => {
    rows[0]?.focus();
  });
  const docs = walkTo(at("Docs"));
  expect(docs.dataset.path).toBe(`${HOME}/Docs`);
  fireEvent.keyDown(docs, { key: "Enter" });
  await t.opened(`${HOME}/Docs`);
});
