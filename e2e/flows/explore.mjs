// Explore: the index of the fixture home is built with its progress shown; three levels down by
// the treemap and the rows (Projects, atlas, data); Backspace and the breadcrumb come back; a
// file binned from its row leaves the disk for the trash, and the size of the folder and of
// every ancestor up to the root drops by exactly its size, with no rescan.

import { existsSync, statSync } from "node:fs";
import { join } from "node:path";
import { By, Key } from "selenium-webdriver";
import {
  answerConfirm,
  app,
  byTestId,
  check,
  checkEqual,
  FlowFailure,
  manifest,
  openScreen,
  screenshot,
  sleep,
  waitFor,
} from "../lib/harness.mjs";

const fixture = manifest.explore;
const home = manifest.home;

/** What the screen shows: crumbs, rows (path and size), folder and root sizes, the build. */
function explorerState(driver) {
  return driver.executeScript(`
    const all = (s) => [...document.querySelectorAll(s)];
    const q = (s) => document.querySelector(s);
    return {
      crumbs: all('[data-testid="explore-crumb"]').map((c) => c.dataset.path),
      rows: all('[data-testid="explore-row"]').map((r) => ({ path: r.dataset.path, size: Number(r.dataset.size) })),
      folderSize: q('[data-testid="explore-folder-size"]') ? Number(q('[data-testid="explore-folder-size"]').dataset.size) : null,
      rootSize: q('[data-testid="explore-root-size"]') ? Number(q('[data-testid="explore-root-size"]').dataset.size) : null,
      running: !!q('[data-testid="explore-progress"]'),
      error: q('[data-testid="explore-error"]')?.textContent ?? null,
      incomplete: !!q('[data-testid="explore-incomplete"]'),
    };`);
}

/** The crumbs from the home down to `path`. */
const trail = (path) => {
  const parts = path === home ? [] : path.slice(home.length + 1).split("/");
  return [home, ...parts.map((_, i) => `${home}/${parts.slice(0, i + 1).join("/")}`)];
};

async function waitForFolder(driver, path, how) {
  return waitFor(
    `the Explore screen to show ${path} (${how})`,
    async () => {
      const state = await explorerState(driver);
      if (state.error) throw new FlowFailure(`the Explore screen says: ${state.error}`);
      return JSON.stringify(state.crumbs) === JSON.stringify(trail(path)) && state.rows.length
        ? state
        : null;
    },
    15_000,
  );
}

function rowSize(state, path) {
  const row = state.rows.find((r) => r.path === path);
  if (!row)
    throw new FlowFailure(`no row for ${path}: ${state.rows.map((r) => r.path).join(", ")}`);
  return row.size;
}

/** Clicks the centre of the treemap block of `path`, first checking the hover names it. */
async function clickInTreemap(driver, path) {
  const canvas = await driver.findElement(byTestId("explore-treemap"));
  const rects = JSON.parse((await canvas.getAttribute("data-rects")) || "[]");
  const rect = rects.find((r) => r.path === path);
  check(rect, `the treemap has no block for ${path}: ${rects.map((r) => r.path).join(", ")}`);
  check(
    rect.w >= 10 && rect.h >= 10,
    `the block of ${path} is too small to click: ${rect.w}×${rect.h}`,
  );
  const box = await canvas.getRect();
  // The origin of a pointer move on an element is the element's centre.
  const x = Math.round(rect.x + rect.w / 2 - box.width / 2);
  const y = Math.round(rect.y + rect.h / 2 - box.height / 2);
  await driver.actions().move({ origin: canvas, x, y }).perform();
  // The tooltip's first line is the path of what lies under the pointer.
  const tip = await waitFor(`the treemap's tooltip over ${path}`, () =>
    driver.executeScript(
      `return document.querySelector('[data-testid="explore-tooltip"]')?.firstElementChild?.textContent ?? null;`,
    ),
  );
  check(tip === path || tip.startsWith(`${path}/`), `the tooltip over ${path} reads "${tip}"`);
  await driver.actions().move({ origin: canvas, x, y }).click().perform();
  return tip;
}

/** The row of `path` (names may hold spaces, quotes and any letter). */
const rowOf = (path) =>
  By.css(`[data-testid="explore-row"][data-path="${path.replace(/["\\]/g, "\\$&")}"]`);

async function clickRow(driver, path) {
  const row = await driver.findElement(rowOf(path));
  await (await row.findElement(byTestId("explore-row-name"))).click();
}

async function clickCrumb(driver, path) {
  const crumbs = await driver.findElements(byTestId("explore-crumb"));
  for (const crumb of crumbs) {
    if ((await crumb.getAttribute("data-path")) === path) {
      await crumb.click();
      return;
    }
  }
  throw new FlowFailure(`no crumb for ${path}`);
}

/**
 * The walk itself, in apparent sizes: the fixture's sparse survey makes Projects and data large
 * enough to click in the treemap only by its length, and the sizes checked are `stat`'s.
 */
