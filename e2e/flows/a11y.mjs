// Accessibility in the real window: axe-core checks every screen in its scanned state (after the
// other flows left Explore built and Duplicates verified), WCAG 2.1 AA colour contrast included,
// and fails on any serious or critical finding. Then the keyboard: Tab walks each screen's
// controls, every stop shows a focus ring and has a name, and a list's arrow keys move along
// its rows.

import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { By, Key } from "selenium-webdriver";
import {
  app,
  byTestId,
  check,
  FlowFailure,
  findAll,
  openScreen,
  screenshot,
  sleep,
} from "../lib/harness.mjs";

const axeSource = readFileSync(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf8");

const SCREENS = [
  "overview",
  "recommendations",
  "categories",
  "large-files",
  "apps",
  "explore",
  "duplicates",
  "settings",
];
const FAILING = new Set(["serious", "critical"]);
/** Tab presses per screen: enough for every control of the longest screen's first rows. */
const TABS = 40;

/** Loads axe into the page once per page load; answers its version. */
async function loadAxe(driver) {
  const version = await driver.executeScript("return window.axe ? window.axe.version : null;");
  if (version) return version;
  return driver.executeScript(`${axeSource}\n;return window.axe.version;`);
}

/** axe's findings on the page as it stands: violations with their nodes, in short. */
async function runAxe(driver) {
  const answer = await driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    window.axe
      .run(document, {
        runOnly: { type: "tag", values: ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa", "best-practice"] },
        resultTypes: ["violations"],
      })
      .then(
        (r) => done(JSON.stringify(r.violations.map((v) => ({
          id: v.id,
          impact: v.impact,
          help: v.help,
          nodes: v.nodes.map((n) => ({
            target: n.target.join(" "),
            html: n.html.slice(0, 160),
            why: n.failureSummary,
          })),
        })))),
        (e) => done(JSON.stringify({ error: String(e) })),
      );`);
  const parsed = JSON.parse(answer);
  if (parsed.error) throw new FlowFailure(`axe could not run: ${parsed.error}`);
  return parsed;
}

function describe(screen, violations) {
  const lines = [];
  for (const v of violations) {
    lines.push(`  [${screen}] ${v.impact} ${v.id}: ${v.help} (${v.nodes.length} elements)`);
    for (const n of v.nodes.slice(0, 4)) {
      lines.push(`      ${n.target}  ${n.html}`);
      const why = (n.why ?? "").split("\n").slice(1, 3).join(" / ").trim();
      if (why) lines.push(`        ${why}`);
    }
    if (v.nodes.length > 4) lines.push(`      … and ${v.nodes.length - 4} more`);
  }
  return lines.join("\n");
}

/** What has the focus: its name, its ring, whether it sits in the screen's content. */
function focusedInfo(driver) {
  return driver.executeScript(`
    const e = document.activeElement;
    if (!e || e === document.body) return null;
    // A control's transition would still be on its way to the ring: read where it ends.
    for (const a of e.getAnimations?.() ?? []) a.finish();
    const s = getComputedStyle(e);
    const ring = (s.outlineStyle !== "none" && parseFloat(s.outlineWidth) > 0) || s.boxShadow !== "none";
    const label = e.getAttribute("aria-label") ||
      (e.getAttribute("aria-labelledby") || "").split(" ").map((id) => document.getElementById(id)?.textContent ?? "").join(" ") ||
      (e.labels && e.labels[0] ? e.labels[0].textContent : "") ||
      e.innerText || e.getAttribute("title") || "";
    return {
      focusVisible: e.matches(":focus-visible"),
      windowFocused: document.hasFocus(),
      tag: e.tagName.toLowerCase(),
      testid: e.dataset.testid ?? "",
      row: e.dataset.row ?? null,
      name: label.trim().replace(/\\s+/g, " ").slice(0, 60),
      ring,
    };`);
}

/** Tabs through the screen from its top; every stop has a ring and a name. */
async function tabWalk(driver, screen) {
  await driver.executeScript(`document.activeElement?.blur(); window.scrollTo(0, 0);`);
  const stops = [];
  const faults = [];
  const seen = new Set();
  for (let i = 0; i < TABS; i++) {
    await driver.actions().sendKeys(Key.TAB).perform();
    const info = await focusedInfo(driver);
    if (!info) break;
    stops.push(info);
    const what = `${info.tag}${info.testid ? `[${info.testid}]` : ""} "${info.name}"`;
    if (seen.has(what)) continue;
    seen.add(what);
    if (!info.ring)
      faults.push(
        `[${screen}] no visible focus ring on ${what} (focus-visible ${info.focusVisible}, window focused ${info.windowFocused})`,
      );
    if (!info.name) faults.push(`[${screen}] no accessible name on ${what}`);
  }
  return { stops, faults };
}

/** On a list, Down moves the focus from the first row to the second and Up back. */
async function arrowWalk(driver, screen, css) {
  const rows = await driver.findElements(By.css(css));
  if (rows.length < 2) return "";
  await driver.executeScript("arguments[0].focus();", rows[0]);
  await driver.actions().sendKeys(Key.ARROW_DOWN).perform();
  const down = await focusedInfo(driver);
  await driver.actions().sendKeys(Key.ARROW_UP).perform();
  const up = await focusedInfo(driver);
  if (down?.row === "1" && up?.row === "0") return "";
  return `[${screen}] the arrow keys do not walk the rows ${css} (down: ${down?.row}, up: ${up?.row})`;
}

const LISTS = {
  recommendations: '[role="listitem"][data-testid^="rec-"]',
  "large-files": '[data-testid="large-file-row"]',
  apps: '[data-testid="app-row"]',
  explore: '[data-testid="explore-row"]',
  duplicates: '[data-testid="duplicates-group"]',
};

export const a11y = {
  name: "a11y",
  title: "axe finds nothing serious on any screen; Tab shows a ring and a name at every stop; lists walk by arrows",
  timeoutMs: 300_000,
  async run({ note }) {
    const driver = await app();
    const report = [];
    const faults = [];
    let checked = 0;
    for (const screen of SCREENS) {
      if ((await findAll(driver, byTestId(`nav-${screen}`))).length === 0) {
        note(`no ${screen} entry in the sidebar: not checked`);
        continue;
      }
      await openScreen(driver, screen);
      if (screen === "recommendations") {
        // An open panel shows its file preview: checked with the rest.
        const expandable = await findAll(driver, byTestId("rec-expand-large"));
        if (expandable[0]) await expandable[0].click();
        await sleep(300);
      }
      const version = await loadAxe(driver);
      const violations = (await runAxe(driver)).filter((v) => FAILING.has(v.impact));
      if (violations.length) report.push(describe(screen, violations));
      checked += 1;
      await screenshot(driver, `a11y-${screen}`);

      const walk = await tabWalk(driver, screen);
      faults.push(...walk.faults);
      check(walk.stops.length > 0, `[${screen}] Tab reaches no control`);
      const list = LISTS[screen];
      const fault = list ? await arrowWalk(driver, screen, list) : "";
      if (fault) faults.push(fault);
      if (checked === 1) note(`axe ${version}`);
    }
    faults.push(...(await smallestWindow(driver, note)));
    if (report.length || faults.length) {
      console.log(["Accessibility findings:", ...report, ...faults.map((f) => `  ${f}`)].join("\n"));
      const count = report.length ? `serious or critical axe findings on ${report.length} screens` : "";
      throw new FlowFailure(
        [count, ...faults.slice(0, 3)].filter(Boolean).join("; ") + " (all printed above)",
      );
    }
    note(`${checked} screens checked`);
  },
};

/**
 * At the window's smallest size every screen still fits its width: nothing runs past the
 * content area's right edge (text that needs the room wraps or ends in an ellipsis).
 */
async function smallestWindow(driver, note) {
  const win = driver.manage().window();
  const before = await win.getRect();
  const faults = [];
  await win.setRect({ width: 1000, height: 700 });
  try {
    await sleep(500);
    const small = await win.getRect();
    note(`screens also seen at ${small.width}×${small.height}`);
    for (const screen of SCREENS) {
      if ((await findAll(driver, byTestId(`nav-${screen}`))).length === 0) continue;
      await openScreen(driver, screen);
      await screenshot(driver, `a11y-small-${screen}`);
      const overflow = await driver.executeScript(`
        const content = document.querySelector('[data-testid="content"]');
        const edge = content.getBoundingClientRect().right;
        return [...content.querySelectorAll("*")]
          .filter((e) => e.getClientRects().length && e.getBoundingClientRect().right > edge + 1)
          .filter((e) => !e.parentElement || e.parentElement.getBoundingClientRect().right <= edge + 1)
          .slice(0, 3)
          .map((e) => (e.dataset.testid || e.tagName.toLowerCase()) + " " + (e.textContent || "").trim().slice(0, 40));`);
      for (const what of overflow)
        faults.push(`[${screen}] at ${small.width}×${small.height} runs past the window: ${what}`);
    }
  } finally {
    await win.setRect({ width: before.width, height: before.height });
  }
  return faults;
}
