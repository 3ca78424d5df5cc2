// The Explore screen on the small fake index: drilling by rows, crumbs and keys, the size mode,
// the build's progress, Stop, Move to Trash, rows that are not entered, a huge folder opened a
// page at a time with a busy state, tooltips that go with the view, the sparse tag, and the
// space a drive's root could not account for.

import { word } from "../words";
import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { describe, expect, test, vi } from "vitest";
import { FIRST_CHILDREN, LIST_PAGE } from "../exploreState";
import type { DriveInfo, ExploreStatus } from "../records";
import { status, type Spec } from "../test/exploreFixture";
import { HOME, setup, TREE, type Index, type Table } from "../test/exploreStore";
import { deferred, drive } from "../test/fakeBackend";
import { Explore } from "./Explore";
import { TOOLTIP_DELAY_MS } from "./ui/Tooltip";

async function renderExplore(
  given: Table | ((index: Index) => Table) = {},
  spec: Spec = TREE,
  drives: DriveInfo[] = [drive("/"), drive("/data")],
) {
  const t = setup(
    (index) => ({
      get_explore_status: status("done", HOME, index.size(HOME)),
      ...(typeof given === "function" ? given(index) : given),
    }),
    spec,
  );
  const openFile = vi.fn();
  render(
    <Explore
      explore={t.store}
      home={HOME}
      drives={drives}
      canChooseFolder={false}
      openFile={openFile}
    />,
  );
  await settled();
  return { ...t, openFile };
}

/** Lets the answers in flight land. */
const settled = () =>
  act(async () => {
    await new Promise((resolve) => setTimeout(resolve, 0));
  });

const crumbs = () => screen.queryAllByTestId("explore-crumb").map((c) => c.textContent);
const rowNames = () =>
  screen.queryAllByTestId("explore-row").map((r) => r.getAttribute("data-path")?.split("/").pop());
function row(name: string): HTMLElement {
  const found = screen
    .getAllByTestId("explore-row")
    .find((r) => r.getAttribute("data-path")?.endsWith(`/${name}`));
  if (!found) throw new Error(`no row ${name}: ${rowNames().join(", ")}`);
  return found;
}
const sizeOf = (name: string) => Number(row(name).dataset.size);
const barOf = (name: string) => within(row(name)).getByTestId("explore-share").style.width;

async function push(t: { push: (s: ExploreStatus) => void }, s: ExploreStatus) {
  act(() => {
    t.push(s);
  });
  await settled();
}

describe("drilling", () => {
  test("down by rows, up by Backspace, Alt+Up and the crumbs", async () => {
    const t = await renderExplore();
    expect(crumbs()).toEqual([HOME]);
    fireEvent.click(row("Docs"));
    await settled();
    fireEvent.click(within(row("Old")).getByTestId("explore-row-name"));
    await settled();
    expect(crumbs()).toEqual([HOME, "Docs", "Old"]);
    expect(rowNames()).toEqual(["x.txt"]);

    fireEvent.keyDown(document.body, { key: "Backspace" });
    await settled();
    expect(crumbs()).toEqual([HOME, "Docs"]);
    fireEvent.keyDown(document.body, { key: "ArrowUp", altKey: true });
    await settled();
    expect(crumbs()).toEqual([HOME]);

    fireEvent.click(row("Docs"));
    await settled();
    fireEvent.click(row("Old"));
    await settled();
    fireEvent.click(screen.getAllByTestId("explore-crumb")[0] as HTMLElement);
    await settled();
    expect(crumbs()).toEqual([HOME]);
    expect(rowNames()).toEqual(["sparse.img", "Videos", "Docs", "Locked", "Net"]);
    expect(t.lists().every((a) => (a as { sizeMode: string }).sizeMode === "apparent")).toBe(true);
  });

  test("Backspace typed in a field is the field's", async () => {
    const t = await renderExplore();
    fireEvent.click(row("Docs"));
    await settled();
    const asked = t.lists().length;
    fireEvent.keyDown(screen.getByTestId("explore-root"), { key: "Backspace" });
    await settled();
    expect(t.lists().length).toBe(asked);
    expect(crumbs()).toEqual([HOME, "Docs"]);
  });

  test("mount points and unreadable folders say so and are not entered", async () => {
    const t = await renderExplore();
    const asked = t.lists().length;
    for (const [name, tag, note] of [
      ["Net", "mount point", "mount point"],
      ["Locked", "unreadable", "unreadable: Permission denied (os error 13)"],
    ] as const) {
      const shown = within(row(name)).getByTestId("explore-note");
      expect(shown.textContent).toBe(tag);
      expect(shown.dataset.note).toBe(note);
      expect(within(row(name)).queryByRole("button", { name })).toBeNull();
      fireEvent.click(row(name));
      fireEvent.click(within(row(name)).getByTestId("explore-row-name"));
    }
    await settled();
    expect(t.lists().length).toBe(asked);
    expect(within(row("Net")).getByTestId<HTMLButtonElement>("explore-trash").disabled).toBe(true);
  });
});

