// The Overview's figures against what the command-line twin answers for the same machine state,
// and its layout at the window's minimum size: stat values and captions on one line, the usage
// gauge inside its card and carrying its value for assistive technology.

import { bytesOf, formatSize, overviewFigures, parseSize } from "../lib/expected.mjs";
import {
  app,
  byTestId,
  check,
  checkEqual,
  cli,
  find,
  FlowFailure,
  manifest,
  openScreen,
  screenshot,
  sleep,
  textOf,
} from "../lib/harness.mjs";

/** Every finding of the scan, as the command-line twin answers it now. */
export async function cliFindings() {
  const systemInfo = await cli("get_system_info");
  const drives = await cli("get_drives");
  const home = systemInfo.home_dir;
  const letter = drives[0]?.letter ?? "C:";
  return {
    systemInfo,
    drives,
    categories: await cli("scan_categories", { driveLetter: letter }),
    largeFiles: await cli("find_large_files", { dirPath: home, minSizeMb: 50 }),
    oldDownloads: await cli("find_old_downloads", { daysOld: 60 }),
    tempInfo: await cli("get_temp_info"),
    recycleBin: await cli("get_recycle_bin_size"),
    duplicates: await cli("find_duplicates", { dirPath: home }),
    installedApps: await cli("get_installed_apps"),
  };
}

/** Leaf texts (elements without element children) under the element found by `selector`. */
export function leafTexts(driver, selector, ancestorHolding) {
  return driver.executeScript(
    `const start = document.querySelector(arguments[0]);
     if (!start) return null;
     let box = start;
     if (arguments[1]) while (box && !box.querySelector(arguments[1])) box = box.parentElement;
     if (!box) return null;
     return [...box.querySelectorAll("*")].filter((e) => e.children.length === 0)
       .map((e) => e.textContent.trim()).filter(Boolean);`,
    selector,
    ancestorHolding ?? null,
  );
}

/** A drive figure read off the screen may lag the disk a little: the machine keeps writing. */
function closeTo(text, bytes, total, what) {
  const shown = parseSize(text);
  const slack = Math.max(total * 0.01, 2e8);
  check(
    Math.abs(shown - bytes) <= slack,
    `${what}: the window shows ${text}, cindral-cli ${formatSize(bytes)}`,
  );
}

