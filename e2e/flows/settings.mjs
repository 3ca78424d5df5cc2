// Settings: a threshold set and a folder excluded in the Settings screen are kept in the
// settings file under the run's XDG_CONFIG_HOME; a rescan uses them (the excluded folder's
// large file is no longer listed, though it is still on disk, and no listed file is under the
// threshold); a fresh start of the window reads them back. Everything is put back at the end.

import { existsSync, readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import {
  app,
  byTestId,
  check,
  checkEqual,
  endApp,
  find,
  manifest,
  openScreen,
  screenshot,
  waitFor,
} from "../lib/harness.mjs";
import { parseSize } from "../lib/expected.mjs";
import { rescan } from "./rescan-steps.mjs";

const THRESHOLD_MB = 75;

/** The settings file the window writes for this run's fixture home. */
const settingsFile = () => join(manifest.home, ".config", "cindral", "settings.json");

/** The sizes (bytes) and paths of the Large Files rows. */
async function largeRows(driver) {
  await openScreen(driver, "large-files");
  return driver.executeScript(
    `return [...document.querySelectorAll('[data-testid="large-file-row"]')].map((r) => ({
       path: r.dataset.path ?? "",
       size: r.getAttribute("aria-label") ?? "",
       sparse: r.querySelector('[data-testid="sparse-badge"]') !== null,
     }));`,
  );
}

async function setField(driver, testId, value) {
  const field = await find(driver, byTestId(testId), `the field ${testId}`);
  await field.clear();
  await field.sendKeys(String(value));
}

async function save(driver) {
  await (await find(driver, byTestId("settings-save"), "Save")).click();
  await waitFor(
    "Save to answer",
    async () => {
      const saved = await driver.findElements(byTestId("settings-saved"));
      if (saved.length) return "saved";
      const error = await driver.findElements(byTestId("settings-error"));
      if (error.length) throw new Error(`Save failed: ${await error[0].getText()}`);
      return null;
    },
    10_000,
  );
}

async function excludedRows(driver) {
  return driver.executeScript(
    `return [...document.querySelectorAll('[data-testid="settings-excluded-row"]')].map((r) => r.dataset.path);`,
  );
}

async function exclude(driver, folder) {
  await setField(driver, "settings-exclude-path", folder);
  await (await find(driver, byTestId("settings-exclude-add"), "Exclude")).click();
  await waitFor(
    `${folder} to be listed as excluded`,
    async () => (await excludedRows(driver)).includes(folder),
  );
}

export const settings = {
  name: "settings",
  title:
    "a threshold and an excluded folder are saved to the settings file, used by the next scan and read back at the next start",
  timeoutMs: 200_000,
  async run({ note }) {
    const file = manifest.large.other;
    const folder = dirname(file);
    check(existsSync(file), `the fixture's large file ${file} is missing`);
    let driver = await app();
    check(
      (await largeRows(driver)).some((r) => r.path === file),
      `${file} is not listed before its folder is excluded`,
    );

    await openScreen(driver, "settings");
    await setField(driver, "settings-large-mb", THRESHOLD_MB);
    await save(driver);
    await exclude(driver, folder);
    await screenshot(driver, "16-settings");

    const stored = JSON.parse(readFileSync(settingsFile(), "utf8"));
    checkEqual(stored.large_file_min_mb, THRESHOLD_MB, "large_file_min_mb in the settings file");
    checkEqual(stored.excluded_folders, [folder], "excluded_folders in the settings file");

    try {
      await rescan(driver, "F5");
      const rows = await largeRows(driver);
      check(
        !rows.some((r) => r.path.startsWith(`${folder}/`)),
        `after the rescan a file under the excluded ${folder} is listed`,
      );
      check(existsSync(file), `${file} went from the disk: excluding must not remove anything`);
      // A row's name reads "name, 83.9 MB": its size on disk, rounded to a tenth. The threshold
      // is on a file's length, which a sparse file's room on disk falls far below.
      const small = rows
        .filter((r) => !r.sparse)
        .map((r) => r.size.split(", ").at(-1) ?? "")
        .filter((text) => parseSize(text) < THRESHOLD_MB * 1024 ** 2 - 1e5);
      checkEqual(small, [], `listed sizes under ${THRESHOLD_MB} MB`);

      // A fresh start reads the file back.
      await endApp();
      driver = await app();
      await openScreen(driver, "settings");
      const mb = await (await find(driver, byTestId("settings-large-mb"), "the threshold")).getAttribute("value");
      checkEqual(mb, String(THRESHOLD_MB), "the threshold after a fresh start");
      checkEqual(await excludedRows(driver), [folder], "the excluded folders after a fresh start");
      check(
        !(await largeRows(driver)).some((r) => r.path === file),
        `after a fresh start ${file} is listed again though its folder is excluded`,
      );
    } finally {
      // Put everything back for the flows after this one.
      driver = await app();
      await openScreen(driver, "settings");
      for (const path of await excludedRows(driver)) {
        await (await find(driver, { css: `[aria-label="Stop excluding ${path}"]` }, "Remove")).click();
      }
      await waitFor("the excluded folders to be empty", async () => (await excludedRows(driver)).length === 0);
      await setField(driver, "settings-large-mb", 50);
      await save(driver);
      await rescan(driver, "Ctrl+R");
    }
    check(
      (await largeRows(driver)).some((r) => r.path === file),
      `${file} is not listed again once its folder is no longer excluded`,
    );
    note(`threshold ${THRESHOLD_MB} MB and ${folder} excluded: kept in ${settingsFile()}, used by the rescan and read back at a fresh start; both put back`);
  },
};
