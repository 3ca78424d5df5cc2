// The page's own question before a removal: what it names, how it is answered by mouse and
// keyboard, where the focus goes, and that questions asked together wait their turn.

import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { describe, expect, test, vi } from "vitest";
import { createConfirmHost, type ConfirmRequest, type RemovalStep } from "../confirmation";
import { word } from "../words";
import { ConfirmDialog } from "./ConfirmDialog";

const step = (way: RemovalStep["way"], names: string[], more = 0): RemovalStep => ({
  label: way === "trash" ? "Old Downloads" : "Trash",
  way,
  count: names.length + more,
  bytes: 4_100_000_000,
  names,
  more,
});

const trashOnly: ConfirmRequest = {
  title: "Move “debian.iso” to the Trash?",
  steps: [step("trash", ["debian.iso"])],
  confirmLabel: "Move to Trash",
};
const mixed: ConfirmRequest = {
  title: "Clean 2 steps?",
  steps: [step("trash", ["a", "b", "c", "d", "e", "f", "g"]), step("permanent", ["old.txt"], 40)],
  confirmLabel: "Clean",
};

/** The dialog on a page with a button that had the focus before it opened. */
function setup() {
  const host = createConfirmHost();
  const onWindowKey = vi.fn();
  window.addEventListener("keydown", onWindowKey);
  render(
    <>
      <button type="button">before</button>
      <ConfirmDialog host={host} />
    </>,
  );
  screen.getByText("before").focus();
  const ask = (request: ConfirmRequest) => {
    let answer!: Promise<boolean>;
    act(() => {
      answer = Promise.resolve(host.ask(request));
    });
    return answer;
  };
  const cleanup = () => {
    window.removeEventListener("keydown", onWindowKey);
  };
  return { host, ask, onWindowKey, cleanup };
}

const dialog = () => screen.getByRole("alertdialog");

test("names each step: its amount, how it removes, the first names and how many more", () => {
  const t = setup();
  void t.ask(mixed);
  expect(dialog().getAttribute("aria-modal")).toBe("true");
  expect(screen.getByRole("alertdialog", { name: "Clean 2 steps?" })).toBeTruthy();
  const [moved, removed] = screen.getAllByTestId("confirm-step") as [HTMLElement, HTMLElement];
  expect(within(moved).getByTestId("confirm-step-amount").textContent).toBe("7 items, 4.1 GB");
  expect(within(moved).getByTestId("confirm-step-way").textContent).toBe(
    `Moves to ${word("theTrash")}: can be put back`,
  );
  expect(
    within(moved)
      .getAllByTestId("confirm-name")
      .map((n) => n.textContent),
  ).toEqual(["a", "b", "c", "d", "e"]);
  expect(within(moved).getByTestId("confirm-more").textContent).toBe("and 2 more");
  expect(within(removed).getByTestId("confirm-step-way").textContent).toBe(
    "Deletes permanently: cannot be undone",
  );
  expect(within(removed).getByTestId("confirm-more").textContent).toBe("and 40 more");
  t.cleanup();
});

describe("answers", () => {
  test.each([
    ["OK", "confirm-ok", true],
    ["Cancel", "confirm-cancel", false],
  ])("%s answers %s, closes and gives the focus back", async (_case, button, expected) => {
    const t = setup();
    const answer = t.ask(trashOnly);
    act(() => {
      fireEvent.click(screen.getByTestId(button));
    });
    expect(await answer).toBe(expected);
    expect(screen.queryByRole("alertdialog")).toBeNull();
    expect(document.activeElement?.textContent).toBe("before");
    t.cleanup();
  });

  test("Escape cancels, and no key pressed in the dialog reaches the window's shortcuts", async () => {
    const t = setup();
    const answer = t.ask(trashOnly);
    act(() => {
      fireEvent.keyDown(dialog(), { key: "F5" });
      fireEvent.keyDown(dialog(), { key: "Escape" });
    });
    expect(await answer).toBe(false);
    expect(t.onWindowKey).not.toHaveBeenCalled();
    t.cleanup();
  });

  test.each([
    ["a move to the trash starts on its button", trashOnly, "confirm-ok"],
    ["a removal for good starts on Cancel", mixed, "confirm-cancel"],
  ])("%s", (_case, request, focused) => {
    const t = setup();
    void t.ask(request);
    expect(document.activeElement).toBe(screen.getByTestId(focused));
    // An Enter is the focused button's, never a confirmation of its own.
    act(() => {
      fireEvent.keyDown(dialog(), { key: "Enter" });
    });
    expect(screen.getByRole("alertdialog")).toBeTruthy();
    t.cleanup();
  });

  test("Tab and Shift+Tab stay inside the dialog", () => {
    const t = setup();
    void t.ask(mixed);
    const cancel = screen.getByTestId("confirm-cancel");
    const ok = screen.getByTestId("confirm-ok");
    ok.focus();
    fireEvent.keyDown(ok, { key: "Tab" });
    expect(document.activeElement).toBe(cancel);
    fireEvent.keyDown(cancel, { key: "Tab", shiftKey: true });
    expect(document.activeElement).toBe(ok);
    t.cleanup();
  });
});

test("a question asked while another is shown waits its turn", async () => {
  const t = setup();
  const first = t.ask(trashOnly);
  const second = t.ask(mixed);
  expect(screen.getByTestId("confirm-title").textContent).toBe(trashOnly.title);
  act(() => {
    fireEvent.click(screen.getByTestId("confirm-ok"));
  });
  expect(await first).toBe(true);
  expect(screen.getByTestId("confirm-title").textContent).toBe(mixed.title);
  act(() => {
    fireEvent.click(screen.getByTestId("confirm-cancel"));
  });
  expect(await second).toBe(false);
  expect(screen.queryByRole("alertdialog")).toBeNull();
  t.cleanup();
});
