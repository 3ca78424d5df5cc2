// The page's tooltip: shown after a rest or at once for the keyboard, and gone whenever the
// pointer presses, leaves, the page scrolls, Escape is pressed or its element goes away.

import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { Tooltip, TOOLTIP_DELAY_MS } from "./Tooltip";

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

function renderTip() {
  const view = render(
    <Tooltip content="/home/ann/Projects">
      <button type="button" aria-describedby="why">
        Projects
      </button>
    </Tooltip>,
  );
  return { button: screen.getByRole("button"), ...view };
}

const tip = () => screen.queryByRole("tooltip");
const rest = () => {
  act(() => {
    vi.advanceTimersByTime(TOOLTIP_DELAY_MS);
  });
};

test("a resting pointer shows it after the wait, described by it beside the element's own", () => {
  const { button } = renderTip();
  fireEvent.mouseEnter(button, { clientX: 40, clientY: 20 });
  expect(tip()).toBeNull();
  rest();
  expect(tip()?.textContent).toBe("/home/ann/Projects");
  expect(button.getAttribute("aria-describedby")).toBe(`why ${tip()?.id ?? ""}`);
});

describe("it closes", () => {
  test.each<[string, (button: HTMLElement) => void]>([
    ["when the pointer leaves", (b) => fireEvent.mouseLeave(b)],
    ["when the element is pressed", (b) => fireEvent.mouseDown(b)],
    ["on Escape", () => fireEvent.keyDown(window, { key: "Escape" })],
    ["when anything scrolls", () => fireEvent.scroll(document.body)],
  ])("%s", (_case, close) => {
    const { button } = renderTip();
    fireEvent.mouseEnter(button);
    rest();
    expect(tip()).not.toBeNull();
    act(() => {
      close(button);
    });
    expect(tip()).toBeNull();
    expect(button.getAttribute("aria-describedby")).toBe("why");
  });

  test("when its element goes, as when the view changes under a still pointer", () => {
    const { button, rerender } = renderTip();
    fireEvent.mouseEnter(button);
    rest();
    expect(tip()).not.toBeNull();
    rerender(<span />);
    expect(tip()).toBeNull();
  });

  test("and a wait cut short by a press shows nothing later", () => {
    const { button } = renderTip();
    fireEvent.mouseEnter(button);
    fireEvent.mouseDown(button);
    fireEvent.focus(button);
    rest();
    expect(tip()).toBeNull();
  });
});

test("keyboard focus shows it at once; leaving the focus closes it", () => {
  const { button } = renderTip();
  fireEvent.focus(button);
  expect(tip()).not.toBeNull();
  fireEvent.blur(button);
  expect(tip()).toBeNull();
});
