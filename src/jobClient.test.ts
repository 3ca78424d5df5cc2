// The long-job client shared by Explore and Duplicates, on a fake job: what it shows of a status,
// when it tells the screen of an end, and a refused Stop.

import { describe, expect, test, vi } from "vitest";
import { createJobClient, STATUS_POLL_MS, type JobStatus } from "./jobClient";
import { deferred } from "./test/fakeBackend";

const job = (state: JobStatus["state"], root = "/r", error = ""): JobStatus => ({
  state,
  root,
  error,
});

function setup() {
  let push: (s: JobStatus) => void = () => undefined;
  const scheduled: [() => void, number][] = [];
  const deps = {
    commands: {
      start: vi.fn((args: { root: string }) => Promise.resolve(job("running", args.root))),
      stop: vi.fn(() => Promise.resolve(job("stopped"))),
      status: vi.fn(() => Promise.resolve(job("idle", ""))),
    },
    words: { job: "the job", failed: "The job failed", cannotStop: "Could not stop the job" },
    onProgress: (listener: (s: JobStatus) => void) => {
      push = listener;
      return () => undefined;
    },
    schedule: (task: () => void, ms: number) => {
      scheduled.push([task, ms]);
    },
    logError: vi.fn(),
    notify: vi.fn(),
    show: vi.fn(),
    ended: vi.fn(),
  };
  const client = createJobClient(deps);
  return {
    client,
    deps,
    scheduled,
    push: (s: JobStatus) => {
      push(s);
    },
  };
}

describe("a started job", () => {
  test.each([
    ["done", job("done"), { status: job("done") }, true],
    ["stopped", job("stopped"), { status: job("stopped") }, true],
    ["failed with a reason", job("failed", "/r", "disk gone"), { error: "disk gone" }, false],
    ["failed without one", job("failed"), { error: "The job failed" }, false],
    // Another job's status is not this one's: neither shown nor an end.
    ["of another root", job("done", "/elsewhere"), null, false],
  ])("ending %s", async (_case, last, shown, ended) => {
    const t = setup();
    await t.client.start({ root: "/r" }, "Starting failed:");
    t.deps.show.mockClear();
    t.push(last);
    if (shown) expect(t.deps.show).toHaveBeenCalledWith(expect.objectContaining(shown));
    else expect(t.deps.show).not.toHaveBeenCalled();
    expect(t.deps.ended).toHaveBeenCalledTimes(ended ? 1 : 0);
    expect(t.client.waiting()).toBe(!ended && shown === null);
  });

  test("is read again while it runs, until its end is known", async () => {
    const t = setup();
    await t.client.start({ root: "/r" }, "Starting failed:");
    expect(t.scheduled.map(([, ms]) => ms)).toEqual([STATUS_POLL_MS]);
    t.deps.commands.status.mockResolvedValue(job("done"));
    t.scheduled[0]?.[0]();
    await vi.waitFor(() => {
      expect(t.deps.ended).toHaveBeenCalledOnce();
    });
    t.push(job("done"));
    expect(t.deps.ended).toHaveBeenCalledOnce();
  });

  test("an answer to an earlier start lands nowhere", async () => {
    const t = setup();
    const first = deferred<JobStatus>();
    t.deps.commands.start.mockReturnValueOnce(first.promise);
    const late = t.client.start({ root: "/old" }, "Starting failed:");
    await t.client.start({ root: "/r" }, "Starting failed:");
    first.reject(new Error("replaced"));
    await late;
    expect(t.deps.show).not.toHaveBeenCalledWith({ error: "replaced" });
    expect(t.deps.logError).not.toHaveBeenCalled();
    expect(t.client.waiting()).toBe(true);
  });
});

test("a refused Stop is told with the backend's reason, and the job goes on", async () => {
  const t = setup();
  await t.client.start({ root: "/r" }, "Starting failed:");
  t.deps.commands.stop.mockRejectedValueOnce(new Error("no job to stop"));
  await t.client.stop();
  expect(t.deps.notify).toHaveBeenCalledWith("failed", "Could not stop the job", [
    "no job to stop",
  ]);
  expect(t.client.waiting()).toBe(true);
});
