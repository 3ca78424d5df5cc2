// Serves a development build of the page (build/page-site/: only such a build holds the mock
// backend) and photographs every screen in Debian's Chromium: first with the mock (no host), then
// with a stand-in host answering from a richer set of findings. Writes PNGs to build/page-shots/
// and fails if the page asks for anything outside its own origin or logs an error.
//
//   npm run screenshot            (builds first)   CHROMIUM=/path/to/chromium to override

import { execSync } from "node:child_process";
import { mkdir } from "node:fs/promises";
import { chromium } from "playwright-core";
import { preview } from "vite";
import { richFindings } from "./page-screenshots.fixture.mjs";

const OUT = "build/page-shots";
const SITE = "build/page-site";
const VIEWPORT = { width: 1340, height: 880 };
const SCREENS = [
  "overview",
  "recommendations",
  "categories",
  "large-files",
  "explore",
  "duplicates",
  "apps",
];

function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  try {
    return execSync("command -v chromium", { encoding: "utf8" }).trim();
  } catch {
    return "/usr/bin/chromium";
  }
}

// Runs inside the page before its script: the window host's interface, answering from the
// fixture and keeping just enough bookkeeping for the cleaning actions to show their effect.
function installFixtureHost({ answers, holdCommand }) {
  let release = () => undefined;
  const gate = new Promise((resolve) => {
    release = resolve;
  });
  window.__releaseFixtureScan = () => release();
  const result = (freed, count, paths = []) => ({
    freed_space: freed,
    deleted_count: count,
    errors: [],
    outcomes: paths.map((path) => ({ path, kind: "gone", message: "" })),
  });
  const answer = (name, args) => {
    switch (name) {
      case "delete_items":
        return result(
          args.items.reduce((t, i) => t + i.size, 0),
          args.items.length,
          args.items.map((i) => i.path),
        );
      case "clean_temp_files": {
        const freed = answers.get_temp_info.total_size;
        answers.get_temp_info = { total_size: 48_000_000, total_files: 31, details: [] };
        return result(freed - 48_000_000, 18_313);
      }
      case "empty_recycle_bin":
        answers.get_recycle_bin_size = { size: 0, count: 0 };
        return true;
      case "clean_app_cache":
        return result(250_000_000, args.paths.length, args.paths);
      case "uninstall_app":
      case "open_in_explorer":
        return null;
      default:
        if (name in answers) return answers[name];
        throw new Error(`Command ${name} not found`);
    }
  };
  window.__cindral = Object.freeze({
    invoke: async (name, args) => {
      if (name === holdCommand) await gate;
      return structuredClone(answer(name, args));
    },
    minimize() {},
    toggleMaximize() {},
    close() {},
    startDragging() {},
  });
}

async function newPage(browser, origin, problems, hostArgs) {
  const context = await browser.newContext({ viewport: VIEWPORT, deviceScaleFactor: 1 });
  if (hostArgs) await context.addInitScript(installFixtureHost, hostArgs);
  const page = await context.newPage();
  page.on("request", (request) => {
    if (!request.url().startsWith(origin))
      problems.push(`request outside the page: ${request.url()}`);
  });
  page.on("response", (response) => {
    if (response.status() >= 400) problems.push(`HTTP ${response.status()}: ${response.url()}`);
  });
  page.on("console", (message) => {
    // Failed loads are reported with their address by the response handler above.
    if (message.type() === "error" && !message.text().startsWith("Failed to load resource")) {
      problems.push(`console error: ${message.text()}`);
    }
  });
  page.on("pageerror", (error) => problems.push(`page error: ${error.message}`));
  page.on("dialog", (dialog) => void dialog.accept());
  return page;
}

// Entrance animations run 0.4 s after up to 150 ms; the gauge turns for 1.2 s.
const settle = (page, ms = 1400) => page.waitForTimeout(ms);

