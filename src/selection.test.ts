// The screen shown and the recommendations picked on it.

import { describe, expect, test } from "vitest";
import { file } from "./test/fakeBackend";
import { storeWith } from "./test/store";

describe("selection", () => {
  test("toggleSelect adds and removes, keeping the order of adding", async () => {
    const { store } = await storeWith({});
    store.toggleSelect("large");
    store.toggleSelect("temp");
    store.toggleSelect("dups");
    store.toggleSelect("large");
    expect([...store.getState().selected]).toEqual(["temp", "dups"]);
  });

  test("selectSafe adds the safe ones and keeps what was selected", async () => {
    const { store } = await storeWith({
      tempInfo: { total_size: 5, total_files: 1 },
      recycleBin: { size: 9, count: 1 },
      largeFiles: [file("a.iso", 10)],
    });
    store.toggleSelect("large");
    store.selectSafe();
    expect([...store.getState().selected]).toEqual(["large", "recycle", "temp"]);
  });

  test("selectSafe with nothing safe leaves the selection as it was", async () => {
    const { store } = await storeWith({ largeFiles: [file("a.iso", 10)] });
    store.toggleSelect("dups");
    const before = store.getState().selected;
    store.selectSafe();
    expect(store.getState().selected).toBe(before);
  });
});

describe("view and selection", () => {
  test("changing the view closes the opened recommendation", async () => {
    const { store } = await storeWith({});
    store.toggleExpand("temp");
    expect(store.getState().expanded).toBe("temp");
    store.setView("recommendations");
    expect(store.getState().expanded).toBeNull();
  });

  test("toggleExpand opens one id at a time and closes it on a second call", async () => {
    const { store } = await storeWith({});
    store.toggleExpand("temp");
    store.toggleExpand("large");
    expect(store.getState().expanded).toBe("large");
    store.toggleExpand("large");
    expect(store.getState().expanded).toBeNull();
  });
});
