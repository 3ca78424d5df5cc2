// Categories: one card per category as the backend measured it; a click on a folder line asks the
// file manager to show exactly that folder.

import { counted, formatSize } from "../lib/expected.mjs";
import {
  app,
  byTestId,
  check,
  checkEqual,
  cli,
  fileManagerCalls,
  manifest,
  openScreen,
  screenshot,
  textOf,
  uriToPath,
  waitFor,
} from "../lib/harness.mjs";

export const categories = {
  name: "categories",
  title: "category cards match cindral-cli; a click on a folder reaches the file manager",
  async run({ note }) {
    const driver = await app();
    await openScreen(driver, "categories");
    await screenshot(driver, "04-categories");
    const drives = await cli("get_drives");
    const expected = await cli("scan_categories", { driveLetter: drives[0].letter });
    checkEqual(
      await textOf(driver, byTestId("page-subtitle"), "the subtitle"),
      `Detailed scan of ${drives[0].letter} drive`,
      "Categories subtitle",
    );

    const cards =
      await driver.executeScript(`return [...document.querySelectorAll('[data-testid="category-card"]')].map((c) => ({
        texts: [...c.querySelectorAll("*")].filter((e) => e.children.length === 0).map((e) => e.textContent.trim()).filter(Boolean),
        paths: [...c.querySelectorAll('[data-testid="category-path"]')].map((e) => e.textContent.trim()),
      }));`);
    checkEqual(cards.length, expected.length, "number of category cards");
    const locale = (n) => driver.executeScript("return Number(arguments[0]).toLocaleString();", n);
    for (const [i, category] of expected.entries()) {
      const card = cards[i];
      check(
        card.texts.includes(category.name),
        `card ${i + 1} is not "${category.name}": ${JSON.stringify(card.texts)}`,
      );
      checkEqual(card.paths, category.paths, `folders of "${category.name}"`);
      if (!["System Files", "Applications"].includes(category.name)) {
        // The screen shows sizes on disk unless the settings ask for apparent sizes.
        const shown = formatSize(category.disk_size ?? category.size);
        check(
          card.texts.includes(shown),
          `"${category.name}" should show ${shown}: ${JSON.stringify(card.texts)}`,
        );
        const items = counted(category.items, await locale(category.items), "item");
        check(
          card.texts.includes(items),
          `"${category.name}" should show "${items}": ${JSON.stringify(card.texts)}`,
        );
      }
    }

    // The Documents folder of the fixture home: a click reveals exactly it.
    const documents = `${manifest.home}/Documents`;
    const lines = await driver.findElements(byTestId("category-path"));
    let line = null;
    for (const candidate of lines) {
      if ((await candidate.getText()).trim() === documents) line = candidate;
    }
    check(line, `no folder line reads ${documents}`);
    const before = fileManagerCalls().length;
    await driver.executeScript("arguments[0].scrollIntoView({block: 'center'});", line);
    await line.click();
    const call = await waitFor(`the file manager to be asked to show ${documents}`, () =>
      fileManagerCalls()
        .slice(before)
        .find((c) => c.uris.some((u) => uriToPath(u) === documents)),
    );
    checkEqual(call.uris.length, 1, "items the file manager was asked to show");
    note(`${expected.length} cards; file manager got ${call.method} ${call.uris[0]}`);
  },
};
