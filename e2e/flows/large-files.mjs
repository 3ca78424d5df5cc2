// Large Files: Show in Files reveals the file; Move to Trash → Cancel keeps it; Move to Trash →
// OK moves it to the fixture trash, the row leaves, the "moved to Trash" pill shows its size (a
// move frees nothing, so the freed pill holds still) and the drive figures are re-read. A move the
// backend cannot carry out keeps the row, counts nothing and says why in a notice; a file that
// went behind the window's back leaves the list, counted and told as nothing.

import { existsSync, renameSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { formatSize, parseSize } from "../lib/expected.mjs";
import {
  answerConfirm,
  app,
  byTestId,
  check,
  checkEqual,
  cli,
  manifest,
  openScreen,
  run,
  screenshot,
  sleep,
  textOf,
  waitFor,
  waitForReveal,
  fileManagerCalls,
  FlowFailure,
} from "../lib/harness.mjs";

/** The row of the file at `path`, or null. */
async function rowOf(driver, path) {
  return driver.executeScript(
    `return [...document.querySelectorAll('[data-testid="large-file-row"]')]
       .find((r) => r.dataset.path === arguments[0]) ?? null;`,
    path,
  );
}

async function sidebarFree(driver) {
  const panel = await textOf(driver, byTestId("drive-panel"), "the sidebar's drive panel");
  const m = /([\d.]+ [KMGT]?B) free(?!d)/.exec(panel);
  return m ? m[1] : null;
}

async function pillText(driver, id) {
  const pills = await driver.findElements(byTestId(id));
  return pills.length ? (await pills[0].getText()).trim() : null;
}
const freedPill = (driver) => pillText(driver, "freed-pill");
const movedPill = (driver) => pillText(driver, "moved-pill");
const movedBytes = (pill) => parseSize(pill.replace(/^↩ | moved to Trash$/g, ""));

/** The texts of the notices the window shows. */
async function noticeTexts(driver) {
  return driver.executeScript(
    `return [...document.querySelectorAll('[data-testid="notice"]')].map((n) => n.innerText);`,
  );
}

/**
 * Deletes a listed file while the trash cannot take it (a plain file stands where the trash
 * folder was): the move fails, so the row stays, the pills hold still and a notice gives the
 * backend's reason.
 */
async function failedDelete(driver, spare) {
  const aside = `${manifest.trash}.aside`;
  renameSync(manifest.trash, aside);
  writeFileSync(manifest.trash, "not a trash folder\n");
  try {
    const pillBefore = await movedPill(driver);
    const row = await rowOf(driver, spare.path);
    check(row, `no row for ${spare.path}`);
    await driver.executeScript("arguments[0].scrollIntoView({block: 'center'});", row);
    await (await row.findElement(byTestId("large-file-delete"))).click();
    await answerConfirm(driver, true);
    const notice = await waitFor(
      "a notice naming the file that could not be moved",
      async () => (await noticeTexts(driver)).find((t) => t.includes(spare.path)),
      15_000,
    );
    check(await rowOf(driver, spare.path), "the row left the list although the file stayed");
    checkEqual(await movedPill(driver), pillBefore, "moved pill after a failed delete");
    await sleep(700); // the notice's entrance animation
    await screenshot(driver, "06b-large-files-failed-delete");
    await (await driver.findElement(byTestId("notice-dismiss"))).click();
    await waitFor("the notice to go when dismissed", async () => {
      const left = await noticeTexts(driver);
      return !left.some((t) => t.includes(spare.path));
    });
    check(existsSync(spare.path), `${spare.path} went although the trash could not take it`);
    return notice.split("\n").find((line) => line.includes(spare.path));
  } finally {
    rmSync(manifest.trash, { force: true });
    renameSync(aside, manifest.trash);
  }
}

/**
 * Deletes a listed file that was moved away behind the window's back: it is not there, so its
 * row leaves, nothing is counted and nothing is told.
 */
async function vanishedDelete(driver, spare) {
  const aside = `${spare.path}.aside`;
  renameSync(spare.path, aside);
  try {
    const pillBefore = await movedPill(driver);
    const row = await rowOf(driver, spare.path);
    check(row, `no row for ${spare.path}`);
    await driver.executeScript("arguments[0].scrollIntoView({block: 'center'});", row);
    await (await row.findElement(byTestId("large-file-delete"))).click();
    await answerConfirm(driver, true);
    await waitFor(
      `the row of ${spare.path}, no longer there, to leave the list`,
      async () => !(await rowOf(driver, spare.path)),
      15_000,
    );
    checkEqual(await movedPill(driver), pillBefore, "moved pill after deleting a vanished file");
    checkEqual(await noticeTexts(driver), [], "notices after deleting a vanished file");
    check(existsSync(aside), `${aside} was touched`);
  } finally {
    renameSync(aside, spare.path);
  }
}

export const largeFiles = {
  name: "large-files",
  title:
    "Show in Files reveals; Move to Trash → Cancel keeps; → OK bins the file, the row leaves, moved pill and drive figures follow",
  async run({ note }) {
    const driver = await app();
    await openScreen(driver, "large-files");
    await screenshot(driver, "05-large-files");
    const target = manifest.large.target;
    const name = target.split("/").at(-1);
    const listed = await cli("find_large_files", { dirPath: manifest.home, minSizeMb: 50 });
    const entry = listed.find((f) => f.path === target);
    check(entry, `cindral-cli does not list the fixture's ${target}`);
    // The threshold of 50 MiB is written in the units the sizes are shown in.
    const threshold = formatSize(50 * 1024 ** 2);
    const subtitle = (count) => `${count} files of ${threshold} or more · sizes on disk`;
    checkEqual(
      await textOf(driver, byTestId("page-subtitle"), "the subtitle"),
      subtitle(listed.length),
      "Large Files subtitle",
    );
    checkEqual(
      (await driver.findElements(byTestId("large-file-row"))).length,
      listed.length,
      "rows on Large Files",
    );

    // Show in Files: the file manager is asked to show this very file (name with a space and é).
    let row = await rowOf(driver, target);
    check(row, `no row for ${name}`);
    await driver.executeScript("arguments[0].scrollIntoView({block: 'center'});", row);
    const since = fileManagerCalls().length;
    const show = await row.findElement(byTestId("large-file-show"));
    checkEqual((await show.getText()).trim(), "Show in Files", "the show button's words");
    await show.click();
    const reveal = await waitForReveal(target, since);

    // Make the drive's free space change, so that the refresh after the deletion is visible.
    const drivesBefore = await cli("get_drives");
    const freeBefore = await sidebarFree(driver);
    const ballast = join(manifest.root, "ballast.bin");
    let ballastBytes = 0;
    if (drivesBefore[0].free > 20e9) {
      ballastBytes = 3 * 1024 ** 3;
      const made = await run("fallocate", ["-l", String(ballastBytes), ballast]);
      if (!made.ok) ballastBytes = 0;
    }
    const pillBefore = await movedPill(driver);
    const freedBefore = await freedPill(driver);

    try {
      // Move to Trash → Cancel: nothing changes.
      const move = await row.findElement(byTestId("large-file-delete"));
      checkEqual((await move.getText()).trim(), "Move to Trash", "the move button's words");
      await move.click();
      const question = await answerConfirm(driver, false);
      checkEqual(
        [question.title, question.detail, question.permanent, question.focused],
        [`Move “${name}” to the Trash?`, target, false, "confirm-ok"],
        "the delete question (a Linux desktop's words), naming the file",
      );
      await sleep(500);
      check(existsSync(target), `${target} is gone after Cancel`);
      check(await rowOf(driver, target), "the row left the list after Cancel");
      checkEqual(await movedPill(driver), pillBefore, "moved pill after Cancel");

      // Move to Trash → OK: to the fixture trash.
      row = await rowOf(driver, target);
      await (await row.findElement(byTestId("large-file-delete"))).click();
      await answerConfirm(driver, true);
      await waitFor(
        `the row of ${name} to leave the list`,
        async () => !(await rowOf(driver, target)),
        15_000,
      );
      check(!existsSync(target), `${target} is still in place after OK`);
      check(
        existsSync(join(manifest.trash, "files", name)),
        `${name} is not in the fixture trash's files/`,
      );
      const listing = await run("trash-list", []);
      check(
        listing.stdout.split("\n").some((l) => l.endsWith(` ${target}`)),
        `trash-list does not show ${target}:\n${listing.stdout}${listing.stderr}`,
      );
      check(existsSync(manifest.large.other), "another large file went too");

      // The moved pill adds the file's bytes on disk (checked exactly when it is the first
      // amount moved); a move to the trash frees nothing.
      const pill = await waitFor(
        "the moved pill to change",
        async () => {
          const now = await movedPill(driver);
          return now !== pillBefore ? now : null;
        },
        10_000,
      );
      if (pillBefore === null)
        checkEqual(pill, `↩ ${formatSize(entry.disk_size)} moved to Trash`, "moved pill");
      else
        check(
          movedBytes(pill) > movedBytes(pillBefore),
          `the moved pill went from "${pillBefore}" to "${pill}"`,
        );
      checkEqual(await freedPill(driver), freedBefore, "freed pill after a move to the trash");
      checkEqual(
        await textOf(driver, byTestId("page-subtitle"), "the subtitle"),
        subtitle(listed.length - 1),
        "subtitle after the deletion",
      );
      const badge = await driver.findElements(byTestId("nav-badge-large-files"));
      checkEqual(
        badge.length ? (await badge[0].getText()).trim() : "0",
        String(listed.length - 1),
        "sidebar Large Files counter",
      );
      await driver.executeScript(
        "document.querySelector('[data-testid=\"content\"]').scrollTop = 0;",
      );
      await screenshot(driver, "06-large-files-after-delete");
      checkEqual(await noticeTexts(driver), [], "notices after a delete that went");

      const spare = listed.find(
        (f) => ![target, manifest.large.other, manifest.large.old_download].includes(f.path),
      );
      check(spare, "the fixture lists no large file to try a failing delete on");
      const why = await failedDelete(driver, spare);
      await vanishedDelete(driver, spare);

      // Drive figures re-read: the sidebar and the Overview show the free space of now.
      const drivesNow = await cli("get_drives");
      const freeNow = drivesNow[0].free;
      const near = (text) => Math.abs(parseSize(text) - freeNow) <= 0.35e9;
      const shownFree = await waitFor(
        "the sidebar's free space to show the re-read drive",
        async () => {
          const t = await sidebarFree(driver);
          return t && near(t) ? t : null;
        },
        10_000,
      ).catch(async () => {
        throw new FlowFailure(
          `the sidebar shows ${await sidebarFree(driver)} free, cindral-cli ${formatSize(freeNow)} (before the deletion ${freeBefore})`,
        );
      });
      if (ballastBytes) {
        check(
          parseSize(freeBefore) - parseSize(shownFree) >= ballastBytes * 0.5,
          `the sidebar's free space did not follow the disk: ${freeBefore} before, ${shownFree} after ${formatSize(ballastBytes)} were taken`,
        );
      }
      await openScreen(driver, "overview");
      const overviewFree = (
        await textOf(driver, byTestId("overview-free"), "the Overview's free line")
      ).replace(/ free$/, "");
      check(
        near(overviewFree),
        `the Overview shows ${overviewFree} free, cindral-cli ${formatSize(freeNow)}`,
      );
      note(
        `revealed ${reveal.uris[0]}; binned ${formatSize(entry.size)}; free ${freeBefore} → ${shownFree}; a failing delete kept its row and said "${why}"; a vanished file's row left untold`,
      );
    } finally {
      rmSync(ballast, { force: true });
    }
  },
};
