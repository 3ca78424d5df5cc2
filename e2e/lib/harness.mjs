// What every flow leans on: bounded waits, checks that say what they expected, the app session
// (started on demand, restarted after a crash), screenshots and the command-line twin.

import { execFile, spawn } from "node:child_process";
import { existsSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { Builder, By } from "selenium-webdriver";

export const env = {
  bin: process.env.CINDRAL_BIN ?? "",
  cli: process.env.CINDRAL_CLI ?? "",
  out: process.env.E2E_OUT ?? "build/e2e",
  fmLog: process.env.E2E_FM_LOG ?? "",
  webdriver: process.env.E2E_WEBDRIVER ?? "http://127.0.0.1:4444",
  isolated: process.env.E2E_ISOLATED === "1",
};
export const manifest = JSON.parse(readFileSync(process.env.E2E_MANIFEST ?? "", "utf8"));

export class FlowFailure extends Error {}
export class FlowSkipped extends Error {}

export function check(condition, message) {
  if (!condition) throw new FlowFailure(message);
}

export function checkEqual(actual, expected, what) {
  const a = JSON.stringify(actual);
  const e = JSON.stringify(expected);
  if (a !== e) throw new FlowFailure(`${what}: expected ${e}, the window shows ${a}`);
}

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** Polls `probe` until it returns a truthy value; fails with `what` after `timeoutMs`. */
export async function waitFor(what, probe, timeoutMs = 10_000, intervalMs = 150) {
  const end = Date.now() + timeoutMs;
  let lastError;
  for (;;) {
    try {
      const value = await probe();
      if (value) return value;
    } catch (error) {
      if (error instanceof FlowFailure) throw error;
      lastError = error;
    }
    if (Date.now() > end) {
      const why = lastError ? ` (last error: ${firstLine(lastError)})` : "";
      throw new FlowFailure(`timed out after ${timeoutMs / 1000}s waiting for ${what}${why}`);
    }
    await sleep(intervalMs);
  }
}

export function firstLine(error) {
  return String(error?.message ?? error).split("\n")[0];
}

// ---- the command-line twin -------------------------------------------------------------------

/** Runs `cindral-cli NAME ARGS_JSON` in the suite's (fixture) environment; answers the JSON. */
export function cli(name, args) {
  if (!existsSync(env.cli))
    throw new FlowFailure(`${env.cli} is missing: the build did not make it`);
  const argv = args === undefined ? [name] : [name, JSON.stringify(args)];
  return new Promise((resolve, reject) => {
    execFile(env.cli, argv, { maxBuffer: 64 << 20, timeout: 60_000 }, (error, stdout, stderr) => {
      if (error) {
        reject(new FlowFailure(`cindral-cli ${argv.join(" ")} failed: ${stderr.trim() || error}`));
        return;
      }
      try {
        resolve(JSON.parse(stdout));
      } catch {
        reject(new FlowFailure(`cindral-cli ${name} printed no JSON: ${stdout.slice(0, 200)}`));
      }
    });
  });
}

export function run(file, argv) {
  return new Promise((resolve) => {
    execFile(file, argv, { timeout: 30_000 }, (error, stdout, stderr) => {
      resolve({ ok: !error, stdout, stderr });
    });
  });
}

// ---- the app session ---------------------------------------------------------------------------

let current = null; // { driver, scanned }
let everStarted = false;
let startError = null; // why the app could not be started, when it never could

/** Starts the app through WebKitWebDriver: a new session is a fresh start and a fresh scan. */
export async function startApp() {
  await endApp();
  if (!existsSync(env.bin)) {
    throw new FlowFailure(`${env.bin} is missing: the window host was not built`);
  }
  // A session that could never be made will not be made by the next flow either.
  if (startError && !everStarted)
    throw new FlowFailure(`the app could not be started earlier: ${startError}`);
  const caps = {
    browserName: "cindral",
    "webkitgtk:browserOptions": { binary: env.bin, args: ["--automation"] },
  };
  let driver;
  try {
    driver = await withTimeout(
      new Builder().usingServer(env.webdriver).withCapabilities(caps).build(),
      30_000,
      "a WebDriver session with the app",
    );
  } catch (error) {
    startError = firstLine(error);
    throw new FlowFailure(`could not start the app through WebKitWebDriver: ${startError}`);
  }
  everStarted = true;
  await driver.manage().setTimeouts({ implicit: 0, script: 20_000, pageLoad: 30_000 });
  current = { driver, scanned: false };
  return driver;
}

export async function endApp() {
  if (!current) return;
  const { driver } = current;
  current = null;
  await withTimeout(driver.quit(), 15_000, "the end of the session").catch(() => undefined);
}

/** The app, after its scan, showing the screens; starts it (and waits out the scan) if needed. */
export async function app() {
  if (current) {
    try {
      await withTimeout(current.driver.getTitle(), 10_000, "the window's title");
      if (!current.scanned) await waitForScanEnd(current.driver);
      return current.driver;
    } catch {
      current = null; // the app went away: a fresh start below
    }
  }
  const driver = await startApp();
  await waitForScanEnd(driver);
  return driver;
}

export function currentDriver() {
  return current?.driver ?? null;
}

export async function waitForScanEnd(driver, timeoutMs = 120_000) {
  await waitFor(
    "the scan to end and a screen to replace the scan screen",
    async () => {
      const state = await pageState(driver);
      return !state.scanning && state.content;
    },
    timeoutMs,
    250,
  );
  if (current?.driver === driver) current.scanned = true;
}

/** One round trip: what the page shows, read in the page itself. */
export async function pageState(driver) {
  return driver.executeScript(`
    const q = (s) => document.querySelector(s);
    const text = (s) => q(s)?.textContent ?? null;
    return {
      host: typeof window.__cindral === "object" && window.__cindral !== null,
      scanning: !!q('[data-testid="scan-screen"]'),
      status: text('[data-testid="scan-status"]'),
      percent: text('[data-testid="scan-percent"]'),
      content: !!q('[data-testid="content"]'),
      screen: [...document.querySelectorAll('[data-testid^="screen-"]')].map((e) => e.dataset.testid)[0] ?? null,
      url: location.href,
    };`);
}

export function withTimeout(promise, ms, what) {
  let timer;
  const limit = new Promise((_, reject) => {
    timer = setTimeout(
      () => reject(new FlowFailure(`timed out after ${ms / 1000}s waiting for ${what}`)),
      ms,
    );
  });
  return Promise.race([promise, limit]).finally(() => clearTimeout(timer));
}

// ---- reading and driving the page --------------------------------------------------------------

export const byTestId = (id) => By.css(`[data-testid="${id}"]`);

export async function find(driver, locator, what, timeoutMs = 10_000) {
  return waitFor(
    what,
    async () => {
      const found = await driver.findElements(locator);
      return found[0];
    },
    timeoutMs,
  );
}

export async function findAll(driver, locator) {
  return driver.findElements(locator);
}

/** The element holding exactly `text` (trimmed), e.g. a button label. */
export function byText(text, tag = "*") {
  const literal = text.includes('"') ? `'${text}'` : `"${text}"`;
  return By.xpath(`.//${tag}[normalize-space(.)=${literal}]`);
}

export async function textOf(driver, locator, what, timeoutMs) {
  const element = await find(driver, locator, what, timeoutMs);
  return (await element.getText()).trim();
}

/** Clicks a sidebar entry and waits for its screen. */
export async function openScreen(driver, view) {
  const screen = {
    overview: "overview",
    recommendations: "recommendations",
    categories: "categories",
    "large-files": "large-files",
    explore: "explore",
    duplicates: "duplicates",
    apps: "apps",
    settings: "settings",
  }[view];
  const nav = await find(driver, byTestId(`nav-${view}`), `the sidebar entry "${view}"`);
  await nav.click();
  await find(
    driver,
    byTestId(`screen-${screen}`),
    `the ${view} screen after clicking its sidebar entry`,
  );
  await sleep(700); // the entrance animations, so that screenshots show the finished screen
}

/** Every `data-testid` element's text, in document order. */
export async function texts(driver, testId) {
  return driver.executeScript(
    `return [...document.querySelectorAll('[data-testid="${testId}"]')].map((e) => e.innerText.trim());`,
  );
}

/**
 * Saves the window as the display shows it. Taken from the X screen rather than through
 * WebDriver: the window's WebDriver screenshots stop answering once the page sits idle.
 */
export async function screenshot(driver, name) {
  try {
    const rect = await withTimeout(
      driver.manage().window().getRect(),
      10_000,
      "the window's place",
    );
    const file = join(env.out, `${name}.png`);
    const grabber = join(import.meta.dirname, "grab_window.py");
    const result = await run(
      "/usr/bin/python3",
      [grabber, rect.x, rect.y, rect.width, rect.height, file].map(String),
    );
    if (!result.ok) console.log(`  (screenshot ${name} failed: ${result.stderr.trim()})`);
    return result.ok ? file : null;
  } catch (error) {
    console.log(`  (screenshot ${name} failed: ${firstLine(error)})`);
    return null;
  }
}

// ---- colours on the X screen ---------------------------------------------------------------------

const probeScript = join(import.meta.dirname, "screen_probe.py");

/** The page theme's background, #08080d. */
export const THEME_BACKGROUND = [0x08, 0x08, 0x0d];

/** Dominant colour, its share and the share of light pixels of a saved picture. */
export async function pictureStats(file) {
  const result = await run("/usr/bin/python3", [probeScript, "stats", file]);
  if (!result.ok) throw new FlowFailure(`could not read ${file}: ${result.stderr.trim()}`);
  return JSON.parse(result.stdout);
}

/**
 * Grabs the whole X screen every `intervalMs` for at most `seconds`, from before the app starts;
 * resolves once the first grab is in. `stop()` ends it early; it and `finished` give every grab:
 * { t, cell, cols, rows, light } where `light` holds "1" for each light cell of `cell` x `cell`
 * screen pixels, row by row, and `t` counts seconds from `startedAt` (about).
 */
export async function startScreenSampler(name, seconds, intervalMs) {
  const file = join(env.out, `${name}.jsonl`);
  const child = spawn(
    "/usr/bin/python3",
    [probeScript, "sample", file, String(seconds), String(intervalMs / 1000)],
    { stdio: ["ignore", "pipe", "pipe"] },
  );
  let stderr = "";
  child.stderr.on("data", (chunk) => (stderr += chunk));
  const finished = new Promise((resolve, reject) => {
    child.on("error", reject);
    child.on("exit", (code, signal) => {
      if (code !== 0 && signal !== "SIGTERM") {
        reject(new FlowFailure(`the screen sampler failed (${code}): ${stderr.trim()}`));
        return;
      }
      const lines = readFileSync(file, "utf8").split("\n").filter(Boolean);
      resolve(lines.map((line) => JSON.parse(line)));
    });
  });
  await withTimeout(
    new Promise((resolve, reject) => {
      child.stdout.on("data", (chunk) => {
        if (String(chunk).includes("started")) resolve();
      });
      finished.catch(reject);
    }),
    10_000,
    "the screen sampler's first grab",
  );
  const stop = () => {
    if (child.exitCode === null) child.kill("SIGTERM");
    return finished;
  };
  return { finished, stop, startedAt: Date.now() };
}

/**
 * A grabber kept running: `grab(rect, name)` saves that rectangle of the X screen as NAME.png
 * and answers its pictureStats; `close()` ends it. Much cheaper per picture than `screenshot`.
 */
export function openScreenGrabber() {
  const child = spawn("/usr/bin/python3", [probeScript, "serve"], {
    stdio: ["pipe", "pipe", "inherit"],
  });
  const waiting = [];
  let buffered = "";
  child.stdout.on("data", (chunk) => {
    buffered += chunk;
    let end;
    while ((end = buffered.indexOf("\n")) >= 0) {
      const line = buffered.slice(0, end);
      buffered = buffered.slice(end + 1);
      waiting.shift()?.(JSON.parse(line));
    }
  });
  return {
    async grab(rect, name) {
      const file = join(env.out, `${name}.png`);
      const answer = new Promise((resolve) => waiting.push(resolve));
      child.stdin.write(`${rect.x} ${rect.y} ${rect.width} ${rect.height} ${file}\n`);
      const stats = await withTimeout(answer, 10_000, `a picture of the screen (${name})`);
      if (stats.error) throw new FlowFailure(`could not grab ${name}: ${stats.error}`);
      return { file, ...stats };
    },
    close() {
      child.stdin.end();
    },
  };
}

/** The share of light cells of one grab inside `rect` (screen pixels). */
export function lightShareIn(grab, rect) {
  const { cell, cols, rows, light } = grab;
  const x0 = Math.max(0, Math.floor(rect.x / cell));
  const y0 = Math.max(0, Math.floor(rect.y / cell));
  const x1 = Math.min(cols, Math.ceil((rect.x + rect.width) / cell));
  const y1 = Math.min(rows, Math.ceil((rect.y + rect.height) / cell));
  let lit = 0;
  let all = 0;
  for (let y = y0; y < y1; y++) {
    for (let x = x0; x < x1; x++) {
      all += 1;
      if (light[y * cols + x] === "1") lit += 1;
    }
  }
  return all ? lit / all : 0;
}

/**
 * Waits for the page's confirmation dialog and reads it: its title, its plain detail, and each
 * step with its label, amount ("3 items, 1.2 GB"), way ("trash" or "permanent"), the names it
 * lists and the "and N more" line.
 */
export async function readConfirm(driver) {
  return waitFor(
    "the confirmation dialog",
    () =>
      driver.executeScript(`
        const dialog = document.querySelector('[data-testid="confirm-dialog"]');
        if (!dialog) return null;
        const text = (root, id) => root.querySelector('[data-testid="' + id + '"]')?.textContent.trim() ?? null;
        return {
          title: text(dialog, "confirm-title"),
          detail: text(dialog, "confirm-detail"),
          permanent: dialog.dataset.permanent === "true",
          focused: document.activeElement?.dataset?.testid ?? null,
          steps: [...dialog.querySelectorAll('[data-testid="confirm-step"]')].map((step) => ({
            label: text(step, "confirm-step-label"),
            amount: text(step, "confirm-step-amount"),
            way: step.dataset.way,
            names: [...step.querySelectorAll('[data-testid="confirm-name"]')].map((n) => n.textContent.trim()),
            more: text(step, "confirm-more"),
          })),
        };`),
    10_000,
  );
}

/**
 * Reads the page's confirmation dialog (see readConfirm), then presses OK (`accept`) or Cancel
 * and waits for it to close; answers what it read.
 */
export async function answerConfirm(driver, accept) {
  const question = await readConfirm(driver);
  const button = await find(
    driver,
    byTestId(accept ? "confirm-ok" : "confirm-cancel"),
    "the confirmation dialog's button",
  );
  await button.click();
  await waitFor(
    "the confirmation dialog to close",
    async () => (await driver.findElements(byTestId("confirm-dialog"))).length === 0,
  );
  return question;
}

// ---- the fake file manager ----------------------------------------------------------------------

export function fileManagerCalls() {
  if (!existsSync(env.fmLog)) return [];
  return readFileSync(env.fmLog, "utf8")
    .split("\n")
    .filter(Boolean)
    .map((line) => {
      const [method, startupId, uris] = line.split("\t");
      return { method, startupId, uris: (uris ?? "").split(" ").filter(Boolean) };
    });
}

export function uriToPath(uri) {
  if (!uri.startsWith("file://")) return null;
  return decodeURIComponent(uri.slice("file://".length));
}

/** Waits until the fake file manager was asked to show `path`. */
export async function waitForReveal(path, since) {
  return waitFor(`the file manager to be asked to show ${path}`, () =>
    fileManagerCalls()
      .slice(since)
      .find((c) => c.method === "ShowItems" && c.uris.some((u) => uriToPath(u) === path)),
  );
}
