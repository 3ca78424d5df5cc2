// The title bar and the window: maximise and restore change the window's size, the window never
// gets smaller than 1000 × 700, and a link that opens a new window leaves the page where it is.

import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import {
  app,
  byTestId,
  check,
  checkEqual,
  manifest,
  pageState,
  screenshot,
  sleep,
  waitFor,
} from "../lib/harness.mjs";

const size = (r) => `${r.width}×${r.height}`;

export const titlebar = {
  name: "titlebar",
  title:
    "maximise/restore resize the window; minimum 1000×700 holds; a _blank link does not navigate",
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
    note(
      `${size(start)} → maximised ${size(big)} → ${size(back)}; smallest ${size(small)}; ` +
        `link ${handedOver ? "handed to the default browser" : "not seen by the fixture's default browser"}`,
    );
  },
};
