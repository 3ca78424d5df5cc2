// The Duplicates state holder against a fake backend: the job's pushed progress, its end loading
// the groups, Stop, and Move selected to Trash counting only what the answer says went.

import { afterAll, beforeAll, describe, expect, test, vi } from "vitest";
import type { ConfirmRequest } from "./confirmation";
import { createDuplicatesState, trashQuestion } from "./duplicatesState";
import type { CommandName, DuplicatesStatus, VerifiedDuplicates } from "./records";
import { GROUPS, jobStatus, MIB } from "./test/duplicatesFixture";
import {
  deferred,
  fakeBackend,
  forPaths,
  pathsResult,
  sentPaths,
  type Answer,
  type Fate,
} from "./test/fakeBackend";
import { setPlatform } from "./words";

const HOME = "/home/ann";
const verified = (complete = true): VerifiedDuplicates => ({
  complete,
  skipped: 0,
  groups: GROUPS,
});

function setup(table: Partial<Record<CommandName, Answer>> = {}) {
  let push: (s: DuplicatesStatus) => void = () => undefined;
  const scheduled: (() => void)[] = [];
  const backend = fakeBackend({
    get_duplicates_status: jobStatus("idle", ""),
    start_duplicates: ({ rootPath }: { rootPath: string }) => jobStatus("running", rootPath),
    stop_duplicates: jobStatus("running"),
    list_verified_duplicates: verified(),
    ...table,
  });
  const deps = {
    call: backend.call,
    confirm: vi.fn<(request: ConfirmRequest) => boolean>(() => true),
    notify: vi.fn(),
    logError: vi.fn(),
    onProgress: (listener: (s: DuplicatesStatus) => void) => {
      push = listener;
      return () => undefined;
    },
    schedule: (task: () => void) => {
      scheduled.push(task);
    },
    removed: vi.fn(),
  };
  const store = createDuplicatesState(deps);
  const loaded = async () => {
    await vi.waitFor(() => {
      expect(store.getState().result).not.toBeNull();
    });
  };
  return {
    store,
    backend,
    deps,
    push: (s: DuplicatesStatus) => {
      push(s);
    },
    scheduled,
    loaded,
  };
}

/** A store whose job over HOME has ended with GROUPS listed. */
async function verifiedStore(table: Partial<Record<CommandName, Answer>> = {}) {
  const t = setup(table);
  await t.store.start(HOME, MIB);
  t.push(jobStatus("done", HOME));
  await t.loaded();
  t.backend.calls.length = 0;
  return t;
}

describe("the job", () => {
  test("start sends the root and the smallest size; pushes show progress; the end loads the groups", async () => {
    const t = setup();
    await t.store.start(HOME, 1);
    expect(t.backend.calls).toEqual([
      { name: "start_duplicates", args: { rootPath: HOME, minSize: 1 } },
    ]);
    const running = jobStatus("running", HOME, {
      bytes_to_hash: 1000,
      bytes_hashed: 250,
      files: 12,
      files_hashed: 3,
      current_file: `${HOME}/a.iso`,
      skipped: 1,
    });
    t.push(running);
    expect(t.store.getState().status).toEqual(running);
    expect(t.store.getState().result).toBeNull();
    expect(t.backend.names()).not.toContain("list_verified_duplicates");

    t.push(jobStatus("done", HOME));
    await t.loaded();
    expect(t.store.getState().result?.groups).toEqual(GROUPS);
  });

  test("Stop: the stopped job's groups are loaded and marked incomplete", async () => {
    const t = setup({ list_verified_duplicates: verified(false) });
    await t.store.start(HOME, MIB);
    await t.store.stop();
    expect(t.backend.names()).toContain("stop_duplicates");
    t.push(jobStatus("stopped", HOME));
    await t.loaded();
    expect(t.store.getState().status?.state).toBe("stopped");
    expect(t.store.getState().result?.complete).toBe(false);
  });

  test("a push from a job of another root is not ours; a missed end is found by the status read", async () => {
    let now = jobStatus("running", HOME);
    const t = setup({ get_duplicates_status: () => now });
    await t.store.start(HOME, MIB);
    t.push(jobStatus("done", "/elsewhere"));
    await Promise.resolve();
    expect(t.store.getState().status?.root).toBe(HOME);
    expect(t.backend.names()).not.toContain("list_verified_duplicates");
    now = jobStatus("done", HOME);
    t.scheduled.shift()?.();
    await t.loaded();
  });

  test("pushes that arrive while a start is on its way belong to the job it replaces", async () => {
    const answer = deferred<DuplicatesStatus>();
    const t = setup({ start_duplicates: () => answer.promise });
    const starting = t.store.start(HOME, MIB);
    t.push(jobStatus("done", HOME));
    answer.resolve(jobStatus("running", HOME));
    await starting;
    await Promise.resolve();
    expect(t.backend.names()).not.toContain("list_verified_duplicates");
    expect(t.store.getState().status?.state).toBe("running");
  });

  test("a first visit picks up a job that ended before the page looked", async () => {
    const t = setup({ get_duplicates_status: jobStatus("done", HOME) });
    await t.store.activate();
    await t.loaded();
    expect(t.backend.names()).not.toContain("start_duplicates");
  });

  test("a failed job or start shows the backend's reason", async () => {
    const t = setup({ start_duplicates: new Error("Cannot read /x: No such file (os error 2)") });
    await t.store.start("/x", MIB);
    expect(t.store.getState().error).toBe("Cannot read /x: No such file (os error 2)");
    const u = setup();
    await u.store.start(HOME, MIB);
    u.push(jobStatus("failed", HOME, { error: "Out of memory" }));
    expect(u.store.getState().error).toBe("Out of memory");
  });
});

