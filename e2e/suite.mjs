// Runs the flows in order against one app session (restarted if the app goes away), prints a
// line per flow and writes the same summary to build/e2e/summary.txt. Exit status 1 when any
// flow failed. `node suite.mjs NAME...` (or E2E_FLOWS=a,b) runs only the named flows; later
// flows expect the earlier ones to have run.

import { appendFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import {
  currentDriver,
  endApp,
  env,
  firstLine,
  FlowFailure,
  FlowSkipped,
  withTimeout,
} from "./lib/harness.mjs";
import { flows } from "./flows/index.mjs";

const wanted =
  process.argv.length > 2
    ? process.argv.slice(2)
    : (process.env.E2E_FLOWS ?? "").split(",").filter(Boolean);
const summaryFile = join(env.out, "summary.txt");
writeFileSync(summaryFile, "");
const results = [];
const context = {}; // what one flow leaves for a later one (the scan's observations)

function record(name, outcome, detail, seconds) {
  results.push({ name, outcome, detail });
  const line = `${outcome.padEnd(4)} ${name.padEnd(18)} ${seconds.toFixed(1).padStart(5)}s  ${detail}`;
  console.log(line);
  appendFileSync(summaryFile, `${line}\n`);
}

for (const flow of flows) {
  if (wanted.length && !wanted.includes(flow.name)) continue;
  const started = Date.now();
  const notes = [];
  try {
    await withTimeout(
      flow.run({ context, note: (n) => notes.push(n) }),
      flow.timeoutMs ?? 90_000,
      `flow ${flow.name}`,
    );
    record(flow.name, "PASS", [flow.title, ...notes].join("; "), (Date.now() - started) / 1000);
  } catch (error) {
    const seconds = (Date.now() - started) / 1000;
    if (error instanceof FlowSkipped) {
      record(flow.name, "SKIP", error.message, seconds);
    } else {
      if (error instanceof FlowFailure) {
        record(flow.name, "FAIL", error.message, seconds);
      } else {
        record(flow.name, "FAIL", `unexpected error: ${firstLine(error)}`, seconds);
        console.log(error?.stack ?? error);
      }
      // A failed flow may leave a dialog open or still be running: the next flow starts the app
      // afresh (a new scan) rather than inherit that.
      if (flow.name !== "scan") await restartAfterFailure();
    }
  }
}

async function restartAfterFailure() {
  const driver = currentDriver();
  if (driver) {
    await withTimeout(
      driver
        .switchTo()
        .alert()
        .then((a) => a.dismiss()),
      5_000,
      "a dialog",
    ).catch(() => undefined);
  }
  await endApp();
}

await endApp();
const failed = results.filter((r) => r.outcome === "FAIL").length;
const passed = results.filter((r) => r.outcome === "PASS").length;
const skipped = results.filter((r) => r.outcome === "SKIP").length;
const total = `end-to-end: ${passed} passed, ${failed} failed, ${skipped} skipped`;
console.log(total);
appendFileSync(summaryFile, `${total}\n`);
process.exit(failed ? 1 : 0);