async function walk(driver, note) {
  const sawProgress = (await explorerState(driver)).running;
  const started = Date.now();
  const state = await waitFor(
    "the index of the home to be built and its root shown",
    async () => {
      const s = await explorerState(driver);
      if (s.error) throw new FlowFailure(`the Explore screen says: ${s.error}`);
      return !s.running && s.rows.length && s.crumbs.length ? s : null;
    },
    90_000,
    250,
  );
  const buildSeconds = (Date.now() - started) / 1000;
  checkEqual(state.crumbs, [home], "the root's crumbs");
  check(!state.incomplete, "a finished build is marked incomplete");
  await sleep(2000); // the window's picture follows a large change of the page late
  await screenshot(driver, "15-explore-home");

  // Down: Projects through the treemap, atlas by its row, data through the treemap again.
  const tip = await clickInTreemap(driver, fixture.projects);
  await waitForFolder(driver, fixture.projects, "a click in the treemap");
  await clickRow(driver, fixture.atlas);
  await waitForFolder(driver, fixture.atlas, "a click on its row");
  await clickInTreemap(driver, fixture.data);
  await waitForFolder(driver, fixture.data, "a click in the treemap");
  await sleep(800);
  await screenshot(driver, "16-explore-data");

  // Up: Backspace one level, then the breadcrumb to the root.
  await driver.actions().sendKeys(Key.BACK_SPACE).perform();
  await waitForFolder(driver, fixture.atlas, "Backspace");
  await clickCrumb(driver, home);
  const before = { root: await waitForFolder(driver, home, "the breadcrumb") };

  // Down again by the rows, noting each ancestor's size on the way.
  await clickRow(driver, fixture.projects);
  before.projects = await waitForFolder(driver, fixture.projects, "its row");
  await clickRow(driver, fixture.atlas);
  before.atlas = await waitForFolder(driver, fixture.atlas, "its row");
  await clickRow(driver, fixture.data);
  before.data = await waitForFolder(driver, fixture.data, "its row");

  const target = fixture.target;
  const name = target.split("/").at(-1);
  const bytes = statSync(target).size;
  check(rowSize(before.data, target) === bytes, `the row of ${name} does not show its size`);
  const row = await driver.findElement(rowOf(target));
  await (await row.findElement(byTestId("explore-trash"))).click();
  checkEqual(
    (await answerConfirm(driver, true)).title,
    `Move “${name}” to the Trash?`,
    "the question",
  );
  const after = {
    data: await waitFor(
      `the row of ${name} to leave`,
      async () => {
        const s = await explorerState(driver);
        return s.rows.length && !s.rows.some((r) => r.path === target) ? s : null;
      },
      15_000,
    ),
  };
  check(!existsSync(target), `${target} is still in place`);
  check(existsSync(join(manifest.trash, "files", name)), `${name} is not in the fixture trash`);
  check(existsSync(fixture.keep) && existsSync(fixture.survey), "a file beside it went too");
  checkEqual(after.data.folderSize, before.data.folderSize - bytes, "the data folder's size");
  checkEqual(after.data.rootSize, before.data.rootSize - bytes, "the root's size");
  await sleep(800);
  await screenshot(driver, "17-explore-after-trash");

  // Up again by the breadcrumb: every ancestor's row shows the drop.
  for (const [level, child] of [
    ["atlas", fixture.data],
    ["projects", fixture.atlas],
    ["root", fixture.projects],
  ]) {
    const path = level === "root" ? home : fixture[level];
    await clickCrumb(driver, path);
    after[level] = await waitForFolder(driver, path, "the breadcrumb");
    checkEqual(
      rowSize(after[level], child),
      rowSize(before[level], child) - bytes,
      `the size of ${child} in ${path}`,
    );
  }
  checkEqual(after.root.rootSize, before.root.rootSize - bytes, "the root's size at the end");
  note(
    `built in ${buildSeconds.toFixed(1)}s${sawProgress ? " with progress shown" : ""}; hover "${tip}"; binned ${bytes} bytes: root ${before.root.rootSize} → ${after.root.rootSize}, each of data, atlas, Projects the same less`,
  );
}

/** Sets Explore's size switch (kept in the settings, as the user's choice is). */
async function sizeMode(driver, mode) {
  await (await driver.findElement(byTestId(`explore-mode-${mode}`))).click();
  await waitFor(`Explore to show ${mode} sizes`, async () =>
    (await (await driver.findElement(byTestId(`explore-mode-${mode}`))).getAttribute("aria-pressed")) === "true",
  );
}

export const explore = {
  name: "explore",
  title:
    "the home's index is built; three levels down by treemap and rows, back by Backspace and the breadcrumb; a binned file's size leaves every ancestor",
  timeoutMs: 150_000,
  async run({ note }) {
    check(fixture, "the fixture has no Explore subtree (fixture/build.py)");
    const driver = await app();
    await openScreen(driver, "explore");
    // Sizes on disk are the default; the walk reads lengths, and the default comes back after.
    await sizeMode(driver, "apparent");
    try {
      await walk(driver, note);
    } finally {
      await openScreen(driver, "explore");
      await sizeMode(driver, "disk");
    }
  },
};
