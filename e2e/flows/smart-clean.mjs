// Smart Clean: "Select All Safe" → Clean → the question lists both steps as removals for good,
// with what the previews count → old temporary entries gone, new ones and everything outside
// kept, the trash empty, the list rebuilt from the re-read findings, the selection cleared.
// The app runs two days ahead of the fixture's clock (e2e/run); the fixture's temp entries include
// fresh files inside old folders, another user's files, links, and what tmpfiles.d excludes.

import { existsSync, lstatSync, readdirSync } from "node:fs";
import { join } from "node:path";
import { formatSize, parseSize } from "../lib/expected.mjs";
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
  sleep,
  textOf,
  waitFor,
} from "../lib/harness.mjs";

const present = (path) => {
  try {
    lstatSync(path);
    return true;
  } catch {
    return false;
  }
};

async function panels(driver) {
  return driver.executeScript(`return [...document.querySelectorAll('[data-testid^="rec-"]')]
    .filter((e) => /^rec-[a-z]+$/.test(e.dataset.testid))
    .map((e) => ({ id: e.dataset.testid.slice(4), selected: e.dataset.selected === "true",
      texts: [...e.querySelectorAll("*")].filter((x) => x.children.length === 0).map((x) => x.textContent.trim()).filter(Boolean) }));`);
}

export const smartClean = {
  name: "smart-clean",
  title:
    "Select All Safe → Clean: old temp gone, new kept, trash empty, list rebuilt, selection cleared",
  async run({ note }) {
    if (!env.isolated) {
      throw new FlowSkipped(
        "no private mount namespace to keep temp cleaning away from the machine's /var/tmp",
      );
    }
    const driver = await app();
    await openScreen(driver, "recommendations");
    await screenshot(driver, "07-smart-clean");
    const temp = await cli("get_temp_info");
    const bin = await cli("get_recycle_bin_size");
    check(
      temp.total_size > 0 && bin.size > 0,
      `the fixture should give temp files and a full bin: temp ${temp.total_size}, bin ${bin.size}`,
    );

    await (await driver.findElement(byTestId("select-safe"))).click();
    const selected = await waitFor("the safe recommendations to be selected", async () => {
      const list = await panels(driver);
      return list.some((p) => p.selected) ? list : null;
    });
    const selectedIds = selected
      .filter((p) => p.selected)
      .map((p) => p.id)
      .sort();
    checkEqual(selectedIds, ["recycle", "temp"], "recommendations selected by Select All Safe");
    const cleanLabel = await textOf(driver, byTestId("clean-selected"), "the Clean button");
    const shownTemp = selected.find((p) => p.id === "temp").texts;
    const shownBin = selected.find((p) => p.id === "recycle").texts;
    check(
      cleanLabel.startsWith("Clean ") && cleanLabel.endsWith(" →"),
      `the Clean button reads "${cleanLabel}"`,
    );
    const pillBefore = await driver.findElements(byTestId("freed-pill"));
    const freedBefore = pillBefore.length
      ? parseSize((await pillBefore[0].getText()).replace(/^✓ | freed$/g, ""))
      : 0;
    await screenshot(driver, "08-smart-clean-selected");

    // The question: both steps, removals for good, counted as the previews count them.
    const previews = {
      "Temp Files & System Cache": await cli("preview_clean_temp"),
      Trash: await cli("preview_empty_trash"),
    };
    await (await driver.findElement(byTestId("clean-selected"))).click();
    const question = await answerConfirm(driver, true);
    checkEqual(
      [question.title, question.permanent, question.focused],
      ["Clean 2 steps?", true, "confirm-cancel"],
      "the Smart Clean question",
    );
    checkEqual(
      question.steps.map((s) => s.label).sort(),
      Object.keys(previews).sort(),
      "the steps the question lists",
    );
    for (const step of question.steps) {
      const preview = previews[step.label];
      checkEqual(step.way, "permanent", `how "${step.label}" removes`);
      check(
        step.amount.startsWith(`${preview.count.toLocaleString("en-US")} item`),
        `"${step.label}" reads "${step.amount}", its preview counts ${preview.count}`,
      );
      const known = new Set(preview.items.map((i) => i.name));
      check(
        step.names.length === Math.min(5, preview.count) && step.names.every((n) => known.has(n)),
        `"${step.label}" names ${JSON.stringify(step.names)}; its preview lists ${[...known].slice(0, 8).join(", ")}`,
      );
    }
    await waitFor(
      "the Clean button to go (selection cleared after the run)",
      async () => (await driver.findElements(byTestId("clean-selected"))).length === 0,
      60_000,
    );
    await sleep(800);

    const stillThere = manifest.temp.gone.filter(present);
    check(
      stillThere.length === 0,
      `old temporary entries survived the clean: ${stillThere.join(", ")}`,
    );
    const lost = manifest.temp.kept.filter((p) => !present(p));
    check(
      lost.length === 0,
      `temporary entries that must stay (fresh, in use, another user's, excluded) were removed: ${lost.join(", ")}`,
    );
    const downloads = [...manifest.old_downloads, ...manifest.new_downloads].filter(
      (p) => !existsSync(p),
    );
    check(
      downloads.length === 0,
      `downloads went although their recommendation was not selected: ${downloads.join(", ")}`,
    );
    const outside = manifest.temp.outside.filter((p) => !existsSync(p));
    check(
      outside.length === 0,
      `targets of links inside temp folders were removed: ${outside.join(", ")}`,
    );
    for (const sub of ["files", "info"]) {
      const left = existsSync(join(manifest.trash, sub))
        ? readdirSync(join(manifest.trash, sub))
        : [];
      check(left.length === 0, `the trash's ${sub}/ still holds ${left.join(", ")}`);
    }
    const listing = await run("trash-list", []);
    checkEqual(listing.stdout.trim(), "", "trash-list after the clean");

    // The list is rebuilt from what the refresh re-read.
    const after = await panels(driver);
    check(
      after.every((p) => !p.selected),
      "a recommendation is still selected after the run",
    );
    const tempNow = await cli("get_temp_info");
    const binNow = await cli("get_recycle_bin_size");
    check(
      !after.some((p) => p.id === "recycle"),
      "the Recycle Bin recommendation is still listed with an empty bin",
    );
    if (tempNow.total_size > 0) {
      const tempPanel = after.find((p) => p.id === "temp");
      check(tempPanel, "the temp recommendation vanished although temp files remain");
      const apparent = (await cli("get_settings")).size_mode === "apparent";
      const bytes = apparent ? tempNow.total_size : tempNow.total_disk_size;
      check(
        tempPanel.texts.includes(formatSize(bytes)),
        `the temp recommendation shows ${JSON.stringify(tempPanel.texts)}, cindral-cli ${formatSize(bytes)}`,
      );
    }
    const pill = await textOf(driver, byTestId("freed-pill"), "the freed pill");
    const freedNow = parseSize(pill.replace(/^✓ | freed$/g, ""));
    check(freedNow > freedBefore, `the freed pill did not grow: ${freedBefore} → ${pill}`);
    await screenshot(driver, "09-smart-clean-after");
    note(
      `temp ${shownTemp.find((t) => /B$/.test(t))} + bin ${shownBin.find((t) => /B$/.test(t))} cleaned; pill now "${pill}"`,
    );
  },
};
