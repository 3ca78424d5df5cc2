// The Explore state holder against a small fake index: the build's pushed progress and its end,
// navigation, size mode, paging, links from other screens and Move to Trash.

import { word } from "./words";
import { describe, expect, test, vi } from "vitest";
import { FIRST_CHILDREN, isInside, LIST_PAGE, NESTED_CHILDREN } from "./exploreState";
import type { ExploreStatus } from "./records";
import { status } from "./test/exploreFixture";
import { explored, HOME, setup, type Index, type Table } from "./test/exploreStore";
import { deferred } from "./test/fakeBackend";

describe("the build", () => {
  test("a first visit explores home; pushes show progress; the end opens the root", async () => {
    const t = setup();
    await t.store.activate(HOME);
    expect(t.backend.names()).toEqual(["get_explore_status", "start_explore"]);
    expect(t.backend.calls[1]?.args).toEqual({ rootPath: HOME });
    t.push({ ...status("running", HOME), entries: 1234, folders_queued: 7 });
    expect(t.store.getState().status).toMatchObject({ entries: 1234, folders_queued: 7 });
    expect(t.lists()).toEqual([]);

    t.push(t.index.done());
    await t.opened(HOME);
    expect(t.lists()).toEqual([
      { path: HOME, sizeMode: "apparent", offset: 0, limit: FIRST_CHILDREN, depth: 1 },
      { path: HOME, sizeMode: "apparent", offset: 0, limit: NESTED_CHILDREN, depth: 2 },
    ]);
    expect(t.shown()).toEqual(["sparse.img", "Videos", "Docs", "Locked", "Net"]);
    // The map's folders carry their own children; the list's rows do not need them.
    const videos = t.store.getState().map?.children.find((c) => c.name === "Videos");
    expect(videos?.children.map((c) => c.name)).toEqual(["a.mp4", "b.mp4"]);
    expect(t.store.getState().rootSize).toBe(t.index.done().bytes);
  });

  test("an index already built is shown without building another", async () => {
    const t = await explored();
    expect(t.backend.names()).not.toContain("start_explore");
    await t.store.activate(HOME);
    expect(t.backend.names().filter((n) => n === "get_explore_status")).toHaveLength(1);
  });

  test("Stop: the build's last push opens what it found, marked stopped", async () => {
    const t = setup();
    await t.store.activate(HOME);
    await t.store.stop();
    expect(t.backend.names()).toContain("stop_explore");
    t.push({ ...status("stopped", HOME), complete: false });
    await t.opened(HOME);
    expect(t.store.getState().status?.state).toBe("stopped");
  });

  test("a push from the build of another root is not ours", async () => {
    const t = setup();
    await t.store.activate(HOME);
    t.push(status("stopped", "/old/root"));
    await Promise.resolve();
    expect(t.lists()).toEqual([]);
    expect(t.store.getState().status?.root).toBe(HOME);
  });

  test("an end pushed before the start answered is found by the status read", async () => {
    const answer = deferred<ExploreStatus>();
    let now = status("idle", "");
    const t = setup({ start_explore: () => answer.promise, get_explore_status: () => now });
    const activating = t.store.activate(HOME);
    await vi.waitFor(() => {
      expect(t.backend.names()).toContain("start_explore");
    });
    now = t.index.done();
    t.push(now); // may still be the replaced build's: not taken
    answer.resolve(status("running", HOME));
    await activating;
    expect(t.lists()).toEqual([]);
    t.backend.calls.length = 0;
    t.scheduled.shift()?.();
    await t.opened(HOME);
    expect(t.backend.names()[0]).toBe("get_explore_status");
  });

  test("of two starts, only the later one's answer counts", async () => {
    const first = deferred<ExploreStatus>();
    const t = setup({
      start_explore: ({ rootPath }: { rootPath: string }) =>
        rootPath === "/a" ? first.promise : status("running", rootPath),
    });
    const slow = t.store.start("/a");
    await t.store.start(HOME);
    first.resolve(status("running", "/a"));
    await slow;
    expect(t.store.getState().status?.root).toBe(HOME);
    t.push(t.index.done());
    await t.opened(HOME);
  });

  test("a failed start shows the backend's reason", async () => {
    const t = setup({
      start_explore: new Error("Cannot explore /x: Not a directory (os error 20)"),
    });
    await t.store.start("/x");
    expect(t.store.getState().error).toBe("Cannot explore /x: Not a directory (os error 20)");
  });

  test("a folder asked for while a newer build runs opens when that one ends", async () => {
    let building = true;
    const t = setup((index) => ({
      get_explore_status: status("done", HOME),
      list_explore_folder: (args: Parameters<Index["answers"]["list_explore_folder"]>[0]) => {
        if (building) return new Error("The explore index is still being built");
        return index.answers.list_explore_folder(args);
      },
    }));
    await t.store.activate(HOME);
    await vi.waitFor(() => {
      expect(t.lists().length).toBe(2);
    });
    expect(t.store.getState().error).toBeNull();
    building = false;
    t.push(t.index.done());
    await t.opened(HOME);
  });
});

