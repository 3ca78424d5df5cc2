// Applications: filters and sorts over the backend's list; "🧹 Clean" empties and keeps the cache
// folders; "🗑 Uninstall" runs the registered command and the row leaves for good.

import { existsSync, readdirSync, readFileSync, statSync } from "node:fs";
import { join } from "node:path";
import { counted, formatSize, isUnused } from "../lib/expected.mjs";
import {
  answerConfirm,
  app,
  byTestId,
  check,
  checkEqual,
  cli,
  manifest,
  openScreen,
  screenshot,
  sleep,
  textOf,
  waitFor,
} from "../lib/harness.mjs";

const stableSort = (list, key) =>
  list
    .map((item, i) => [item, i])
    .sort((a, b) => key(b[0]) - key(a[0]) || a[1] - b[1])
    .map(([item]) => item);

async function rows(driver) {
  return driver.executeScript(`return [...document.querySelectorAll('[data-testid="app-row"]')].map((r) => ({
      name: r.querySelector('[data-testid="app-name"]')?.textContent.trim(),
      pill: r.querySelector('[data-testid="app-cache-pill"]')?.textContent.trim() ?? null,
      unusedBadge: [...r.querySelectorAll("*")].some((e) => e.children.length === 0 && /^UNUSED \\d+d$/.test(e.textContent.trim())),
      cleanEnabled: !r.querySelector('[data-testid="app-clean"]')?.disabled,
      uninstallEnabled: !r.querySelector('[data-testid="app-uninstall"]')?.disabled,
    }));`);
}

/**
 * Rows that break the layout: a badge or cache pill that sits away from the name (the UNUSED
 * badge once pushed itself and the pill to the far right), or a "last used" text that is cut.
 */
async function layoutFaults(driver) {
  return driver.executeScript(`
    const faults = [];
    for (const r of document.querySelectorAll('[data-testid="app-row"]')) {
      const name = r.querySelector('[data-testid="app-name"]');
      const name_ = name.textContent.trim();
      let right = name.getBoundingClientRect().right;
      for (const tag of r.querySelectorAll('[data-testid="app-unused"], [data-testid="app-cache-pill"]')) {
        const box = tag.getBoundingClientRect();
        if (box.left - right > 16) faults.push(name_ + ": " + tag.textContent.trim() + " stands " + Math.round(box.left - right) + " px from what precedes it");
        right = box.right;
      }
      const used = r.querySelector('[data-testid="app-last-used"]');
      const line = used.parentElement.getBoundingClientRect();
      const box = used.getBoundingClientRect();
      if (box.right > line.right + 0.5 || used.scrollWidth > used.clientWidth + 1)
        faults.push(name_ + ": " + used.textContent.trim() + " is cut");
    }
    return faults;`);
}

async function rowButton(driver, name, testId) {
  const button = await driver.executeScript(
    `const row = [...document.querySelectorAll('[data-testid="app-row"]')]
       .find((r) => r.querySelector('[data-testid="app-name"]')?.textContent.trim() === arguments[0]);
     return row?.querySelector('[data-testid="' + arguments[1] + '"]') ?? null;`,
    name,
    testId,
  );
  if (button) await driver.executeScript("arguments[0].scrollIntoView({block: 'center'});", button);
  return button;
}

async function click(driver, testId) {
  await (await driver.findElement(byTestId(testId))).click();
  await sleep(200);
}

