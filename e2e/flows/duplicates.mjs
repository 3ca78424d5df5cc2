// Duplicates: opened from the Smart Clean "Potential Duplicates" row, which starts the
// verification of the home by content; the planted groups are listed (the same-size pair that
// differs in the middle is not); "All but the newest" picks every copy but each group's newest;
// Move selected to Trash (confirm accepted) sends exactly those copies to the fixture trash, as
// `trash-list` reads it, and every group keeps its newest copy on disk.

import { existsSync } from "node:fs";
import {
  answerConfirm,
  app,
  byTestId,
  check,
  checkEqual,
  FlowFailure,
  manifest,
  openScreen,
  run,
  screenshot,
  sleep,
  waitFor,
} from "../lib/harness.mjs";

const fixture = manifest.duplicates;

/** What the screen shows: the job's state and every listed group with its copies. */
function screenState(driver) {
  return driver.executeScript(`
    const q = (s) => document.querySelector(s);
    return {
      running: !!q('[data-testid="duplicates-progress"]'),
      error: q('[data-testid="duplicates-error"]')?.textContent ?? null,
      incomplete: !!q('[data-testid="duplicates-incomplete"]'),
      unverified: !!q('[data-testid="duplicates-unverified"]'),
      summary: q('[data-testid="duplicates-summary"]')?.textContent ?? null,
      empty: !!q('[data-testid="empty-state"]'),
      selected: q('[data-testid="duplicates-selected"]')?.textContent ?? null,
      groups: [...document.querySelectorAll('[data-testid="duplicates-group"]')].map((g) =>
        [...g.querySelectorAll('[data-testid="duplicates-copy"]')].map((c) => ({
          path: c.dataset.path,
          modified: c.dataset.modified,
          selected: c.dataset.selected === "true",
          label: c.querySelector('input[type="checkbox"]')?.getAttribute("aria-label") ?? null,
        }))),
      more: !!q('[data-testid="duplicates-more"]') || !!q('[data-testid="duplicates-all-copies"]'),
    };`);
}

/** The trash's entries as `trash-list` prints them: one original path per line. */
async function trashed() {
  const listing = await run("trash-list", []);
  if (!listing.ok) throw new FlowFailure(`trash-list failed: ${listing.stderr.trim()}`);
  return listing.stdout
    .split("\n")
    .filter(Boolean)
    .map((line) => line.replace(/^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2} /, ""))
    .sort();
}

/** The copy "All but the newest" keeps: latest time, ties to the first path. */
function newestOf(copies) {
  const time = (c) =>
    Date.parse(/Z$|[+-]\d\d:?\d\d$/.test(c.modified) ? c.modified : `${c.modified}Z`);
  return [...copies].sort((a, b) => time(b) - time(a) || (a.path < b.path ? -1 : 1))[0];
}

const sortedPaths = (list) => list.map((c) => c.path).sort();

