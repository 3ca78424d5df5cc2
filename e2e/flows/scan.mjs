// Start → the scan screen's stages → the Overview; while a stage runs, a click on the sidebar is
// answered (the window does not freeze during a long walk). The start is dark throughout: the
// X screen is sampled from before the window appears, and the scan screen's picture shows the
// page's dark theme, not a blank light frame.

import {
  byTestId,
  check,
  cli,
  FlowFailure,
  lightShareIn,
  manifest,
  openScreenGrabber,
  pageState,
  screenshot,
  sleep,
  startApp,
  startScreenSampler,
  THEME_BACKGROUND,
  waitFor,
  waitForScanEnd,
} from "../lib/harness.mjs";

const STAGES = [
  ["Initializing...", 0],
  ["Reading settings...", 2],
  ["Getting system info...", 5],
  ["Enumerating drives...", 10],
  ["Scanning categories...", 20],
  ["Finding large files...", 35],
  ["Checking old downloads...", 50],
  ["Analyzing temp files...", 60],
  ["Checking Trash...", 70],
  ["Scanning for duplicates...", 80],
  ["Getting installed apps...", 90],
  ["Done!", 100],
];
const FAILED = "Scan completed with errors";
const stageIndex = (status) => STAGES.findIndex(([s]) => s === status);

const SAMPLE_MAX_SECONDS = 40;
const SAMPLE_EVERY_MS = 250;
/** How long the screen is still sampled once the app's session is up. */
const SAMPLE_AFTER_READY_MS = 3000;
/** A grab whose window area is more than this share light counts as a light flash. */
const MOSTLY_LIGHT = 0.5;

/** Every grab of the start, judged on the window's area; fails on any mostly light one. */
async function checkDarkStart(sampler, grabsPromise, appReadyAt, rect) {
  const grabs = await grabsPromise;
  const shares = grabs.map((g) => ({ t: g.t, share: lightShareIn(g, rect) }));
  const light = shares.filter((s) => s.share > MOSTLY_LIGHT);
  check(
    light.length === 0,
    `the window was mostly light at start: ${light.map((s) => `${(s.share * 100).toFixed(0)}% light at ${s.t}s`).join(", ")}`,
  );
  const after = grabs.filter((g) => sampler.startedAt + g.t * 1000 >= appReadyAt).length;
  check(
    after >= 2,
    `only ${after} of ${grabs.length} screen grabs came after the app was up: the sampling missed the start`,
  );
  const worst = Math.max(...shares.map((s) => s.share));
  const span = grabs.at(-1)?.t ?? 0;
  return `${grabs.length} grabs over ${span}s, at most ${(worst * 100).toFixed(1)}% of the window light`;
}

/**
 * A picture of the window taken while the scan screen is in the document: a `fault` when it is
 * not the theme's dark background (a light frame), `blank` when it is that background with
 * nothing on it yet (the page's first frame is still coming), else `drawn`.
 */
function judgeScanPicture(stats) {
  const near = stats.dominant.every((v, i) => Math.abs(v - THEME_BACKGROUND[i]) <= 12);
  if (!near || stats.dominant_share < 0.5) {
    return {
      kind: "fault",
      why: `it is mostly rgb(${stats.dominant.join(",")}) (${(stats.dominant_share * 100).toFixed(0)}%), not the theme's background`,
    };
  }
  if (stats.light_share >= 0.1) {
    return { kind: "fault", why: `${(stats.light_share * 100).toFixed(0)}% of it is light` };
  }
  return { kind: stats.dominant_share >= 0.995 ? "blank" : "drawn" };
}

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
    ["get_settings"],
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
    const sampler = await startScreenSampler(
      "00-start-samples",
      SAMPLE_MAX_SECONDS,
      SAMPLE_EVERY_MS,
    );
    let driver;
    try {
      driver = await startApp();
    } catch (error) {
      await sampler.stop().catch(() => undefined);
      throw error;
    }
    const appReadyAt = Date.now();
    const grabs = sleep(SAMPLE_AFTER_READY_MS).then(() => sampler.stop());
    grabs.catch(() => undefined); // judged after the scan; a failure is reported there
    const seen = [];
    const probes = [];
    context.scan = { seen, probes, ran: true };
    let shot = false; // a picture showed the scan screen drawn
    let blanks = 0; // pictures of the dark background before the page's first frame
    let sawContent = false;
    let nav = null;
    const end = Date.now() + 120_000;
    const grabber = openScreenGrabber();
    let rect = null;
    try {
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
          "the page runs without the window host (window.__cindral is missing): every command would fail",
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
        }
        if (!shot) {
          // The scan screen is in the document; once painted, its picture has to show it.
          rect ??= await driver.manage().window().getRect();
          const picture = judgeScanPicture(await grabber.grab(rect, "01-scan-screen"));
          if ((await pageState(driver)).scanning) {
            shot = picture.kind === "drawn";
            if (picture.kind === "blank") blanks += 1;
            if (picture.kind === "fault") {
              const doc = await driver.executeScript(
                "return `document ${document.readyState}, fonts ${document.fonts.status}, visible ${document.visibilityState}`",
              );
              throw new FlowFailure(
                `the scan screen's picture does not show it: ${picture.why} (${((Date.now() - appReadyAt) / 1000).toFixed(1)}s after the start, during "${state.status}"; ${doc})`,
              );
            }
          }
        }
        await sleep(40);
      }
    } finally {
      grabber.close();
    }

    rect = await driver.manage().window().getRect();
    const darkStart = await checkDarkStart(sampler, grabs, appReadyAt, rect);
    // On a loaded machine the page's first frame can come after a short scan: dark pictures
    // then stand for it, and the flow says so.
    check(shot || blanks > 0, "the scan ended before its screen could be pictured");
    const pictured = shot
      ? "scan screen pictured"
      : `the page's first frame came after the scan (${blanks} dark pictures of the scan screen)`;

    const statuses = seen.map((s) => s.status);
    // A failed stage no longer ends the scan: the Overview names it with the backend's reason.
    const named = await driver.executeScript(
      `return [...document.querySelectorAll('[data-testid="overview-scan-failure"]')].map((e) => e.textContent);`,
    );
    if (statuses.includes(FAILED) || named.length > 0) {
      const failing = await failingCommands().catch(() => []);
      throw new FlowFailure(
        `the scan named failed stages (${named.join(" | ") || "none on the Overview"}); ` +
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
    note(
      `${statuses.length} stages seen: ${statuses.join(" → ")}; start: ${darkStart}; ${pictured}`,
    );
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
