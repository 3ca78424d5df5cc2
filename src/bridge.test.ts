// The command bridge with and without the window host.

import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import type { CindralHost } from "./bridge";

// The bridge looks for the host once, when it is loaded, so each case loads it afresh.
async function loadBridge(host?: Partial<CindralHost>) {
  vi.resetModules();
  if (host) window.__cindral = host as CindralHost;
  return import("./bridge");
}

afterEach(() => {
  delete window.__cindral;
  vi.restoreAllMocks();
});

describe("with the host", () => {
  test("sends an empty object for a command without arguments", async () => {
    const invoke = vi.fn().mockResolvedValue([]);
    const bridge = await loadBridge({ invoke });
    expect(bridge.hostPresent).toBe(true);
    await bridge.callCommand("get_drives");
    await bridge.callCommand("find_old_downloads", { daysOld: 60 });
    expect(invoke.mock.calls).toEqual([
      ["get_drives", {}],
      ["find_old_downloads", { daysOld: 60 }],
    ]);
  });

  test("passes the host's rejection through unchanged", async () => {
    const failure = new Error("invalid args `path` for command `open_in_explorer`: nope");
    const bridge = await loadBridge({ invoke: vi.fn().mockRejectedValue(failure) });
    await expect(bridge.callCommand("open_in_explorer", { path: "/x" })).rejects.toBe(failure);
  });

  test("forwards the window controls, swallowing a refusal", async () => {
    const host = {
      minimize: vi.fn(),
      toggleMaximize: vi.fn(() => Promise.reject(new Error("no window manager"))),
      close: vi.fn(() => {
        throw new Error("gone");
      }),
      startDragging: vi.fn(),
    };
    const bridge = await loadBridge(host);
    bridge.minimizeWindow();
    bridge.toggleMaximizeWindow();
    bridge.closeWindow();
    bridge.startWindowDrag();
    for (const control of Object.values(host)) expect(control).toHaveBeenCalledOnce();
  });
});

describe("the host's platform", () => {
  test.each([
    ["a Linux host", { platform: "linux" }, "linux"],
    ["a Windows host", { platform: "windows" }, "windows"],
    ["a host that names none", {}, "windows"],
    ["a host that names an unknown one", { platform: "plan9" }, "windows"],
    ["no host (the browser's mock machine)", undefined, "windows"],
  ] as const)("%s speaks %s", async (_, host, expected) => {
    const bridge = await loadBridge(host && { invoke: vi.fn(), ...host });
    expect(bridge.hostPlatform()).toBe(expected);
  });
});

describe("without the host", () => {
  const warn = vi.fn();
  beforeEach(() => {
    warn.mockReset();
    vi.spyOn(console, "warn").mockImplementation(warn);
  });

  test("answers from the mock table and warns naming the command", async () => {
    const bridge = await loadBridge();
    expect(bridge.hostPresent).toBe(false);
    const categories = await bridge.callCommand("scan_categories", { driveLetter: "Z:" });
    expect(categories.map((c) => c.name)).toEqual(["Documents", "Videos"]);
    expect(warn).toHaveBeenCalledOnce();
    expect(String(warn.mock.calls[0]?.[0])).toContain("scan_categories");
  });

  test.each(["clean_app_cache", "uninstall_app", "open_in_explorer"] as const)(
    "%s resolves to null",
    async (name) => {
      const bridge = await loadBridge();
      const call = bridge.callCommand as (n: string) => Promise<unknown>;
      await expect(call(name)).resolves.toBeNull();
    },
  );

  test("the app has no other fields than the mock gives", async () => {
    const bridge = await loadBridge();
    const apps = await bridge.callCommand("get_installed_apps");
    expect(apps).toEqual([
      { name: "VS Code", publisher: "Microsoft", install_date: "2024-01-01", size: 500_000_000 },
    ]);
  });

  test("the mock trash empties only what its plan listed, once; a move frees nothing", async () => {
    const bridge = await loadBridge();
    const large = await bridge.callCommand("find_large_files", { dirPath: "", minSizeMb: 50 });
    const image = large.find((f) => f.sparse === true);
    expect(image && (image.disk_size ?? 0) < image.size).toBe(true);
    const [iso] = await bridge.callCommand("find_old_downloads", { daysOld: 60 });
    if (!iso) throw new Error("the mock has no old download");
    const before = await bridge.callCommand("get_recycle_bin_size");
    const shown = await bridge.callCommand("preview_empty_trash");
    expect(shown).toMatchObject({ action: "empty_trash", count: before.count, more: 0 });
    const moved = await bridge.callCommand("delete_items", {
      items: [{ path: iso.path, size: iso.size, move_to_trash: true }],
    });
    expect(moved).toMatchObject({
      freed_space: 0,
      deleted_count: 1,
      moved_to_trash: iso.disk_size,
    });
    const emptied = await bridge.callCommand("empty_recycle_bin", { planId: shown.plan_id });
    expect(emptied.freed_space).toBe(before.disk_size);
    // The ISO came after the plan: it stays, and can be put back.
    expect(await bridge.callCommand("get_recycle_bin_size")).toMatchObject({ count: 1 });
    await expect(
      bridge.callCommand("empty_recycle_bin", { planId: shown.plan_id }),
    ).rejects.toThrow("This cleaning plan is no longer current; preview it again");
  });

  test("the window controls do nothing", async () => {
    const bridge = await loadBridge();
    expect(() => {
      bridge.minimizeWindow();
      bridge.closeWindow();
    }).not.toThrow();
  });
});