export const duplicates = {
  name: "duplicates",
  title:
    "Smart Clean's duplicates row → verify the home by content → all but the newest → Trash: trash-list holds exactly those copies, every group keeps its newest",
  timeoutMs: 150_000,
  async run({ note }) {
    check(fixture, "the fixture has no planted duplicates (fixture/build.py)");
    const driver = await app();
    await openScreen(driver, "recommendations");
    const verify = await waitFor("the Verify button on the Potential Duplicates row", async () => {
      const found = await driver.findElements(byTestId("rec-verify-dups"));
      return found[0];
    });
    await verify.click();
    await waitFor(
      "the Duplicates screen",
      async () => (await driver.findElements(byTestId("screen-duplicates"))).length > 0,
    );
    const nav = await driver.findElement(byTestId("nav-duplicates"));
    checkEqual(await nav.getAttribute("data-active"), "true", "the sidebar's Duplicates entry");

    let sawProgress = false;
    const started = Date.now();
    const state = await waitFor(
      "the verification to end and the groups to be listed",
      async () => {
        const s = await screenState(driver);
        if (s.error) throw new FlowFailure(`the Duplicates screen says: ${s.error}`);
        sawProgress ||= s.running;
        return !s.running && (s.groups.length > 0 || s.empty) && s.summary !== null ? s : null;
      },
      120_000,
      200,
    );
    const seconds = (Date.now() - started) / 1000;
    check(!state.incomplete, "a finished verification is marked incomplete");
    check(!state.more, "some groups or copies are not shown; the flow expects them all on screen");
    await sleep(1000);
    await screenshot(driver, "18-duplicates-verified");

    // The planted groups are listed exactly; the pair of one size but other content is not.
    for (const planted of fixture.groups) {
      const listed = state.groups.find((g) => g.some((c) => c.path === planted.files[0]));
      check(listed, `the planted group of ${planted.files[0]} is not listed`);
      checkEqual(sortedPaths(listed), [...planted.files].sort(), "a planted group's copies");
      for (const copy of listed)
        checkEqual(copy.label, `Select ${copy.path}`, "a copy's checkbox name");
    }
    const all = state.groups.flat();
    for (const path of fixture.distinct)
      check(!all.some((c) => c.path === path), `${path} is listed although its content differs`);
    check(
      all.every((c) => !c.selected),
      "copies are selected before any choice was made",
    );

    await (await driver.findElement(byTestId("duplicates-keep-newest"))).click();
    const picked = await waitFor("the copies to be selected", async () => {
      const s = await screenState(driver);
      return s.groups.flat().some((c) => c.selected) ? s : null;
    });
    const expectedKept = picked.groups.map((g) => newestOf(g).path).sort();
    const chosen = picked.groups.flat().filter((c) => c.selected);
    for (const group of picked.groups) {
      const kept = group.filter((c) => !c.selected);
      checkEqual(
        kept.map((c) => c.path),
        [newestOf(group).path],
        "the copy kept in a group",
      );
    }
    for (const planted of fixture.groups) {
      check(
        expectedKept.includes(planted.newest),
        `the newest copy ${planted.newest} of a planted group is not the one kept`,
      );
    }
    await sleep(1500); // the window's picture follows a large change of the page late
    await screenshot(driver, "19-duplicates-selected");

    const before = await trashed();
    await (await driver.findElement(byTestId("duplicates-trash"))).click();
    const question = await answerConfirm(driver, true);
    checkEqual(
      question.title,
      `Move ${chosen.length} duplicate ${chosen.length === 1 ? "copy" : "copies"} to the Trash?`,
      "the question",
    );
    const step = question.steps[0];
    check(
      !question.permanent &&
        step?.way === "trash" &&
        step.amount.startsWith(`${chosen.length} item`) &&
        step.names.length === Math.min(5, chosen.length) &&
        step.names.every((n) => chosen.some((c) => c.path === n)),
      `the question should name the chosen copies, to the trash: ${JSON.stringify(question)}`,
    );
    const after = await waitFor(
      "the groups to be read again after the move",
      async () => {
        const s = await screenState(driver);
        return s.groups.flat().every((c) => !chosen.some((x) => x.path === c.path)) ? s : null;
      },
      30_000,
    );

    // On disk: every chosen copy went, every kept one stayed.
    const stayed = chosen.filter((c) => existsSync(c.path)).map((c) => c.path);
    check(stayed.length === 0, `selected copies are still in place: ${stayed.join(", ")}`);
    const lost = expectedKept.filter((p) => !existsSync(p));
    check(lost.length === 0, `copies that were kept are gone: ${lost.join(", ")}`);
    for (const path of fixture.distinct)
      check(existsSync(path), `${path} went although unselected`);

    // In the trash: exactly the chosen copies were added to what was there before.
    const now = await trashed();
    const added = now.filter((p) => !before.includes(p));
    checkEqual(added, sortedPaths(chosen), "the entries trash-list shows added by the move");
    check(
      before.every((p) => now.includes(p)),
      "entries that were in the trash before are gone",
    );
    const left = after.groups.flat().filter((c) => !expectedKept.includes(c.path));
    check(
      left.length === 0,
      `copies listed after the move that were not kept: ${sortedPaths(left)}`,
    );
    await sleep(800);
    await screenshot(driver, "20-duplicates-after-trash");
    note(
      `verified in ${seconds.toFixed(1)}s${sawProgress ? " with progress shown" : ""}: ${picked.groups.length} groups (${fixture.groups.length} planted); ${chosen.length} copies trashed, ${expectedKept.length} newest kept`,
    );
  },
};