describe("navigation", () => {
  test("open, up and the crumbs; up at the root stays", async () => {
    const t = await explored();
    await t.store.open(`${HOME}/Docs/Old`);
    expect(t.store.getState().folder?.crumbs.map((c) => c.name)).toEqual([HOME, "Docs", "Old"]);
    await t.store.up();
    expect(t.store.getState().folder?.path).toBe(`${HOME}/Docs`);
    await t.store.up();
    await t.store.up();
    expect(t.store.getState().folder?.path).toBe(HOME);
  });

  test("an answer for a folder left meanwhile does not land", async () => {
    const slow = deferred<undefined>();
    const t = await explored((index) => ({
      list_explore_folder: (args: Parameters<Index["answers"]["list_explore_folder"]>[0]) =>
        args.path === `${HOME}/Videos`
          ? slow.promise.then(() => index.answers.list_explore_folder(args))
          : index.answers.list_explore_folder(args),
    }));
    const late = t.store.open(`${HOME}/Videos`);
    await t.store.open(`${HOME}/Docs`);
    slow.resolve(undefined);
    await late;
    expect(t.store.getState().folder?.path).toBe(`${HOME}/Docs`);
  });

  test("the size mode goes with the re-query and reorders the rows", async () => {
    const t = await explored();
    await t.store.setSizeMode("disk");
    expect(
      t
        .lists()
        .slice(-2)
        .map((a) => (a as { sizeMode: string }).sizeMode),
    ).toEqual(["disk", "disk"]);
    expect(t.shown()).toEqual(["Videos", "Docs", "sparse.img", "Locked", "Net"]);
  });

  test("more rows come from where the loaded ones end", async () => {
    const many: Record<string, number> = {};
    for (let i = 0; i < FIRST_CHILDREN + 5; i++) many[`f${i}`] = 1 + i;
    const t = setup({ get_explore_status: status("done", HOME) }, many);
    await t.store.activate(HOME);
    await t.opened(HOME);
    expect(t.store.getState().rows).toHaveLength(FIRST_CHILDREN);
    await t.store.loadMore();
    expect(t.lists().at(-1)).toMatchObject({ offset: FIRST_CHILDREN, limit: LIST_PAGE, depth: 1 });
    expect(t.store.getState().rows).toHaveLength(FIRST_CHILDREN + 5);
    await t.store.loadMore();
    expect(t.lists()).toHaveLength(3);
  });

  test.each([
    ["/home/ann", "/home/ann", true],
    ["/home/ann/Docs", "/home/ann", true],
    ["/home/anne", "/home/ann", false],
    ["/etc", "/", true],
    ["C:\\Users\\Dev\\Videos", "C:\\Users\\Dev", true],
    ["C:\\Users\\Devon", "C:\\Users\\Dev", false],
  ])("%s inside %s: %s", (path, root, inside) => {
    expect(isInside(path, root)).toBe(inside);
  });
});

describe("links from other screens", () => {
  test("a folder inside the explored root opens there", async () => {
    const t = await explored();
    await t.store.openAt(`${HOME}/Docs`);
    expect(t.store.getState().folder?.path).toBe(`${HOME}/Docs`);
    expect(t.backend.names()).not.toContain("start_explore");
  });

  test("before any visit, a folder inside a build already made opens in it", async () => {
    const t = setup({ get_explore_status: status("done", HOME) });
    await t.store.openAt(`${HOME}/Videos`);
    await t.opened(`${HOME}/Videos`);
    expect(t.backend.names()).not.toContain("start_explore");
    await t.store.activate(HOME);
    expect(t.backend.names().filter((n) => n === "get_explore_status")).toHaveLength(1);
  });

  test("a folder elsewhere is explored as a root of its own", async () => {
    const t = await explored();
    await t.store.openAt("/srv/data");
    expect(t.backend.calls.at(-1)).toEqual({
      name: "start_explore",
      args: { rootPath: "/srv/data" },
    });
  });

  test("a folder inside a root still being read opens when the build ends", async () => {
    const t = setup();
    await t.store.activate(HOME);
    await t.store.openAt(`${HOME}/Videos`);
    t.push(t.index.done());
    await t.opened(`${HOME}/Videos`);
  });
});