test("the size mode goes with the request and the sizes and bars follow it", async () => {
  const t = await renderExplore();
  expect(sizeOf("Videos")).toBe(8000);
  expect(barOf("Videos")).toBe(`${(8000 / 17_150) * 100}%`);
  expect(rowNames()[0]).toBe("sparse.img");

  fireEvent.click(screen.getByTestId("explore-mode-disk"));
  await settled();
  expect(screen.getByTestId("explore-mode-disk").getAttribute("aria-pressed")).toBe("true");
  expect(t.lists().slice(-2)).toEqual([
    expect.objectContaining({ path: HOME, sizeMode: "disk", depth: 1 }),
    expect.objectContaining({ path: HOME, sizeMode: "disk", depth: 2 }),
  ]);
  expect(rowNames()).toEqual(["Videos", "Docs", "sparse.img", "Locked", "Net"]);
  expect(sizeOf("Videos")).toBe(13_000);
  expect(barOf("Videos")).toBe(`${(13_000 / 13_160) * 100}%`);
  expect(screen.getByTestId("explore-folder-size").dataset.size).toBe("13160");
});

describe("the build", () => {
  test("pushed progress shows its figures; the end shows the root's rows", async () => {
    const t = await renderExplore({ get_explore_status: status("idle", "") });
    expect(t.backend.names()).toContain("start_explore");
    await push(t, {
      ...status("running", HOME),
      entries: 4321,
      bytes: 5e9,
      folders_queued: 12,
      elapsed_ms: 2500,
    });
    const figure = (id: string) => screen.getByTestId(`explore-${id}`).textContent;
    expect([figure("entries"), figure("bytes"), figure("queued"), figure("elapsed")]).toEqual([
      (4321).toLocaleString(),
      "5.0 GB",
      "12",
      "2.5 s",
    ]);
    expect(screen.queryAllByTestId("explore-row")).toEqual([]);
    await push(t, { ...status("running", HOME), entries: 5000 });
    expect(figure("entries")).toBe((5000).toLocaleString());

    await push(t, t.index.done());
    expect(screen.queryByTestId("explore-progress")).toBeNull();
    expect(screen.queryByTestId("explore-stop")).toBeNull();
    expect(rowNames()).toHaveLength(5);
    expect(screen.queryByTestId("explore-incomplete")).toBeNull();
  });

  test("Stop keeps what was found and marks the screen incomplete", async () => {
    const t = await renderExplore({ get_explore_status: status("idle", "") });
    await push(t, status("running", HOME));
    fireEvent.click(screen.getByTestId("explore-stop"));
    await settled();
    expect(t.backend.names()).toContain("stop_explore");
    t.index.setComplete(false);
    await push(t, status("stopped", HOME));
    expect(screen.getByTestId("explore-incomplete").textContent).toMatch(/^Incomplete/);
    expect(rowNames()).toHaveLength(5);
  });

  test("Rescan builds the same root again and comes back to the folder shown", async () => {
    const t = await renderExplore();
    fireEvent.click(row("Docs"));
    await settled();
    fireEvent.click(screen.getByTestId("explore-rescan"));
    await settled();
    expect(t.backend.calls.at(-1)).toEqual({ name: "start_explore", args: { rootPath: HOME } });
    await push(t, t.index.done());
    expect(crumbs()).toEqual([HOME, "Docs"]);
  });

  test("the root chooser offers home and the drives, and starts the one picked", async () => {
    const t = await renderExplore();
    const chooser = screen.getByTestId<HTMLSelectElement>("explore-root");
    expect([...chooser.options].map((o) => o.value)).toEqual([HOME, "/", "/data"]);
    fireEvent.change(chooser, { target: { value: "/data" } });
    await settled();
    expect(t.backend.calls.at(-1)).toEqual({ name: "start_explore", args: { rootPath: "/data" } });
  });
});

