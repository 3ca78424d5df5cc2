// The notices: what the user is told when an action did not do all it was asked, in the window.

import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { expect, test, vi } from "vitest";
import { App } from "../App";
import { createAppState } from "../appState";
import { fakeBackend, forPaths, scanAnswers } from "../test/fakeBackend";
import { Notices } from "./Notices";

test("a live status region, the first reasons, a count of the rest, and a dismiss button", () => {
  const dismiss = vi.fn();
  const details = ["/a: busy", "/b: busy", "/c: busy", "/d: busy", "/e: busy"];
  render(
    <Notices
      notices={[{ id: 7, tone: "partial", title: "Smart Clean did not clean everything", details }]}
      dismiss={dismiss}
    />,
  );
  const region = screen.getByRole("status");
  expect(region.getAttribute("aria-live")).toBe("polite");
  expect(within(region).getByText("Smart Clean did not clean everything")).toBeTruthy();
  expect(screen.getAllByTestId("notice-detail").map((d) => d.textContent)).toEqual(
    details.slice(0, 3),
  );
  expect(within(region).getByText("…and 2 more")).toBeTruthy();
  fireEvent.click(screen.getByRole("button", { name: "Dismiss" }));
  expect(dismiss).toHaveBeenCalledWith(7);
});

test("in the window: a Delete the backend refused keeps the row and shows why", async () => {
  const answers = scanAnswers();
  const target = answers.find_large_files[0]?.path ?? "";
  const why = `${target}: was not reported by a scan in this run`;
  const backend = fakeBackend({
    ...answers,
    delete_items: forPaths(0, 0, {
      [target]: ["refused", "was not reported by a scan in this run"],
    }),
  });
  const store = createAppState({
    call: backend.call,
    delay: () => Promise.resolve(),
    confirm: () => true,
    logError: vi.fn(),
  });
  render(<App store={store} />);
  await vi.waitFor(() => {
    expect(store.getState().isScanning).toBe(false);
  });
  act(() => {
    store.setView("large-files");
  });
  const rows = screen.getAllByTestId("large-file-row");
  fireEvent.click(within(rows[0] as HTMLElement).getByTestId("large-file-delete"));
  const region = screen.getByRole("status");
  await vi.waitFor(() => {
    expect(within(region).getByText(why)).toBeTruthy();
  });
  expect(screen.getAllByTestId("large-file-row")).toHaveLength(2);
  expect(screen.queryByTestId("freed-pill")).toBeNull();
  fireEvent.click(within(region).getByRole("button", { name: "Dismiss" }));
  expect(within(region).queryByText(why)).toBeNull();
});