describe("Move to Trash", () => {
  const videos = async (table: Table = {}) => {
    const t = await explored(table);
    const row = t.store.getState().rows.find((r) => r.name === "Videos");
    if (!row) throw new Error("no Videos row");
    return { ...t, row };
  };

  test("what went is counted, the root's totals follow and the folder is read again", async () => {
    const t = await videos();
    const listsBefore = t.lists().length;
    await t.store.trash(t.row);
    const question = t.deps.confirm.mock.calls[0]?.[0];
    expect(question?.title).toBe(`Move “Videos” to ${word("theTrash")}?`);
    expect(question?.steps.map((s) => [s.way, s.count, s.bytes])).toEqual([["trash", 1, 8000]]);
    // A move frees nothing: the bytes on disk it took are counted as moved.
    expect(t.deps.removed).toHaveBeenCalledWith({
      freed: 0,
      moved: t.row.disk_size,
      paths: [`${HOME}/Videos`],
    });
    expect(t.store.getState().rootSize).toBe(17_150 - 8000);
    expect(t.lists().length).toBe(listsBefore + 2);
    expect(t.shown()).toEqual(["sparse.img", "Docs", "Locked", "Net"]);
    expect(t.store.getState().folder?.size).toBe(9150);
  });

  test("a refused move changes nothing and says why", async () => {
    const t = await videos();
    t.index.failOn(`${HOME}/Videos`, `${HOME}/Videos: Permission denied (os error 13)`);
    const before = t.store.getState();
    const listsBefore = t.lists().length;
    await t.store.trash(t.row);
    expect(t.deps.notify).toHaveBeenCalledWith(
      "failed",
      `Could not move Videos to ${word("theTrash")}`,
      [`${HOME}/Videos: Permission denied (os error 13)`],
    );
    expect(t.deps.removed).not.toHaveBeenCalled();
    expect(t.lists().length).toBe(listsBefore);
    expect(t.store.getState()).toBe(before);
  });

  test.each([
    ["failed", "Permission denied (os error 13)", ["sparse.img", "Videos", "Docs"], 1],
    ["refused", "no longer the item that was listed", ["sparse.img", "Videos", "Docs"], 1],
    // Not on the disk either way: its row goes, and no byte is counted.
    ["missing", "No such file or directory", ["sparse.img", "Docs", "Locked"], 0],
  ] as const)("an outcome %s: counted and told as it says", async (kind, why, rows, told) => {
    const t = await videos();
    t.index.answerOn(`${HOME}/Videos`, kind, why);
    await t.store.trash(t.row);
    expect(t.deps.notify).toHaveBeenCalledTimes(told);
    if (told > 0)
      expect(t.deps.notify).toHaveBeenCalledWith(
        "failed",
        `Could not move Videos to ${word("theTrash")}`,
        [`${HOME}/Videos: ${why}`],
      );
    if (kind === "missing")
      expect(t.deps.removed).toHaveBeenCalledWith({
        freed: 0,
        moved: 0,
        paths: [`${HOME}/Videos`],
      });
    else expect(t.deps.removed).not.toHaveBeenCalled();
    expect(t.shown().slice(0, rows.length)).toEqual(rows);
  });

  test("Cancel sends nothing", async () => {
    const t = await videos();
    t.deps.confirm.mockReturnValue(false);
    await t.store.trash(t.row);
    expect(t.backend.names()).not.toContain("trash_explore_item");
  });

  test("an answer that is not a result counts nothing and re-reads the folder", async () => {
    const t = await videos({ trash_explore_item: null });
    await t.store.trash(t.row);
    expect(t.deps.removed).not.toHaveBeenCalled();
    expect(t.deps.notify).toHaveBeenCalledWith(
      "failed",
      `Could not move Videos to ${word("theTrash")}`,
      ["No result came back, so nothing was counted."],
    );
  });

  test("a name that is not valid UTF-8 is never sent", async () => {
    const t = await videos();
    await t.store.trash({ ...t.row, path: `${HOME}/Vid\uFFFDeos` });
    expect(t.deps.confirm).not.toHaveBeenCalled();
    expect(t.backend.names()).not.toContain("trash_explore_item");
  });
});