describe("picking copies", () => {
  test("a click on the last unselected copy of a group is refused and named", async () => {
    const t = await verifiedStore();
    const g = GROUPS[0];
    if (!g) throw new Error("fixture");
    const [a, b] = g.files.map((f) => f.path) as [string, string];
    t.store.toggle(g, a);
    t.store.toggle(g, b);
    expect([...t.store.getState().selected]).toEqual([a]);
    expect(t.store.getState().refused).toBe(b);
    t.store.toggle(g, a);
    expect(t.store.getState().refused).toBeNull();
  });
});

describe("Move selected to Trash", () => {
  // The texts below are the Linux desktop's; the Windows ones differ only in the bin's name.
  beforeAll(() => {
    setPlatform("linux");
  });
  afterAll(() => {
    setPlatform("windows");
  });
  const paths = (store: ReturnType<typeof setup>["store"]) => [...store.getState().selected];

  test("asks once naming every copy by its path, with the bytes; No sends nothing", async () => {
    const t = await verifiedStore();
    t.deps.confirm.mockReturnValue(false);
    t.store.selectBy({ kind: "newest" });
    await t.store.trashSelected();
    expect(t.deps.confirm).toHaveBeenCalledOnce();
    const question = t.deps.confirm.mock.calls[0]?.[0];
    expect(question?.title).toBe("Move 6 duplicate copies to the Trash?");
    // 1 + 2 + 3 copies: 1 MiB + 2 × 3 MiB + 3 × 2 MiB.
    expect(question?.steps.map((s) => [s.way, s.count, s.bytes])).toEqual([["trash", 6, 13 * MIB]]);
    expect(question?.steps[0]?.names).toEqual(paths(t.store));
    expect(t.backend.names()).toEqual([]);
    expect(trashQuestion([]).confirmLabel).toBe("Move to Trash");
  });

  test("all went: the freed bytes are counted, no notice, the groups are read again", async () => {
    const t = await verifiedStore({
      trash_verified_duplicates: forPaths(0, 13 * MIB),
    });
    t.store.selectBy({ kind: "newest" });
    const sent = paths(t.store);
    await t.store.trashSelected();
    expect(t.backend.calls[0]).toEqual({
      name: "trash_verified_duplicates",
      args: { paths: sent },
    });
    expect(t.backend.names()).toEqual(["trash_verified_duplicates", "list_verified_duplicates"]);
    expect(t.deps.removed).toHaveBeenCalledWith({ freed: 0, moved: 13 * MIB, paths: sent });
    expect(t.deps.notify).not.toHaveBeenCalled();
    expect(t.store.getState().moved).toBe(true);
  });

  const backup = "/home/ann/Backup/setup.iso";
  const refused = "every copy of its group was listed";
  test.each([
    [
      "some went: only those are counted, the rest told with the reasons",
      forPaths(0, 3 * MIB, { [backup]: ["refused", "changed since"] }),
      3 * MIB,
      ["partial", "1 of 2 duplicate copies moved to the Trash"],
    ],
    [
      "the group was refused: nothing counted",
      (args: unknown) => {
        const all = sentPaths(args).map((p): [string, Fate] => [p, ["refused", refused]]);
        return pathsResult(sentPaths(args), 0, 0, Object.fromEntries(all));
      },
      0,
      ["failed", "0 of 2 duplicate copies moved to the Trash"],
    ],
    [
      "a count larger than the outcomes say is not believed",
      (args: unknown) => ({
        ...pathsResult(sentPaths(args), 0, 3 * MIB, { [backup]: "failed" }),
        deleted_count: 9,
      }),
      3 * MIB,
      ["partial", "1 of 2 duplicate copies moved to the Trash"],
    ],
    // Not on the disk either way: it leaves the groups, and nothing more is told.
    ["a copy no longer there", forPaths(0, 3 * MIB, { [backup]: "missing" }), 3 * MIB, null],
    [
      "outcomes of other paths: nothing counted",
      pathsResult(["/elsewhere/a.iso", "/elsewhere/b.iso"], 0, 6 * MIB),
      0,
      ["failed", "No duplicate copy was moved to the Trash"],
    ],
    ["no result: nothing counted", null, 0, ["failed", "No duplicate copy was moved to the Trash"]],
  ])("%s", async (_, answer, moved, notice) => {
    const t = await verifiedStore({ trash_verified_duplicates: answer });
    const g = GROUPS[1];
    if (!g) throw new Error("fixture");
    t.store.toggle(g, g.files[0]?.path ?? "");
    t.store.toggle(g, g.files[2]?.path ?? "");
    await t.store.trashSelected();
    if (moved > 0) expect(t.deps.removed).toHaveBeenCalledWith(expect.objectContaining({ moved }));
    else expect(t.deps.removed).not.toHaveBeenCalled();
    if (notice) {
      expect(t.deps.notify).toHaveBeenCalledTimes(1);
      expect(t.deps.notify.mock.calls[0]?.slice(0, 2)).toEqual(notice);
    } else expect(t.deps.notify).not.toHaveBeenCalled();
    expect(t.backend.names()).toContain("list_verified_duplicates");
  });

  test("a refused call counts nothing and says why", async () => {
    const t = await verifiedStore({
      trash_verified_duplicates: new Error("The duplicate verification is still running"),
    });
    t.store.selectBy({ kind: "oldest" });
    await t.store.trashSelected();
    expect(t.deps.removed).not.toHaveBeenCalled();
    expect(t.deps.notify.mock.calls[0]?.[2]).toEqual([
      "The duplicate verification is still running",
    ]);
  });

  test("copies removed elsewhere leave the groups now and after every read; a lone copy's group goes", async () => {
    const t = await verifiedStore();
    const [g1] = GROUPS;
    if (!g1) throw new Error("fixture");
    t.store.toggle(g1, "/home/ann/Backup/trip.mp4");
    t.store.forget(["/home/ann/Videos/trip.mp4", "/home/ann/Desktop"]);
    const left = () => t.store.getState().result?.groups.map((g) => [g.id, g.count]);
    expect(left()).toEqual([
      [2, 3],
      [3, 2],
    ]);
    // The copy of a group that is no longer one is no longer a choice.
    expect(t.store.getState().selected.size).toBe(0);
    await t.store.load();
    expect(left()).toEqual([
      [2, 3],
      [3, 2],
    ]);
  });

  test("a re-read that shows a copy gone keeps only the selection still listed, never a whole group", async () => {
    const g = GROUPS[1];
    if (!g) throw new Error("fixture");
    const [a, b, c] = g.files.map((f) => f.path) as [string, string, string];
    let groups = GROUPS;
    const t = await verifiedStore({
      list_verified_duplicates: () => ({ complete: true, skipped: 0, groups }),
    });
    t.store.toggle(g, a);
    t.store.toggle(g, b);
    expect(t.store.getState().selected.size).toBe(2);
    // Copy c went behind the page's back: a and b are now the whole group.
    groups = GROUPS.map((x) =>
      x.id === g.id ? { ...g, count: 2, files: g.files.filter((f) => f.path !== c) } : x,
    );
    await t.store.load();
    expect(t.store.getState().selected.size).toBe(0);
  });
});