describe("long jobs' pushed progress", () => {
  const send = (detail: unknown) =>
    window.dispatchEvent(new CustomEvent("cindral:job", { detail }));

  test("a listener hears its own kind of job only, until it unsubscribes", async () => {
    const bridge = await loadBridge();
    const heard = vi.fn();
    const stop = bridge.onJobProgress("explore", heard);
    const running = { state: "running", root: "/home/ann", entries: 3 };
    send({ job: "explore", status: running });
    send({ job: "duplicates", status: { state: "running" } });
    send({ job: "explore" });
    send(null);
    window.dispatchEvent(new Event("cindral:job"));
    expect(heard.mock.calls).toEqual([[running]]);
    stop();
    send({ job: "explore", status: running });
    expect(heard).toHaveBeenCalledOnce();
  });
});

describe("the folder chooser", () => {
  test.each([
    ["a chosen folder", () => Promise.resolve("/srv/media"), "/srv/media"],
    ["a cancel", () => Promise.resolve(null), null],
    ["a refusal", () => Promise.reject(new Error("no chooser")), null],
    ["an empty answer", () => Promise.resolve(""), null],
  ])("%s answers %s", async (_, chooseFolder, chosen) => {
    const bridge = await loadBridge({ invoke: vi.fn(), chooseFolder });
    expect(bridge.canChooseFolder).toBe(true);
    await expect(bridge.chooseFolder()).resolves.toBe(chosen);
  });

  test("a window without one, or no window, offers none", async () => {
    const inWindow = await loadBridge({ invoke: vi.fn() });
    expect(inWindow.canChooseFolder).toBe(false);
    await expect(inWindow.chooseFolder()).resolves.toBeNull();
    delete window.__cindral;
    const inBrowser = await loadBridge();
    expect(inBrowser.canChooseFolder).toBe(false);
  });
});

describe("the mock's explore build", () => {
  beforeEach(() => {
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  test("pushes a short build's progress, then lists and bins like the index", async () => {
    const bridge = await loadBridge();
    const states: string[] = [];
    const stop = bridge.onJobProgress("explore", (s) => states.push(s.state));
    const root = "C:\\Users\\Dev";
    const started = await bridge.callCommand("start_explore", { rootPath: root });
    expect(started.state).toBe("running");
    const args = { path: root, sizeMode: "apparent", offset: 0, limit: 50, depth: 2 } as const;
    await expect(bridge.callCommand("list_explore_folder", args)).rejects.toThrow(
      "The explore index is still being built",
    );
    await vi.advanceTimersByTimeAsync(3000);
    stop();
    expect(states.length).toBeGreaterThanOrEqual(4);
    expect(states.at(-1)).toBe("done");

    const home = await bridge.callCommand("list_explore_folder", args);
    const sizes = home.children.map((c) => c.size);
    expect(sizes).toEqual([...sizes].sort((a, b) => b - a));
    const videos = home.children.find((c) => c.name === "Videos");
    const clip = videos?.children[0];
    if (!videos || !clip) throw new Error("the mock home has no Videos with files");
    const gone = await bridge.callCommand("trash_explore_item", { path: clip.path });
    expect(gone.moved_to_trash).toBe(clip.size);
    expect(gone.size).toBe(home.size - clip.size);
    const after = await bridge.callCommand("list_explore_folder", { ...args, path: videos.path });
    expect(after.size).toBe(videos.size - clip.size);
    expect(after.crumbs.map((c) => c.name)).toEqual([root, "Videos"]);
  });

  test("pushes a short verification of duplicates, then lists groups and keeps a copy of each", async () => {
    const bridge = await loadBridge();
    const states: string[] = [];
    const stop = bridge.onJobProgress("duplicates", (s) => states.push(s.state));
    const root = "C:\\Users\\Dev";
    const started = await bridge.callCommand("start_duplicates", { rootPath: root, minSize: 1 });
    expect(started.state).toBe("running");
    await expect(bridge.callCommand("list_verified_duplicates")).rejects.toThrow(
      "The duplicate verification is still running",
    );
    await vi.advanceTimersByTimeAsync(3000);
    stop();
    expect(states.length).toBeGreaterThanOrEqual(4);
    expect(states.at(-1)).toBe("done");

    const listed = await bridge.callCommand("list_verified_duplicates");
    expect(listed.groups.length).toBeGreaterThan(1);
    const [first, second] = listed.groups;
    if (!first || !second) throw new Error("the mock verified fewer than two groups");
    const whole = first.files.map((f) => f.path);
    const extra = second.files.slice(1);
    const paths = [...whole, ...extra.map((f) => f.path)];
    const result = await bridge.callCommand("trash_verified_duplicates", { paths });
    expect(result.deleted_count).toBe(extra.length);
    expect(result.freed_space).toBe(0);
    expect(result.moved_to_trash).toBe(extra.length * (second.files[0]?.disk_size ?? 0));
    expect(result.errors).toHaveLength(1);
    const after = await bridge.callCommand("list_verified_duplicates");
    expect(after.groups.map((g) => g.id)).toEqual(
      listed.groups.filter((g) => g !== second).map((g) => g.id),
    );
  });
});