export const overview = {
  name: "overview",
  title: "host name, drive, breakdown, reclaimable and every stat card equal cindral-cli's answers",
  async run({ note }) {
    const driver = await app();
    await openScreen(driver, "overview");
    const f = await cliFindings();
    check(
      f.systemInfo.home_dir === manifest.home,
      `the backend's home is ${f.systemInfo.home_dir}, not the fixture's ${manifest.home}`,
    );
    check(f.drives.length > 0, "cindral-cli lists no drive");
    const drive = f.drives[0];
    // Sizes are on disk unless the settings ask for apparent ones.
    const mode = (await cli("get_settings")).size_mode === "apparent" ? "apparent" : "disk";
    const want = overviewFigures(f, mode);

    checkEqual(
      await textOf(driver, byTestId("page-subtitle"), "the Overview's subtitle"),
      `${f.systemInfo.hostname} — ${drive.letter} Drive`,
      "subtitle",
    );

    // Usage card: the gauge, "used of total" and "free".
    const usage = await leafTexts(
      driver,
      '[data-testid="overview-free"]',
      '[data-testid="gauge-arc"]',
    );
    check(usage, "the usage card is missing");
    const usedOf = usage.find((t) => t.includes(" of "));
    check(usedOf, `no "used of total" line in the usage card: ${JSON.stringify(usage)}`);
    const [usedText, totalText] = usedOf.split(" of ");
    checkEqual(totalText, formatSize(drive.total), "drive total");
    closeTo(usedText, drive.used, drive.total, "drive used");
    const freeText = await textOf(driver, byTestId("overview-free"), "the free-space line");
    check(freeText.endsWith(" free"), `free line reads "${freeText}"`);
    closeTo(freeText.replace(/ free$/, ""), drive.free, drive.total, "drive free");
    // The root's reserve is neither used nor free: it is named on its own line, when there is one.
    const reserved = await driver.findElements(byTestId("overview-reserved"));
    if ((drive.reserved ?? 0) > 0) {
      check(reserved.length === 1, `no reserve line although the drive keeps ${drive.reserved}`);
      const line = (await reserved[0].getText()).trim();
      const m = /^\+ (.+) reserved for root$/.exec(line);
      check(m, `the reserve line reads "${line}"`);
      closeTo(m[1], drive.reserved, drive.total, "the root's reserve");
    } else checkEqual(reserved.length, 0, "reserve lines without a reserve");
    const percent = usage.find((t) => /^\d+(\.\d)?%$/.test(t));
    const expectedPercent = drive.total > 0 ? (drive.used / drive.total) * 100 : 0;
    check(
      percent && Math.abs(parseFloat(percent) - expectedPercent) <= 1,
      `gauge reads ${percent}, expected about ${expectedPercent.toFixed(1)}%`,
    );

    // Breakdown: every category's name and size, in order.
    const legend = await driver.executeScript(`
      const seg = document.querySelector('[data-testid="storage-segment"]');
      let card = seg; while (card && !card.parentElement?.classList.contains("grid")) card = card.parentElement;
      return card ? [...card.querySelectorAll("*")].filter((e) => e.children.length === 0)
        .map((e) => e.textContent.trim()).filter(Boolean) : null;`);
    check(legend, "the breakdown card is missing");
    const rows = legend;
    for (const category of f.categories) {
      const at = rows.indexOf(category.name);
      check(
        at >= 0,
        `category "${category.name}" is missing from the breakdown: ${JSON.stringify(rows)}`,
      );
      const shown = rows[at + 1];
      const outsideFixture = ["System Files", "Applications"].includes(category.name);
      if (outsideFixture)
        closeTo(
          shown,
          category.size,
          Math.max(category.size * 5, 1e8),
          `breakdown "${category.name}"`,
        );
      else checkEqual(shown, formatSize(category.size), `breakdown size of "${category.name}"`);
    }

    // Reclaimable card.
    checkEqual(
      await textOf(driver, byTestId("overview-reclaimable"), "the reclaimable total"),
      formatSize(want.reclaimable),
      "reclaimable total",
    );
    const reclaimCard = await leafTexts(
      driver,
      '[data-testid="overview-reclaimable"]',
      '[data-testid="quick-clean-temp"]',
    );
    check(
      reclaimCard?.includes(`${want.recommendations.length} recommendations`),
      `expected "${want.recommendations.length} recommendations" in ${JSON.stringify(reclaimCard)}`,
    );

    // The five stat cards.
    const stat = async (caption) => {
      const texts = await leafTexts(driver, `[data-testid="stat-${caption}"]`);
      if (!texts) throw new FlowFailure(`the stat card "${caption}" is missing`);
      const value = await driver
        .findElement(byTestId(`stat-${caption}`))
        .findElement(byTestId("stat-value"))
        .getText();
      return [value.trim(), texts];
    };
    const localeCount = (n) =>
      driver.executeScript("return Number(arguments[0]).toLocaleString();", n);
    const [scanned] = await stat("Files Scanned");
    const scannedNumber = Number(scanned.replace(/[^\d]/g, ""));
    check(
      Math.abs(scannedNumber - want.filesScanned) <= Math.max(want.filesScanned * 0.005, 50),
      `Files Scanned: the window shows ${scanned}, cindral-cli ${await localeCount(want.filesScanned)}`,
    );
    checkEqual((await stat("Temp Files"))[0], formatSize(want.tempBytes), "Temp Files");
    checkEqual((await stat("Recycle Bin"))[0], formatSize(want.binBytes), "Recycle Bin");
    checkEqual((await stat("Duplicate Sets"))[0], String(f.duplicates.length), "Duplicate Sets");
    const [unused, unusedTexts] = await stat("Unused 90d+");
    checkEqual(unused, String(want.unusedCount), "Unused 90d+");
    check(
      unusedTexts.includes(`${formatSize(want.unusedSize)} reclaimable`),
      `Unused 90d+ sub-value: expected "${formatSize(want.unusedSize)} reclaimable" in ${JSON.stringify(unusedTexts)}`,
    );

    // Largest files: the first five, and the sidebar's counters.
    const rows5 =
      await driver.executeScript(`return [...document.querySelectorAll('[data-testid="overview-file-row"]')]
      .map((r) => [...r.querySelectorAll("*")].filter((e) => e.children.length === 0).map((e) => e.textContent.trim()).filter(Boolean));`);
    checkEqual(rows5.length, Math.min(5, f.largeFiles.length), "rows in Largest Files");
    f.largeFiles.slice(0, 5).forEach((file, i) => {
      check(
        rows5[i].includes(file.name) && rows5[i].includes(formatSize(bytesOf(file, mode))),
        `Largest Files row ${i + 1}: expected ${file.name} (${formatSize(bytesOf(file, mode))}), shows ${JSON.stringify(rows5[i])}`,
      );
    });
    const badge = async (id) => {
      const found = await driver.findElements(byTestId(`nav-badge-${id}`));
      return found.length ? (await found[0].getText()).trim() : "0";
    };
    checkEqual(
      await badge("large-files"),
      String(f.largeFiles.length),
      "sidebar Large Files counter",
    );
    checkEqual(
      await badge("recommendations"),
      String(want.recommendations.length),
      "sidebar Smart Clean counter",
    );
    await find(
      driver,
      byTestId(`drive-${drive.letter}`),
      `the drive ${drive.letter} in the sidebar`,
    );
    const layout = await smallestLayout(driver);
    note(
      `${f.categories.length} categories, ${want.recommendations.length} recommendations, reclaimable ${formatSize(want.reclaimable)}; ${layout}`,
    );
  },
};

