// An Explore state holder on the small fake index, with its pushes, schedule and dependencies in
// the test's hands.

import { expect, vi } from "vitest";
import type { Confirm } from "../confirmation";
import { createExploreState } from "../exploreState";
import type { CommandName, ExploreStatus } from "../records";
import { exploreIndex, status, type Spec } from "./exploreFixture";
import { fakeBackend, type Answer } from "./fakeBackend";

export const HOME = "/home/ann";
export const TREE: Spec = {
  Videos: { "a.mp4": 5000, "b.mp4": [3000, 8000] },
  Docs: { "notes.txt": 100, Old: { "x.txt": 50 } },
  "sparse.img": [9000, 10],
  Net: "mount point",
  Locked: "unreadable: Permission denied (os error 13)",
};

export type Table = Partial<Record<CommandName, Answer>>;
export type Index = ReturnType<typeof exploreIndex>;

export function setup(given: Table | ((index: Index) => Table) = {}, spec: Spec = TREE) {
  const index = exploreIndex(HOME, spec);
  const table = typeof given === "function" ? given(index) : given;
  let push: (s: ExploreStatus) => void = () => undefined;
  const scheduled: (() => void)[] = [];
  const backend = fakeBackend({
    get_explore_status: status("idle", ""),
    start_explore: ({ rootPath }: { rootPath: string }) => status("running", rootPath),
    stop_explore: status("running", HOME),
    ...index.answers,
    ...table,
  });
  const deps = {
    call: backend.call,
    confirm: vi.fn<Confirm>(() => true),
    notify: vi.fn(),
    logError: vi.fn(),
    onProgress: (listener: (s: ExploreStatus) => void) => {
      push = listener;
      return () => undefined;
    },
    schedule: (task: () => void) => {
      scheduled.push(task);
    },
    chooseFolder: vi.fn(() => Promise.resolve<string | null>(null)),
    chooseScanFile: vi.fn(() => Promise.resolve<string | null>(null)),
    removed: vi.fn(),
    remember: vi.fn(),
    built: vi.fn(),
  };
  const store = createExploreState(deps);
  const lists = () =>
    backend.calls.filter((c) => c.name === "list_explore_folder").map((c) => c.args);
  const shown = () => store.getState().rows.map((r) => r.name);
  const opened = async (path: string) => {
    await vi.waitFor(() => {
      expect(store.getState().folder?.path).toBe(path);
    });
  };
  return {
    store,
    index,
    backend,
    deps,
    push: (s: ExploreStatus) => {
      push(s);
    },
    scheduled,
    lists,
    shown,
    opened,
  };
}

/** A store whose build of the fixture home has ended and whose root is shown. */
export async function explored(given: Table | ((index: Index) => Table) = {}) {
  const t = setup((index) => ({
    get_explore_status: status("done", HOME, 17_150),
    ...(typeof given === "function" ? given(index) : given),
  }));
  await t.store.activate(HOME);
  await t.opened(HOME);
  return t;
}
