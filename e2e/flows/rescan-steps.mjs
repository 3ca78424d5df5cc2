// Scanning again from a flow: by the title bar's Rescan, F5 or Ctrl+R, waiting for the scan that
// follows to end and the screen to come back with its new findings.

import { Key } from "selenium-webdriver";
import { byTestId, check, find, pageState, sleep, waitFor } from "../lib/harness.mjs";

const MARK = "data-e2e-before-rescan";

/**
 * Marks the screen shown now: a screen drawn by a later scan is a new element without the mark,
 * so the end of the rescan is told apart from the screen before it even when the scan is quick.
 */
async function markScreen(driver) {
  // The window variable tells a rescan from a reload of the page, which would scan afresh too.
  const marked = await driver.executeScript(
    `const s = document.querySelector('[data-testid^="screen-"]');
     if (s) s.setAttribute("${MARK}", "1");
     window.__e2eSamePage = true;
     return !!s;`,
  );
  check(marked, "no screen was shown before the rescan");
}

/** Presses what starts a scan: "button" (the title bar's Rescan), "F5" or "Ctrl+R". */
export async function pressRescan(driver, how) {
  await markScreen(driver);
  if (how === "button") {
    await (await find(driver, byTestId("titlebar-rescan"), "the title bar's Rescan")).click();
  } else if (how === "F5") {
    await driver.actions().sendKeys(Key.F5).perform();
  } else {
    await driver.actions().keyDown(Key.CONTROL).sendKeys("r").keyUp(Key.CONTROL).perform();
  }
}

/** Waits for the scan a rescan started to end and a newly drawn screen to show. */
export async function rescanEnd(driver, how, timeoutMs = 150_000) {
  const state = await waitFor(
    `the scan started by ${how} to end with a new screen`,
    async () =>
      driver.executeScript(
        `if (document.querySelector('[data-testid="scan-screen"]')) return null;
         const s = document.querySelector('[data-testid^="screen-"]');
         return s && !s.hasAttribute("${MARK}") ? s.dataset.testid : null;`,
      ),
    timeoutMs,
    200,
  );
  const same = await driver.executeScript("return window.__e2eSamePage === true;");
  check(same, `${how} reloaded the page instead of scanning again in it`);
  check((await pageState(driver)).host, "the page lost the window host");
  await sleep(700); // entrance animations, for screenshots
  return state;
}

/** Presses a rescan and waits for its end. */
export async function rescan(driver, how) {
  await pressRescan(driver, how);
  return rescanEnd(driver, how);
}

/** The texts of the elements with `testId`, in document order. */
export function allTexts(driver, testId) {
  return driver.executeScript(
    `return [...document.querySelectorAll('[data-testid="${testId}"]')].map((e) => e.textContent.trim());`,
  );
}
