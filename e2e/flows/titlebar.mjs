// The title bar and the window: maximise and restore change the window's size, the window never
// gets smaller than 1000 × 700, and a link that opens a new window leaves the page where it is.
// Rescan: F5 finds a file added since, and names the stage that fails on a home without
// Downloads while the other findings show; Stop ends a scan early and the Overview says what it
// left out; Ctrl+R then scans everything again.

import { existsSync, readFileSync, renameSync, rmSync, truncateSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import {
  app,
  byTestId,
  check,
  checkEqual,
  find,
  manifest,
  openScreen,
  pageState,
  screenshot,
  sleep,
  waitFor,
} from "../lib/harness.mjs";
import { allTexts, pressRescan, rescan, rescanEnd } from "./rescan-steps.mjs";

const MIB = 1024 * 1024;

/** Whether the Large Files screen lists the file at `path` (a row carries its path). */
async function listsLargeFile(driver, path) {
  await openScreen(driver, "large-files");
  return driver.executeScript(
    `return [...document.querySelectorAll('[data-testid="large-file-row"]')]
       .some((r) => r.dataset.path === arguments[0]);`,
    path,
  );
}

/** F5 with a new large file and no Downloads folder (none, not a failure); Stop; Ctrl+R with both put back. */
async function rescanChecks(driver) {
  const added = join(manifest.home, "Videos", "added after start.bin");
  const downloads = join(manifest.home, "Downloads");
  const away = `${downloads}.e2e-away`;
  check(!(await listsLargeFile(driver, added)), `${added} is listed before it was made`);
  writeFileSync(added, "rescan");
  truncateSync(added, 64 * MIB); // sparse: its apparent size is what the search measures
  renameSync(downloads, away);
  let failed;
  let skipped;
  try {
    await openScreen(driver, "overview");
    await rescan(driver, "F5");
    check(await listsLargeFile(driver, added), `after F5 the new file ${added} is not listed`);
    await openScreen(driver, "overview");
    // A home without a Downloads folder has no old downloads: that is no failure.
    failed = await allTexts(driver, "overview-scan-failure");
    checkEqual(failed, [], "failed stages with no Downloads folder");
    const stats = await allTexts(driver, "stat-value");
    check(stats.length === 5, `the stat cards: ${JSON.stringify(stats)}`);
    await screenshot(driver, "13b-rescan-no-downloads");

    // Stop: pressed as soon as the scan screen shows; the scan ends after the stage under way.
    await pressRescan(driver, "button");
    const stop = await find(driver, byTestId("scan-stop"), "Stop on the scan screen", 20_000);
    await stop.click();
    await rescanEnd(driver, "Rescan and Stop");
    skipped = await allTexts(driver, "overview-scan-skipped");
    check(
      skipped.length === 1 && skipped[0].startsWith("Not scanned: "),
      `after Stop the Overview does not say what was left out: ${JSON.stringify(skipped)}`,
    );
    await screenshot(driver, "13c-rescan-stopped");
  } finally {
    if (existsSync(away)) renameSync(away, downloads);
    rmSync(added, { force: true });
  }

  // Everything back: a whole scan again, nothing failed or left out, the file no longer listed.
  await rescan(driver, "Ctrl+R");
  const left = [
    ...(await allTexts(driver, "overview-scan-failure")),
    ...(await allTexts(driver, "overview-scan-skipped")),
  ];
  checkEqual(left, [], "what the Overview names as failed or left out after Ctrl+R");
  check(!(await listsLargeFile(driver, added)), `${added} is still listed after it was removed`);
  await openScreen(driver, "overview");
  return `F5 found the new file with no failed stage; Stop: "${skipped[0]}"; Ctrl+R scanned all again`;
}

const size = (r) => `${r.width}×${r.height}`;

export const titlebar = {
  name: "titlebar",
  title:
    "maximise/restore resize the window; minimum 1000×700 holds; a _blank link does not navigate; F5, Rescan, Stop and Ctrl+R scan again in place",
  timeoutMs: 240_000,
  async run({ note }) {
    const driver = await app();
    const win = driver.manage().window();
    const start = await win.getRect();

    await (await driver.findElement(byTestId("window-maximize"))).click();
    const big = await waitFor(
      "the window to grow after Maximize",
      async () => {
        const r = await win.getRect();
        return r.width > start.width && r.height > start.height ? r : null;
      },
      10_000,
    );
    await sleep(600);
    await screenshot(driver, "13-maximised");
    await (await driver.findElement(byTestId("window-maximize"))).click();
    const back = await waitFor(
      "the window to return to its size after the second click",
      async () => {
        const r = await win.getRect();
        return r.width === start.width && r.height === start.height ? r : null;
      },
      10_000,
    );

    await win.setRect({ width: 700, height: 500 }).catch(() => undefined);
    await sleep(500);
    const small = await win.getRect();
    check(
      small.width >= 1000 && small.height >= 700,
      `the window was made ${size(small)}, below 1000×700`,
    );
    const inner = await driver.executeScript("return [window.innerWidth, window.innerHeight];");
    check(inner[0] >= 1000 && inner[1] >= 700, `the page inside is ${inner[0]}×${inner[1]}`);
    await win.setRect({ width: start.width, height: start.height }).catch(() => undefined);

    // A web link with target _blank: handed to the default browser, the page stays.
    const before = await pageState(driver);
    const handles = await driver.getAllWindowHandles();
    await driver.executeScript(`
      const a = document.createElement("a");
      a.id = "e2e-blank-link"; a.href = "https://example.com/cindral-e2e"; a.target = "_blank";
      a.textContent = "docs"; a.style.cssText = "position:fixed;left:300px;top:60px;z-index:9999;color:white";
      document.body.appendChild(a);`);
    await (await driver.findElement({ css: "#e2e-blank-link" })).click();
    await sleep(1500);
    const after = await pageState(driver);
    checkEqual(after.url, before.url, "the page's address after the _blank link");
    check(
      after.host && after.screen === before.screen,
      `the page changed after the _blank link: ${JSON.stringify(after)}`,
    );
    checkEqual(
      (await driver.getAllWindowHandles()).length,
      handles.length,
      "windows after the _blank link",
    );
    await driver.executeScript('document.getElementById("e2e-blank-link")?.remove();');
    const browserLog = join(manifest.marks, "browser.log");
    const handedOver =
      existsSync(browserLog) &&
      readFileSync(browserLog, "utf8").includes("https://example.com/cindral-e2e");
    const rescans = await rescanChecks(driver);
    note(
      `${size(start)} → maximised ${size(big)} → ${size(back)}; smallest ${size(small)}; ` +
        `link ${handedOver ? "handed to the default browser" : "not seen by the fixture's default browser"}; ${rescans}`,
    );
  },
};
