// Start → the scan screen's stages → the Overview; while a stage runs, a click on the sidebar is
// answered (the window does not freeze during a long walk).

import {
  byTestId,
  check,
  cli,
  FlowFailure,
  manifest,
  pageState,
  screenshot,
  sleep,
  startApp,
  waitFor,
  waitForScanEnd,
} from "../lib/harness.mjs";

const STAGES = [
  ["Initializing...", 0],
  ["Getting system info...", 5],
  ["Enumerating drives...", 10],
  ["Scanning categories...", 20],
  ["Finding large files...", 35],
  ["Checking old downloads...", 50],
  ["Analyzing temp files...", 60],
  ["Checking Recycle Bin...", 70],
  ["Scanning for duplicates...", 80],
  ["Getting installed apps...", 90],
  ["Done!", 100],
];
const FAILED = "Scan completed with errors";
const stageIndex = (status) => STAGES.findIndex(([s]) => s === status);

const readStatus = `return {
  status: document.querySelector('[data-testid="scan-status"]')?.textContent ?? null,
  scanning: !!document.querySelector('[data-testid="scan-screen"]'),
  active: document.querySelector('[data-testid="nav-categories"]')?.dataset.active === "true",
};`;

/**
 * Reads the stage, clicks "Categories" in the sidebar and reads the stage again, back to back.
 * The same stage before and after means the click was handled while that stage's command ran.
 */
async function probe(driver, nav) {
  const before = await driver.executeScript(readStatus);
  const index = stageIndex(before.status);
  if (!before.scanning || index <= 0 || index >= STAGES.length - 1) return null;
  const started = Date.now();
  await nav.categories.click();
  const after = await driver.executeScript(readStatus);
  after.ms = Date.now() - started;
  await nav.overview.click(); // back to the Overview, so that the scan ends on it
  return {
    stage: before.status,
    answeredMidStage: after.scanning && after.status === before.status,
    ...after,
  };
}

/** Which scan commands fail when run by the command-line twin, to name the culprit. */
async function failingCommands() {
  const home = manifest.home;
  const calls = [
    ["get_system_info"],
    ["get_drives"],
    ["find_large_files", { dirPath: home, minSizeMb: 50 }],
    ["find_old_downloads", { daysOld: 60 }],
    ["get_temp_info"],
    ["get_recycle_bin_size"],
    ["find_duplicates", { dirPath: home }],
    ["get_installed_apps"],
  ];
  const failing = [];
  for (const [name, args] of calls) {
    try {
      await cli(name, args);
    } catch (error) {
      failing.push(error.message);
    }
  }
  return failing;
}

export const scan = {
  name: "scan",
  title:
    "start shows the scan screen, its stages in order with their percentages, then the Overview",
  timeoutMs: 160_000,
  async run({ context, note }) {
    const driver = await startApp();
    const seen = [];
    const probes = [];
    context.scan = { seen, probes, ran: true };
    let shot = false;
    let sawContent = false;
    let nav = null;
    const end = Date.now() + 120_000;
    for (;;) {
      check(
        Date.now() < end,
        `the scan did not end within 120s; stages seen: ${seen.map((s) => s.status).join(" → ")}`,
      );
      let state;
      try {
        state = await pageState(driver);
      } catch {
        await sleep(100); // the document is still loading
        continue;
      }
      check(
        state.host,
        "the page runs without the window host (window.__cindral is missing): it would show mock data",
      );
      if (state.content) sawContent = true;
      if (sawContent && !state.scanning) break;
      if (!state.scanning) {
        await sleep(50);
        continue;
      }
      const last = seen.at(-1);
      if (!last || last.status !== state.status || last.percent !== state.percent) {
        seen.push({ status: state.status, percent: state.percent, polls: 1 });
      } else {
        last.polls += 1;
      }
      if (!nav) {
        nav = {
          categories: await driver.findElement(byTestId("nav-categories")),
          overview: await driver.findElement(byTestId("nav-overview")),
        };
        await nav.overview.click(); // the first click of a session is slow: keep it out of a probe
        continue;
      }
      if (!probes.some((p) => p.answeredMidStage) && probes.length < 40) {
        const result = await probe(driver, nav);
        if (result) probes.push(result);
      } else if (!shot) {
        await screenshot(driver, "01-scan-screen");
        shot = true;
      }
      await sleep(40);
    }

    const statuses = seen.map((s) => s.status);
    if (statuses.includes(FAILED)) {
      const failing = await failingCommands().catch(() => []);
      throw new FlowFailure(
        `the scan ended with "${FAILED}" after ${statuses.filter((s) => s !== FAILED).at(-1)}; ` +
          (failing.length
            ? `failing commands: ${failing.join(" | ")}`
            : "every command answers through cindral-cli"),
      );
    }
    for (const { status, percent } of seen) {
      const index = stageIndex(status);
      check(index >= 0, `unexpected scan status "${status}"`);
      check(
        percent === `${STAGES[index][1]}%`,
        `during "${status}" the ring reads ${percent}, not ${STAGES[index][1]}%`,
      );
    }
    const order = statuses.map(stageIndex);
    check(
      order.every((v, i) => i === 0 || v > order[i - 1]),
      `stages out of order: ${statuses.join(" → ")}`,
    );
    check(
      statuses.length >= 3,
      `only ${statuses.length} scan stages were seen: ${statuses.join(" → ")}`,
    );

    await waitForScanEnd(driver);
    await waitFor(
      "the Overview after the scan",
      async () => (await pageState(driver)).screen === "screen-overview",
      10_000,
    );
    await sleep(1500); // the Overview's gauge and entrance animations
    await screenshot(driver, "02-overview");
    note(`${statuses.length} stages seen: ${statuses.join(" → ")}`);
  },
};

export const responsive = {
  name: "responsive",
  title: "during the scan a click on the sidebar was answered while a stage was still running",
  async run({ context, note }) {
    const scanRun = context.scan;
    check(scanRun?.ran, "the scan flow did not run, so nothing was measured");
    const good = scanRun.probes.find((p) => p.answeredMidStage);
    if (!good) {
      const tried = scanRun.probes
        .map((p) => `during "${p.stage}" the next call (${p.ms} ms later) saw "${p.status}"`)
        .join("; ");
      const long = scanRun.seen.filter((s) => s.polls >= 3).map((s) => s.status);
      throw new FlowFailure(
        scanRun.probes.length
          ? `no click was answered while its stage still ran (${tried}); stages that lasted several polls: ${long.join(", ") || "none"}`
          : "no scan stage was seen running, so no click could be tried",
      );
    }
    check(
      good.active,
      `the click during "${good.stage}" did not mark "Categories" active in the sidebar`,
    );
    note(`click answered in ${good.ms} ms during "${good.stage}", the scan screen stayed`);
  },
};