export const applications = {
  name: "applications",
  title:
    "filter and sort; Clean empties and keeps the cache folders; Uninstall runs the command and the row leaves",
  timeoutMs: 120_000,
  async run({ note }) {
    const driver = await app();
    await openScreen(driver, "apps");
    await screenshot(driver, "10-applications");
    const apps = await cli("get_installed_apps");
    for (const fixtureApp of manifest.apps) {
      check(
        apps.some((a) => a.name === fixtureApp.name),
        `cindral-cli does not list the fixture app "${fixtureApp.name}"`,
      );
    }
    for (const fixtureApp of manifest.apps) {
      const listed = apps.find((a) => a.name === fixtureApp.name);
      const d = fixtureApp.install_date; // YYYYMMDD from the package's .list file time
      checkEqual(
        listed.install_date,
        `${d.slice(0, 4)}-${d.slice(4, 6)}-${d.slice(6)}`,
        `install date of "${fixtureApp.name}"`,
      );
      checkEqual(listed.size, fixtureApp.size, `size of "${fixtureApp.name}" (Installed-Size)`);
    }
    const detail = await driver.executeScript(
      `return [...document.querySelectorAll('[data-testid="app-row"]')].map((r) => r.textContent);`,
    );
    for (const fixtureApp of manifest.apps) {
      const listed = apps.find((a) => a.name === fixtureApp.name);
      check(
        detail.some(
          (t) =>
            t.includes(fixtureApp.name) &&
            t.includes(`${listed.publisher} · installed ${listed.install_date} · last used `),
        ),
        `the row of "${fixtureApp.name}" does not read "${listed.publisher} · installed ${listed.install_date} · last used …"`,
      );
    }
    const unused = apps.filter(isUnused);
    const cached = apps.filter((a) => (a.cache_size ?? 0) > 0);
    const cacheSize = cached.reduce((t, a) => t + a.cache_size, 0);
    checkEqual(
      await textOf(driver, byTestId("page-subtitle"), "the subtitle"),
      `${counted(apps.length, apps.length, "app")} · ${unused.length} unused 90+ days · ${formatSize(cacheSize)} cache reclaimable`,
      "Applications subtitle",
    );

    const names = (list) => list.slice(0, 100).map((a) => a.name);
    checkEqual(
      (await rows(driver)).map((r) => r.name),
      names(stableSort(apps, (a) => a.size)),
      "rows sorted by size",
    );

    // Filters.
    await click(driver, "filter-unused");
    const unusedRows = await rows(driver);
    checkEqual(
      unusedRows.map((r) => r.name),
      names(stableSort(unused, (a) => a.size)),
      "rows under Unused 90+",
    );
    check(
      unusedRows.every((r) => r.unusedBadge),
      "a row under Unused 90+ has no UNUSED badge",
    );
    await click(driver, "filter-cache");
    const cacheRows = await rows(driver);
    checkEqual(
      cacheRows.map((r) => r.name),
      names(stableSort(cached, (a) => a.size)),
      "rows under Has cache",
    );
    check(
      cacheRows.every((r) => r.pill),
      "a row under Has cache has no cache pill",
    );
    await click(driver, "filter-all");

    // Sorts.
    await click(driver, "sort-cache");
    checkEqual(
      (await rows(driver)).map((r) => r.name),
      names(stableSort(apps, (a) => a.cache_size ?? 0)),
      "rows sorted by cache",
    );
    await click(driver, "sort-unused");
    checkEqual(
      (await rows(driver)).map((r) => r.name),
      names(stableSort(apps, (a) => a.days_since_used ?? -1)),
      "rows sorted by last use",
    );
    await screenshot(driver, "11-applications-sorted-by-last-use");
    await click(driver, "sort-size");

    // The rows hold their layout at the window's smallest size as at its usual one.
    const win = driver.manage().window();
    const before = await win.getRect();
    checkEqual(await layoutFaults(driver), [], `row layout at ${before.width}×${before.height}`);
    await win.setRect({ width: 1000, height: 700 });
    try {
      await sleep(500);
      const small = await win.getRect();
      checkEqual(await layoutFaults(driver), [], `row layout at ${small.width}×${small.height}`);
      await screenshot(driver, "11b-applications-smallest");
    } finally {
      await win.setRect({ width: before.width, height: before.height });
    }

    // 🧹 Clean on the fixture app with caches.
    const cleanSpec = manifest.apps.find((a) => a.role === "clean");
    const cleanApp = apps.find((a) => a.name === cleanSpec.name);
    check(
      cleanApp.cache_size > 0,
      `the backend finds no cache for "${cleanApp.name}" (fixture caches: ${cleanSpec.cache_paths.join(", ")})`,
    );
    checkEqual(
      [...cleanApp.cache_paths].sort(),
      [...cleanSpec.cache_paths].sort(),
      `cache folders found for "${cleanApp.name}"`,
    );
    const cleanButton = await rowButton(driver, cleanApp.name, "app-clean");
    check(cleanButton, `no row for "${cleanApp.name}"`);
    await cleanButton.click();
    const cleanQuestion = await answerConfirm(driver, true);
    checkEqual(
      [cleanQuestion.title, cleanQuestion.permanent, cleanQuestion.steps.map((s) => s.amount)],
      [
        `Clear the cache of “${cleanApp.name}”?`,
        true,
        [`${counted(cleanApp.cache_paths.length, cleanApp.cache_paths.length, "item")}, ${formatSize(cleanApp.cache_size)}`],
      ],
      "the cache question: title, a removal for good, folders and bytes",
    );
    checkEqual(
      cleanQuestion.steps[0].names,
      cleanApp.cache_paths.slice(0, 5),
      "the cache folders the question names",
    );
    await waitFor(
      `the cache pill of "${cleanApp.name}" to go`,
      async () => {
        const row = (await rows(driver)).find((r) => r.name === cleanApp.name);
        return row && !row.pill && !row.cleanEnabled;
      },
      20_000,
    );
    for (const path of cleanApp.cache_paths) {
      check(
        existsSync(path) && statSync(path).isDirectory(),
        `the cache folder ${path} was removed instead of emptied`,
      );
      const left = readdirSync(path);
      check(left.length === 0, `the cache folder ${path} still holds ${left.join(", ")}`);
    }
    const settings = join(cleanSpec.cache_paths[0], "..", "settings.ini");
    check(existsSync(settings), `${settings}, beside the cache, went too`);
    const otherCache = manifest.apps.find((a) => a.role === "busy").cache_paths[0];
    check(readdirSync(otherCache).length > 0, `another app's cache ${otherCache} was emptied too`);

    // 🗑 Uninstall on the fixture app meant for it.
    const goneSpec = manifest.apps.find((a) => a.role === "uninstall");
    const marker = join(manifest.marks, `uninstalled-${goneSpec.pkg}`);
    const button = await rowButton(driver, goneSpec.name, "app-uninstall");
    check(button, `no row for "${goneSpec.name}"`);
    await button.click();
    const uninstallQuestion = await answerConfirm(driver, true);
    checkEqual(
      [uninstallQuestion.title, uninstallQuestion.detail],
      [
        `Launch the uninstaller for “${goneSpec.name}”?`,
        "The system may ask for your password. Cindral will refresh once it finishes.",
      ],
      "the uninstall question (a Linux desktop's words)",
    );
    await waitFor(
      `the row of "${goneSpec.name}" to leave`,
      async () => !(await rows(driver)).some((r) => r.name === goneSpec.name),
      5_000,
    );
    await waitFor(
      `the uninstall command to run (marker ${marker})`,
      () => existsSync(marker),
      15_000,
    );
    const command = readFileSync(join(manifest.marks, "uninstall.log"), "utf8")
      .trim()
      .split("\n")
      .at(-1);
    // The page reads the list again 8 s later; the package is gone, so the row stays away.
    await sleep(9_500);
    check(
      !(await rows(driver)).some((r) => r.name === goneSpec.name),
      `"${goneSpec.name}" came back after the refresh`,
    );
    check(
      (await rows(driver)).some((r) => r.name === cleanApp.name),
      `"${cleanApp.name}" left the list after the refresh`,
    );
    await screenshot(driver, "12-applications-after-actions");
    note(
      `cleaned ${formatSize(cleanApp.cache_size)} in ${cleanApp.cache_paths.length} folders; uninstall ran "${command}"`,
    );
  },
};
