// A flood of calls through the page's bridge: 10 000 list_explore_folder calls at once for a
// folder of 10 000 children (each answer a few megabytes, as the page opens such a folder). The
// window bounds what is in flight: every call is answered, by its listing or at once by "Cindral
// is busy; try again", within the flow's time, and neither the window nor its web process grows
// past 1 GiB. The flow builds an index of its own folder, so it runs last.

import { mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { app, check, env, FlowFailure, manifest, sleep, waitFor } from "../lib/harness.mjs";

const CALLS = 10_000;
const CHILDREN = 10_000;
const BUSY = "Cindral is busy; try again";
const GIB = 1024 * 1024 * 1024;

/** One call through the bridge, answered as {ok, value} or {ok: false, error}. */
async function invoke(driver, name, args) {
  return driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     window.__cindral.invoke(arguments[0], arguments[1]).then(
       (value) => done({ ok: true, value }),
       (error) => done({ ok: false, error: String(error?.message ?? error) }));`,
    name,
    args,
  );
}

function procStatus(pid) {
  try {
    return readFileSync(`/proc/${pid}/status`, "utf8");
  } catch {
    return "";
  }
}

const field = (status, name) => Number(new RegExp(`^${name}:\\s+(\\d+)`, "m").exec(status)?.[1]);
const commandLine = (pid) => {
  try {
    return readFileSync(`/proc/${pid}/cmdline`, "utf8").split("\0");
  } catch {
    return [];
  }
};

/** The processes whose parent is `parent`. */
function children(parent) {
  return readdirSync("/proc")
    .filter((name) => /^\d+$/.test(name))
    .map(Number)
    .filter((pid) => field(procStatus(pid), "PPid") === parent);
}

/**
 * The window and its web process: the driver this suite talks to (found by its port) started the
 * window, and the window started the web process.
 */
function appProcesses() {
  const port = new URL(env.webdriver).port;
  const driverPid = readdirSync("/proc")
    .filter((name) => /^\d+$/.test(name))
    .map(Number)
    .find((pid) => {
      const argv = commandLine(pid);
      return argv[0]?.endsWith("WebKitWebDriver") && argv.includes(`--port=${port}`);
    });
  if (!driverPid) return null;
  const window = children(driverPid).find((pid) => commandLine(pid)[0]?.endsWith("/cindral"));
  if (!window) return null;
  const web = children(window).find((pid) => commandLine(pid)[0]?.endsWith("WebKitWebProcess"));
  return web ? { window, web } : null;
}

/** Peak resident memory (VmHWM) in bytes. */
const peakRss = (pid) => field(procStatus(pid), "VmHWM") * 1024;

export const flood = {
  name: "flood",
  title: `${CALLS} list_explore_folder calls at once: each answered or refused as busy, memory bounded`,
  timeoutMs: 60_000,
  async run({ note }) {
    const driver = await app();
    const folder = join(manifest.home, "flood");
    rmSync(folder, { recursive: true, force: true });
    mkdirSync(folder);
    try {
      for (let i = 0; i < CHILDREN; i++) writeFileSync(join(folder, `f${i}`), "x".repeat(i % 97));
      const started = await invoke(driver, "start_explore", { rootPath: folder });
      check(started.ok, `start_explore ${folder}: ${started.error}`);
      await waitFor(
        "the index of the flood folder",
        async () => {
          const status = await invoke(driver, "get_explore_status", {});
          return status.ok && status.value.root === folder && status.value.state === "done";
        },
        20_000,
        100,
      );
      const processes = appProcesses();
      check(processes, "the window and its web process were not found under WebKitWebDriver");

      await driver.manage().setTimeouts({ script: 40_000 });
      const args = { path: folder, sizeMode: "disk", offset: 0, limit: CHILDREN, depth: 1 };
      const outcome = await driver.executeAsyncScript(
        `const done = arguments[arguments.length - 1];
         const [args, calls, busyText] = arguments;
         const start = performance.now();
         const seen = { listed: 0, busy: 0, other: 0, sample: "", rows: -1 };
         const pending = [];
         for (let i = 0; i < calls; i++) {
           pending.push(window.__cindral.invoke("list_explore_folder", args).then(
             (folder) => { seen.listed += 1; seen.rows = folder.children.length; },
             (error) => {
               const text = String(error?.message ?? error);
               if (text === busyText) seen.busy += 1;
               else { seen.other += 1; seen.sample = text; }
             }));
         }
         Promise.all(pending).then(() => done({ ...seen, ms: performance.now() - start }));`,
        args,
        CALLS,
        BUSY,
      );
      await driver.manage().setTimeouts({ script: 20_000 });
      const peaks = { window: peakRss(processes.window), web: peakRss(processes.web) };
      const seconds = outcome.ms / 1000;
      const mib = (bytes) => `${Math.round(bytes / 1024 / 1024)} MiB`;
      note(
        `${outcome.listed} listed (${outcome.rows} rows each), ${outcome.busy} busy, in ${seconds.toFixed(1)} s; ` +
          `peak RSS window ${mib(peaks.window)}, web process ${mib(peaks.web)}`,
      );
      check(outcome.other === 0, `${outcome.other} calls failed otherwise: ${outcome.sample}`);
      check(outcome.listed + outcome.busy === CALLS, `answers: ${JSON.stringify(outcome)}`);
      check(outcome.listed > 0 && outcome.rows === CHILDREN, "no call was listed in full");
      check(peaks.window < GIB, `the window grew to ${mib(peaks.window)}`);
      check(peaks.web < GIB, `the web process grew to ${mib(peaks.web)}`);
      // Once the flood is over the window answers as before.
      await sleep(200);
      const after = await invoke(driver, "get_explore_status", {});
      if (!after.ok) throw new FlowFailure(`after the flood: ${after.error}`);
    } finally {
      rmSync(folder, { recursive: true, force: true });
    }
  },
};