async function shoot(page, name) {
  await page.screenshot({ path: `${OUT}/${name}.png` });
  console.log(`  ${OUT}/${name}.png`);
}

async function openScreen(page, id) {
  await page.click(`[data-testid="nav-${id}"]`);
  await page.waitForSelector(`[data-testid="screen-${id}"]`);
  await settle(page, 700);
}

async function everyScreen(page, prefix) {
  await page.waitForSelector('[data-testid="screen-overview"]');
  await settle(page);
  await shoot(page, `${prefix}-overview`);
  for (const id of SCREENS.slice(1)) {
    await openScreen(page, id);
    await shoot(page, `${prefix}-${id}`);
  }
}

async function mockRun(browser, url, problems) {
  const page = await newPage(browser, url, problems);
  // The mock answers at once; holding the page's timers keeps the scan screen up at "Done!"
  // for the picture instead of 400 ms.
  const start = Date.now();
  await page.clock.install({ time: start });
  await page.clock.pauseAt(start + 1000);
  await page.goto(url);
  await page.locator('[data-testid="scan-status"]', { hasText: "Done!" }).waitFor();
  await settle(page, 500);
  await shoot(page, "mock-scan");
  await page.clock.resume();
  await everyScreen(page, "mock");
  await openScreen(page, "recommendations");
  await page.click('[data-testid="select-safe"]');
  await page.click('[data-testid="rec-header-large"]');
  await settle(page, 500);
  await shoot(page, "mock-recommendations-selected");
  await page.click('[data-testid="rec-verify-dups"]');
  await page.waitForSelector('[data-testid="duplicates-progress"]');
  await shoot(page, "mock-duplicates-running");
  await page.waitForSelector('[data-testid="duplicates-group"]');
  await page.click('[data-testid="duplicates-keep-newest"]');
  await settle(page, 500);
  await shoot(page, "mock-duplicates-selected");
  await page.context().close();
}

/** An explore index and a duplicates verification that ended before the page looked. */
function finishedJobs(home) {
  const MIB = 1024 * 1024;
  const entry = (name, size, kind = "file", group = "other") => ({
    name,
    path: `${home}/${name}`,
    kind,
    size,
    disk_size: size,
    items: kind === "folder" ? 120 : 0,
    modified: "2026-10-02T09:00:00",
    group,
    note: "",
    children: [],
  });
  const children = [
    entry("Videos", 41e9, "folder", "media"),
    entry("Projects", 12e9, "folder", "documents"),
    entry("Downloads", 6e9, "folder", "archives"),
    entry(".cache", 3e9, "folder", "cache"),
    entry("notes.txt", 12_000, "file", "documents"),
  ];
  const size = children.reduce((t, c) => t + c.size, 0);
  const copy = (folder, name, modified, bytes) => ({
    path: `${home}/${folder}/${name}`,
    name,
    folder: `${home}/${folder}`,
    modified,
    size: bytes,
  });
  const group = (id, bytes, files) => ({
    id,
    size: bytes,
    count: files.length,
    wasted_space: bytes * (files.length - 1),
    files,
  });
  const groups = [
    group(0, 740 * MIB, [
      copy("Videos", "trip.mp4", "2025-06-01T10:00:00", 740 * MIB),
      copy("Backup/Videos", "trip.mp4", "2026-09-01T10:00:00", 740 * MIB),
    ]),
    group(1, 310 * MIB, [
      copy("Downloads", "setup-2.4.iso", "2026-01-10T08:00:00", 310 * MIB),
      copy("Downloads/old", "setup-2.4 (1).iso", "2026-01-11T08:00:00", 310 * MIB),
      copy("Backup", "setup-2.4.iso", "2026-03-01T08:00:00", 310 * MIB),
    ]),
  ];
  const wasted = groups.reduce((t, g) => t + g.wasted_space, 0);
  return {
    get_explore_status: {
      state: "done",
      root: home,
      entries: 48_211,
      bytes: size,
      disk_bytes: size,
      folders_queued: 0,
      elapsed_ms: 2300,
      complete: true,
      error: "",
    },
    list_explore_folder: {
      path: home,
      name: home,
      size,
      disk_size: size,
      items: 48_211,
      complete: true,
      crumbs: [{ name: home, path: home }],
      total_children: children.length,
      offset: 0,
      children,
    },
    get_duplicates_status: {
      state: "done",
      root: home,
      min_size: MIB,
      files: 5,
      files_hashed: 5,
      bytes_to_hash: 2410 * MIB,
      bytes_hashed: 2410 * MIB,
      current_file: "",
      skipped: 0,
      groups: groups.length,
      wasted_space: wasted,
      elapsed_ms: 1800,
      complete: true,
      error: "",
    },
    list_verified_duplicates: { complete: true, skipped: 0, groups },
  };
}

