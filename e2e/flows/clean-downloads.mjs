// Smart Clean with Old Downloads and Trash ticked, on the in-memory home: the question lists both
// steps (the downloads to the Trash, the trash's items for good); after the run the old downloads
// are in the trash and one comes back with trash-restore, the items the trash held before are
// gone, "freed" is what the home's file system gained, and every list has dropped what went.
// Runs after the Select All Safe flow, which left the trash empty: its older items are planted
// here and found by a rescan.

import { existsSync, mkdirSync, readdirSync, statSync, writeFileSync } from "node:fs";
import { basename, join } from "node:path";
import { parseSize } from "../lib/expected.mjs";
import {
  answerConfirm,
  app,
  byTestId,
  check,
  checkEqual,
  cli,
  env,
  FlowSkipped,
  manifest,
  openScreen,
  run,
  screenshot,
  textOf,
  waitFor,
} from "../lib/harness.mjs";
import { rescan } from "./rescan-steps.mjs";

const MIB = 1024 ** 2;

/** Bytes the home's file system has free for the user, as df counts them. */
async function homeAvailable() {
  const df = await run("df", ["-B1", "--output=avail", manifest.home]);
  check(df.ok, `df failed: ${df.stderr}`);
  return Number(df.stdout.trim().split("\n").at(-1));
}

/** Trashed items deleted ten days ago, with real blocks (random bytes, so nothing is sparse). */
function plantTrashItems() {
  const files = join(manifest.trash, "files");
  const info = join(manifest.trash, "info");
  mkdirSync(files, { recursive: true });
  mkdirSync(info, { recursive: true });
  const planted = [];
  for (const [name, mib] of [
    ["older report.pdf", 3],
    ["older backup.tar", 5],
  ]) {
    const bytes = Buffer.alloc(mib * MIB);
    for (let i = 0; i < bytes.length; i += 4096) bytes.writeUInt32LE((i * 2654435761) >>> 0, i);
    writeFileSync(join(files, name), bytes);
    const deleted = new Date(Date.now() - 10 * 86_400_000).toISOString().slice(0, 19);
    const original = join(manifest.home, "Documents", name);
    writeFileSync(
      join(info, `${name}.trashinfo`),
      `[Trash Info]\nPath=${encodeURI(original)}\nDeletionDate=${deleted}\n`,
    );
    planted.push(name);
  }
  return planted;
}

async function panelIds(driver) {
  return driver.executeScript(`return [...document.querySelectorAll('[data-testid^="rec-"]')]
    .map((e) => e.dataset.testid).filter((id) => /^rec-[a-z]+$/.test(id)).map((id) => id.slice(4));`);
}

export const cleanDownloads = {
  name: "clean-downloads",
  title:
    "Smart Clean with Old Downloads and Trash: both steps asked; downloads trashed and restorable, older trash gone, freed = df's gain, lists dropped",
  timeoutMs: 240_000,
  async run({ note }) {
    if (!env.isolated) {
      throw new FlowSkipped("no private mount namespace: the home is not a file system of its own");
    }
    const planted = plantTrashItems();
    const driver = await app();
    await rescan(driver, "F5");
    await openScreen(driver, "recommendations");
    const ids = await panelIds(driver);
    check(
      ids.includes("downloads") && ids.includes("recycle"),
      `Smart Clean should offer old downloads and the trash: ${ids.join(", ")}`,
    );
    const downloads = (await cli("find_old_downloads", { daysOld: 60 })).map((f) => f.path);
    const iso = downloads.find((p) => p.endsWith(".iso"));
    check(iso, `no old ISO among the old downloads: ${downloads.join(", ")}`);

    for (const id of ["downloads", "recycle"]) {
      await (await driver.findElement(byTestId(`rec-check-${id}`))).click();
    }
    const availableBefore = await homeAvailable();
    await (await driver.findElement(byTestId("clean-selected"))).click();
    const question = await answerConfirm(driver, true);
    const ways = Object.fromEntries(question.steps.map((s) => [s.way, s]));
    checkEqual(question.steps.length, 2, "steps the question lists");
    check(
      ways.trash && ways.permanent,
      `one step to the trash and one for good: ${JSON.stringify(question.steps)}`,
    );
    check(
      ways.permanent.names.every((n) => planted.includes(n)),
      `the trash step names ${JSON.stringify(ways.permanent.names)}, the trash held ${planted.join(", ")}`,
    );
    check(
      ways.trash.names.includes(basename(iso)),
      `the downloads step names ${JSON.stringify(ways.trash.names)}, not ${basename(iso)}`,
    );
    await waitFor(
      "the run to end (Clean goes with the selection)",
      async () => (await driver.findElements(byTestId("clean-selected"))).length === 0,
      60_000,
    );
    const freedText = await textOf(driver, byTestId("last-run-freed"), "the run's freed");
    const freed = parseSize(freedText.replace(/ freed$/, ""));
    const gained = (await homeAvailable()) - availableBefore;
    await screenshot(driver, "09b-clean-downloads-after");

    // The downloads are in the trash, not gone; the older items are gone for good.
    const listing = (await run("trash-list", [])).stdout;
    for (const path of downloads) {
      check(!existsSync(path), `${path} is still in Downloads`);
      check(listing.includes(path), `trash-list does not show ${path}:\n${listing}`);
    }
    const left = readdirSync(join(manifest.trash, "files"));
    const survivors = planted.filter((n) => left.includes(n));
    checkEqual(survivors, [], "the trash's older items after the run");
    check(
      Math.abs(freed - gained) <= MIB,
      `"freed" ${freed} B but the home's file system gained ${gained} B`,
    );

    // Every list dropped what went.
    const idsAfter = await panelIds(driver);
    check(!idsAfter.includes("downloads"), `Smart Clean still offers old downloads`);
    // The trash now holds just the downloads this run moved there, and says so.
    const bin = await cli("get_recycle_bin_size");
    checkEqual(bin.count, downloads.length, "items in the trash after the run");
    await openScreen(driver, "large-files");
    const largeRows = await driver.executeScript(
      `return [...document.querySelectorAll('[data-testid="large-file-row"]')].map((r) => r.dataset.path);`,
    );
    check(!largeRows.includes(iso), "Large Files still lists the trashed ISO");

    // The ISO comes back where it was, as any trash tool restores it.
    const restored = await run("sh", ["-c", 'echo 0 | trash-restore "$1"', "sh", iso]);
    check(restored.ok && existsSync(iso), `trash-restore did not put ${iso} back: ${restored.stderr}`);
    check(statSync(iso).size > 0, `${iso} came back empty`);
    note(
      `${downloads.length} downloads to the trash, ${planted.length} older items gone; freed ${freed} B, df gained ${gained} B; ${basename(iso)} restored`,
    );
  },
};
