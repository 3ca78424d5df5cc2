// History: the home's index is built (a scan recorded), a folder three levels down grows by a
// file, the index is built again (a second scan); the Changes view, between the first scan and
// now, ranks Projects as grown by exactly that file's blocks (its length in apparent sizes), and
// drilling down Projects, atlas and data shows the same growth at each level. The file goes at
// the end, and Explore shows its folders again.

import { rmSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { By } from "selenium-webdriver";
import {
  byTestId,
  app,
  check,
  checkEqual,
  env,
  FlowFailure,
  manifest,
  openScreen,
  run,
  screenshot,
  sleep,
  waitFor,
} from "../lib/harness.mjs";

const home = manifest.home;
const fixture = manifest.explore;
const GROWN_BYTES = 48 * 1024 * 1024 + 1234;

/** The home's snapshots as the command line lists them, newest first. */
async function snapshots() {
  const { ok, stdout, stderr } = await run(env.cli, ["history", home, "--json"]);
  if (!ok) throw new FlowFailure(`cindral-cli history ${home} --json failed: ${stderr.trim()}`);
  return JSON.parse(stdout).snapshots;
}

function exploreState(driver) {
  return driver.executeScript(`
    const q = (s) => document.querySelector(s);
    return {
      running: !!q('[data-testid="explore-progress"]'),
      rootSize: q('[data-testid="explore-root-size"]') ? Number(q('[data-testid="explore-root-size"]').dataset.size) : null,
      error: q('[data-testid="explore-error"]')?.textContent ?? null,
    };`);
}

/** Rescan, and the end of that build; then the snapshot it recorded (newer than `known`). */
async function buildAgain(driver, known) {
  await (await driver.findElement(byTestId("explore-rescan"))).click();
  await waitFor(
    "the home's index to be built again",
    async () => {
      const s = await exploreState(driver);
      if (s.error) throw new FlowFailure(`the Explore screen says: ${s.error}`);
      return !s.running && s.rootSize !== null;
    },
    120_000,
    250,
  );
  const recorded = await waitFor(
    "the build to be recorded as a snapshot of the home",
    async () => {
      const list = await snapshots();
      return list.find((s) => !known.has(s.id)) ?? null;
    },
    15_000,
    250,
  );
  known.add(recorded.id);
  return recorded;
}

/** The Changes view's rows: path, status and change in the size mode shown. */
function changeRows(driver) {
  return driver.executeScript(`
    return [...document.querySelectorAll('[data-testid="changes-row"]')].map((r) => ({
      path: r.dataset.path, status: r.dataset.status, delta: Number(r.dataset.delta) }));`);
}

async function pickPoint(driver, point) {
  const button = await driver.findElement(
    By.css(`[data-testid="changes-point"][data-point="${point}"]`),
  );
  await button.click();
}

/** Waits for the row of `path` among the changes of `folder`; answers it. */
async function rowOf(driver, folder, path) {
  return waitFor(
    `the Changes view of ${folder} to list ${path}`,
    async () => {
      const crumbs = await driver.executeScript(
        `return [...document.querySelectorAll('[data-testid="changes-crumb"]')].map((c) => c.dataset.path);`,
      );
      if (crumbs.at(-1) !== folder) return null;
      const error = await driver.executeScript(
        `return document.querySelector('[data-testid="changes-error"]')?.textContent ?? null;`,
      );
      if (error) throw new FlowFailure(`the Changes view says: ${error}`);
      return (await changeRows(driver)).find((r) => r.path === path) ?? null;
    },
    15_000,
  );
}

async function sizeMode(driver, mode) {
  await (await driver.findElement(byTestId(`explore-mode-${mode}`))).click();
  await waitFor(`Explore to show ${mode} sizes`, async () =>
    (await (await driver.findElement(byTestId(`explore-mode-${mode}`))).getAttribute("aria-pressed")) === "true",
  );
}

async function compare(driver, grown, first, folderSizeBefore, note) {
  await (await driver.findElement(byTestId("explore-view-changes"))).click();
  await waitFor("the timeline of the home's scans", async () =>
    (await driver.findElements(By.css(`[data-testid="changes-point"][data-point="${first.id}"]`))).length > 0,
  );
  await pickPoint(driver, first.id);
  await pickPoint(driver, "now");
  // Until the answer for the picked pair arrives, the view keeps the last pair's rows (dimmed and
  // busy): read nothing before both ends show pressed and the list is no longer busy.
  await waitFor("the Changes view to compare the first scan with now", async () =>
    driver.executeScript(
      `const pressed = [...document.querySelectorAll('[data-testid="changes-point"][aria-pressed="true"]')].map((b) => b.dataset.point);
       const list = document.querySelector('[data-testid="changes-list"]');
       return pressed.length === 2 && pressed.includes(arguments[0]) && pressed.includes("now") &&
         list !== null && list.getAttribute("aria-busy") !== "true";`,
      String(first.id),
    ),
  );
  const blocks = statSync(grown).blocks * 512;
  const levels = [
    [home, fixture.projects],
    [fixture.projects, fixture.atlas],
    [fixture.atlas, fixture.data],
  ];
  for (const [folder, child] of levels) {
    const row = await rowOf(driver, folder, child);
    checkEqual({ status: row.status, delta: row.delta }, { status: "grew", delta: blocks }, `the change of ${child} on disk`);
    if (folder === home) {
      const rows = await changeRows(driver);
      check(rows[0]?.path === child, `the largest change of the home is not ${child}: ${JSON.stringify(rows.slice(0, 3))}`);
      await sleep(800);
      await screenshot(driver, "19-history-changes");
    }
    if (child !== fixture.data) {
      const button = await driver.findElement(
        By.css(`[data-testid="changes-row"][data-path="${child.replace(/["\\]/g, "\\$&")}"] [data-testid="changes-row-name"]`),
      );
      await button.click();
    }
  }
  await sizeMode(driver, "apparent");
  const apparent = await rowOf(driver, fixture.atlas, fixture.data);
  // The folder's own length counts in apparent sizes, and some file systems (tmpfs) lengthen a
  // folder with each name in it.
  const folderGrowth = statSync(fixture.data).size - folderSizeBefore;
  checkEqual(apparent.delta, GROWN_BYTES + folderGrowth, `the change of ${fixture.data} in apparent sizes`);
  note(`snapshot ${first.id} → now: Projects, atlas and data each grew by ${blocks} bytes on disk, ${GROWN_BYTES} in length`);
}

export const history = {
  name: "history",
  title: "two scans of the home with a folder grown between; the Changes view ranks it first and drills down to it",
  timeoutMs: 300_000,
  async run({ note }) {
    check(fixture, "the fixture has no Explore subtree (fixture/build.py)");
    const driver = await app();
    await openScreen(driver, "explore");
    await sizeMode(driver, "disk");
    const known = new Set((await snapshots()).map((s) => s.id));
    const grown = join(fixture.data, "grown since.bin");
    try {
      const first = await buildAgain(driver, known);
      const folderSizeBefore = statSync(fixture.data).size;
      writeFileSync(grown, Buffer.alloc(GROWN_BYTES, 7));
      await buildAgain(driver, known);
      await compare(driver, grown, first, folderSizeBefore, note);
    } finally {
      rmSync(grown, { force: true });
      await openScreen(driver, "explore");
      const folders = await driver.findElements(byTestId("explore-view-folders"));
      if (folders[0]) await folders[0].click();
      await sizeMode(driver, "disk");
    }
  },
};