async function richRun(browser, url, problems) {
  const answers = { ...richFindings(), ...finishedJobs(richFindings().get_system_info.home_dir) };
  const page = await newPage(browser, url, problems, { answers, holdCommand: "get_temp_info" });
  await page.goto(url);
  await page.waitForFunction(
    () =>
      document.querySelector('[data-testid="scan-status"]')?.textContent ===
      "Analyzing temp files...",
  );
  await settle(page, 500);
  await shoot(page, "rich-scan");
  await page.evaluate(() => window.__releaseFixtureScan());
  await everyScreen(page, "rich");

  await openScreen(page, "recommendations");
  await page.click('[data-testid="select-safe"]');
  await page.click('[data-testid="rec-check-downloads"]');
  await page.click('[data-testid="rec-header-downloads"]');
  await settle(page, 500);
  await shoot(page, "rich-recommendations-open");
  await page.click('[data-testid="rec-header-large"]');
  await page.evaluate(() => document.querySelector('[data-testid="content"]').scrollTo(0, 10_000));
  await settle(page, 500);
  await shoot(page, "rich-recommendations-large-open");

  await openScreen(page, "apps");
  await page.click('[data-testid="filter-cache"]');
  await page.click('[data-testid="sort-cache"]');
  await settle(page, 300);
  await shoot(page, "rich-apps-cache");
  await page.click('[data-testid="filter-unused"]');
  await page.click('[data-testid="sort-unused"]');
  await settle(page, 300);
  await shoot(page, "rich-apps-unused");

  await openScreen(page, "overview");
  await page.click('[data-testid="quick-clean-temp"]');
  await page.click('[data-testid="quick-empty-bin"]');
  await page.waitForSelector('[data-testid="freed-pill"]');
  await page.click('[data-testid="drive-/home"]');
  await settle(page);
  await shoot(page, "rich-overview-after-clean");

  await openScreen(page, "large-files");
  await page.click('[data-testid="large-file-delete"]');
  await settle(page, 500);
  await shoot(page, "rich-large-files-after-delete");
  await page.context().close();
}

await mkdir(OUT, { recursive: true });
const server = await preview({
  build: { outDir: SITE },
  preview: { host: "127.0.0.1", port: 4173 },
  logLevel: "warn",
});
const url = server.resolvedUrls?.local[0];
const browser = await chromium.launch({
  executablePath: chromiumPath(),
  args: [
    "--headless",
    "--no-sandbox",
    "--disable-gpu",
    "--disable-background-networking",
    "--disable-component-update",
    "--no-first-run",
    "--disable-sync",
  ],
});
const problems = [];
try {
  if (!url) throw new Error("the preview server did not report its address");
  console.log(`page at ${url}`);
  await mockRun(browser, url, problems);
  await richRun(browser, url, problems);
} finally {
  await browser.close();
  await server.close();
}
// The favicon is the browser's own request; the page has none and needs none.
const real = problems.filter((p) => !p.includes("favicon.ico"));
if (real.length > 0) {
  console.error(real.join("\n"));
  process.exit(1);
}