describe("removals by other screens", () => {
  test("their rows leave at once; the index is built again, where the user was, when next shown", async () => {
    const t = await explored();
    await t.store.open(`${HOME}/Docs`);
    t.store.forget([`${HOME}/Docs/Old`, "/elsewhere/file"]);
    expect(t.shown()).toEqual(["notes.txt"]);
    expect(t.backend.names()).not.toContain("start_explore");
    await t.store.activate(HOME);
    expect(t.backend.calls.at(-1)).toEqual({ name: "start_explore", args: { rootPath: HOME } });
    t.push(t.index.done());
    await t.opened(`${HOME}/Docs`);
    // Shown once more: nothing went since, so nothing is built again.
    await t.store.activate(HOME);
    expect(t.backend.names().filter((n) => n === "start_explore")).toHaveLength(1);
  });

  test.each([
    ["outside the index: nothing changes", ["/srv/x"], false, 0],
    ["while the screen is shown: built again at once", [`${HOME}/Videos/a.mp4`], true, 1],
  ])("%s", async (_case, paths, shown, builds) => {
    const t = await explored();
    t.store.forget(paths, shown);
    await Promise.resolve();
    expect(t.backend.names().filter((n) => n === "start_explore")).toHaveLength(builds);
  });

  test("a folder that lost entries it cannot all name (the trash emptied) keeps its rows", async () => {
    const t = await explored();
    t.store.changed([`${HOME}/Docs`]);
    expect(t.shown()).toEqual(["sparse.img", "Videos", "Docs", "Locked", "Net"]);
    await t.store.activate(HOME);
    expect(t.backend.calls.at(-1)).toEqual({ name: "start_explore", args: { rootPath: HOME } });
  });

  test("a rescan of everything builds the index again when next shown, or before a link opens", async () => {
    const t = await explored();
    t.store.invalidate();
    await t.store.openAt(`${HOME}/Docs`);
    expect(t.backend.calls.at(-1)).toEqual({ name: "start_explore", args: { rootPath: HOME } });
    t.push(t.index.done());
    await t.opened(`${HOME}/Docs`);
  });
});

describe("the kept root and size mode", () => {
  test("a first visit starts at the kept root, in the kept size mode, and saves nothing", async () => {
    const t = setup();
    t.store.useSettings("/srv/media", "disk");
    await t.store.activate(HOME);
    expect(t.backend.calls[1]).toEqual({ name: "start_explore", args: { rootPath: "/srv/media" } });
    expect(t.store.getState().sizeMode).toBe("disk");
    expect(t.deps.remember).not.toHaveBeenCalled();
  });

  test.each([
    ["a chosen folder is kept as it is", "/srv/media", { exploreRoot: "/srv/media" }],
    ["the home folder is kept as the home, whatever its path", HOME, { exploreRoot: "" }],
  ])("%s", async (_, root, kept) => {
    const t = setup();
    await t.store.activate(HOME);
    await t.store.start(root);
    expect(t.deps.remember.mock.calls).toEqual([[kept]]);
  });

  test("the user's size mode is kept; the settings' own is applied without saving it again", async () => {
    const t = await explored();
    await t.store.setSizeMode("disk");
    await t.store.setSizeMode("disk");
    expect(t.deps.remember.mock.calls).toEqual([[{ sizeMode: "disk" }]]);
    t.store.useSettings("", "apparent");
    await vi.waitFor(() => {
      expect(t.lists().at(-1)).toMatchObject({ path: HOME, sizeMode: "apparent" });
    });
    expect(t.deps.remember).toHaveBeenCalledOnce();
  });

  test("another screen's link and a rescan explore without changing the kept root", async () => {
    const t = await explored();
    await t.store.openAt("/elsewhere");
    await t.store.rescan();
    expect(t.deps.remember).not.toHaveBeenCalled();
  });
});