describe("Move to Trash", () => {
  test("each ancestor's size drops by what went", async () => {
    const t = await renderExplore();
    fireEvent.click(row("Videos"));
    await settled();
    fireEvent.click(within(row("a.mp4")).getByTestId("explore-trash"));
    await settled();
    expect(t.deps.confirm.mock.calls[0]?.[0].title).toBe(`Move “a.mp4” to ${word("theTrash")}?`);
    expect(rowNames()).toEqual(["b.mp4"]);
    expect(screen.getByTestId("explore-folder-size").dataset.size).toBe("3000");
    expect(screen.getByTestId("explore-root-size").dataset.size).toBe(String(17_150 - 5000));
    fireEvent.click(screen.getAllByTestId("explore-crumb")[0] as HTMLElement);
    await settled();
    expect(sizeOf("Videos")).toBe(3000);
    expect(t.deps.removed).toHaveBeenCalledWith({
      freed: 0,
      moved: 5000,
      paths: [`${HOME}/Videos/a.mp4`],
    });
  });

  test("a refused move leaves every figure as it was", async () => {
    const t = await renderExplore();
    t.index.failOn(`${HOME}/sparse.img`, `${HOME}/sparse.img: Read-only file system (os error 30)`);
    const before = rowNames();
    fireEvent.click(within(row("sparse.img")).getByTestId("explore-trash"));
    await settled();
    expect(rowNames()).toEqual(before);
    expect(sizeOf("sparse.img")).toBe(9000);
    expect(screen.getByTestId("explore-root-size").dataset.size).toBe("17150");
    expect(t.deps.notify).toHaveBeenCalledOnce();
  });

  test("Show in Files asks for the row's own path", async () => {
    const t = await renderExplore();
    const show = within(row("Docs")).getByTestId("explore-show");
    expect(show.getAttribute("aria-label")).toBe(`${word("showInFolder")}: Docs`);
    fireEvent.click(show);
    expect(t.openFile).toHaveBeenCalledWith(`${HOME}/Docs`);
    // Showing a folder does not open it.
    await settled();
    expect(crumbs()).toEqual([HOME]);
  });
});

describe("a folder of ten thousand children", () => {
  const many: Record<string, number> = {};
  for (let i = 0; i < 10_000; i++) many[`f${i}`] = 1_000_000 - i;

  test("opens a page of rows, puts only a window of them in the document, and pages on", async () => {
    const t = await renderExplore({}, many);
    expect(t.lists().map((a) => (a as { limit: number }).limit)).toEqual([
      FIRST_CHILDREN,
      expect.any(Number),
    ]);
    expect(t.store.getState().rows).toHaveLength(FIRST_CHILDREN);
    const shown = screen.getAllByTestId("explore-row").length;
    expect(shown).toBeGreaterThan(5);
    expect(shown).toBeLessThan(60);

    // Scrolled near the end of the page: the next page comes by itself.
    const list = screen.getByTestId("explore-list");
    list.scrollTop = (FIRST_CHILDREN - 5) * 52;
    fireEvent.scroll(list);
    await settled();
    expect(t.lists().at(-1)).toMatchObject({ offset: FIRST_CHILDREN, limit: LIST_PAGE, depth: 1 });
    // And "Show more" asks for the one after it.
    fireEvent.click(screen.getByTestId("explore-more"));
    await settled();
    const loaded = FIRST_CHILDREN + 2 * LIST_PAGE;
    expect(t.lists().at(-1)).toMatchObject({ offset: FIRST_CHILDREN + LIST_PAGE });
    expect(t.store.getState().rows).toHaveLength(loaded);
    expect(screen.getByTestId("explore-more").textContent).toBe(
      `Show more (${(10_000 - loaded).toLocaleString()} left)`,
    );

    list.scrollTop = loaded * 52 - 600;
    fireEvent.scroll(list);
    const paths = screen.getAllByTestId("explore-row").map((r) => r.getAttribute("data-path"));
    expect(paths).toContain(`${HOME}/f${loaded - 1}`);
    expect(paths).not.toContain(`${HOME}/f0`);
    expect(screen.getAllByTestId("explore-row").length).toBeLessThan(60);
  });

  test("the map is bounded too: its blocks come from a page of the folder", async () => {
    const t = await renderExplore({}, many);
    const deep = t.lists().find((a) => (a as { depth: number }).depth === 2) as { limit: number };
    expect(deep.limit).toBeLessThanOrEqual(FIRST_CHILDREN);
    expect(t.store.getState().map?.children.length).toBeLessThanOrEqual(FIRST_CHILDREN);
  });
});