/** The Overview at 1000 × 700: nothing wraps or overflows; the gauge says its value. */
async function smallestLayout(driver) {
  const win = driver.manage().window();
  const before = await win.getRect();
  await win.setRect({ width: 1000, height: 700 });
  try {
    await sleep(800);
    const inner = await driver.executeScript("return [window.innerWidth, window.innerHeight];");
    const found = await driver.executeScript(`
      const oneLine = (e) => {
        const style = getComputedStyle(e);
        const line = parseFloat(style.lineHeight) || parseFloat(style.fontSize) * 1.5;
        return e.getBoundingClientRect().height <= line * 1.3 && e.scrollWidth <= e.clientWidth + 1;
      };
      const problems = [];
      for (const card of document.querySelectorAll('[data-testid^="stat-"]')) {
        if (!card.querySelector('[data-testid="stat-value"]')) continue;
        const value = card.querySelector('[data-testid="stat-value"]');
        const caption = card.firstElementChild;
        if (!oneLine(value)) problems.push(card.dataset.testid + " value wraps: " + value.textContent);
        if (!oneLine(caption)) problems.push(card.dataset.testid + " caption wraps: " + caption.textContent);
      }
      const usage = document.querySelector('[data-testid="overview-usage"]');
      const gauge = usage?.querySelector('[role="meter"], [role="progressbar"]');
      if (!gauge) problems.push("the usage gauge has no meter or progressbar role");
      else {
        const g = gauge.getBoundingClientRect(), c = usage.getBoundingClientRect();
        if (g.left < c.left || g.right > c.right || g.top < c.top || g.bottom > c.bottom)
          problems.push("the gauge (" + g.width + "px) overflows its card (" + c.width + "px)");
        for (const a of ["aria-valuenow", "aria-valuemin", "aria-valuemax", "aria-valuetext"])
          if (!gauge.hasAttribute(a)) problems.push("the gauge has no " + a);
      }
      return { problems, text: gauge?.getAttribute("aria-valuetext") ?? "" };`);
    check(inner[0] <= 1010, `the window did not shrink to the minimum: ${inner.join("×")}`);
    await screenshot(driver, "03b-overview-1000x700");
    check(found.problems.length === 0, `at ${inner.join("×")}: ${found.problems.join("; ")}`);
    return `at ${inner.join("×")} nothing wraps; gauge reads "${found.text}"`;
  } finally {
    await win.setRect({ width: before.width, height: before.height }).catch(() => undefined);
    await sleep(500);
  }
}