test("while a folder's listing is on its way the screen says so, and the old rows wait dimmed", async () => {
  const gate = deferred<null>();
  const t = await renderExplore((index) => ({
    list_explore_folder: async (args: Parameters<typeof index.answers.list_explore_folder>[0]) => {
      if (args.path === `${HOME}/Docs`) await gate.promise;
      return index.answers.list_explore_folder(args);
    },
  }));
  expect(screen.queryByTestId("explore-opening")).toBeNull();
  fireEvent.click(row("Docs"));
  await settled();
  expect(screen.getByTestId("explore-opening").textContent).toBe("Opening Docs…");
  expect(screen.getByTestId("explore-list").getAttribute("aria-busy")).toBe("true");
  expect(crumbs()).toEqual([HOME]);

  gate.resolve(null);
  await settled();
  expect(crumbs()).toEqual([HOME, "Docs"]);
  expect(screen.queryByTestId("explore-opening")).toBeNull();
  expect(screen.getByTestId("explore-list").getAttribute("aria-busy")).toBe("false");
  expect(t.store.getState().opening).toBeNull();
});

test("a row's tooltip goes when the row is clicked into, and does not come back over the new rows", async () => {
  await renderExplore();
  const name = within(row("Docs")).getByTestId("explore-row-name");
  fireEvent.mouseEnter(name);
  await act(async () => {
    await new Promise((resolve) => setTimeout(resolve, TOOLTIP_DELAY_MS + 20));
  });
  expect(screen.getByRole("tooltip").textContent).toBe(`${HOME}/Docs`);
  fireEvent.mouseDown(name);
  fireEvent.click(name);
  await settled();
  expect(crumbs()).toEqual([HOME, "Docs"]);
  expect(screen.queryByRole("tooltip")).toBeNull();
});

test("a sparse file's row is tagged sparse; a folder with one inside is not", async () => {
  await renderExplore({}, { VMs: { "disk.img": [8e9, 2e6] }, "notes.txt": 100 });
  expect(within(row("VMs")).queryByTestId("sparse-badge")).toBeNull();
  fireEvent.click(row("VMs"));
  await settled();
  expect(within(row("disk.img")).getByTestId("sparse-badge").textContent).toBe(
    "sparse file: 8.0 GB apparent, 2.0 MB on disk",
  );
});

describe("the space a drive's root could not account for", () => {
  // The fake tree takes 13 160 bytes on disk.
  const built = (change: Partial<ExploreStatus> = {}) => ({
    get_explore_status: { ...status("done", HOME, 17_150), disk_bytes: 13_160, ...change },
  });
  const mount = (used: number) => ({ ...drive(HOME, used, 100_000), name: "home" });

  test("shows the drive's used space less what was counted on disk, labelled as such", async () => {
    await renderExplore(built(), TREE, [drive("/"), mount(20_000)]);
    const shown = screen.getByTestId("explore-unaccounted");
    expect(shown.dataset.size).toBe(String(20_000 - 13_160));
    expect(shown.textContent).toBe(
      "Not accounted for: 6.8 KB (used by the system, other users or hidden from this view)",
    );
  });

  test.each<[string, Partial<ExploreStatus>, DriveInfo[]]>([
    ["the root is no drive's root", {}, [drive("/"), drive("/data", 90_000, 100_000)]],
    ["the drive uses no more than was counted", {}, [mount(13_160)]],
    [
      "the build was stopped before it read everything",
      { state: "stopped", complete: false },
      [mount(20_000)],
    ],
  ])("is not shown when %s", async (_case, change, drives) => {
    await renderExplore(built(change), TREE, drives);
    expect(screen.getByTestId("explore-root-size")).toBeTruthy();
    expect(screen.queryByTestId("explore-unaccounted")).toBeNull();
  });
});
