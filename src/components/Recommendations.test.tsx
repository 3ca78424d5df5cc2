// Smart Clean screen: selection versus opening, previews, the Clean button.

import { fireEvent, render, screen, within } from "@testing-library/react";
import { describe, expect, test } from "vitest";
import { file } from "../test/fakeBackend";
import { recommendationsProps } from "../test/screens";
import { Recommendations, type RecommendationsProps } from "./Recommendations";

function renderScreen(overrides: Partial<RecommendationsProps> = {}) {
  const props = recommendationsProps({
    tempInfo: { total_size: 2e9, total_files: 12_345 },
    largeFiles: Array.from({ length: 25 }, (_, i) => file(`big${i}.mkv`, 1e8)),
    ...overrides,
  });
  render(<Recommendations {...props} />);
  return props;
}

test("the check box selects without opening; the header opens without selecting", () => {
  const props = renderScreen();
  fireEvent.click(screen.getByTestId("rec-check-temp"));
  expect(props.toggleSelect).toHaveBeenCalledWith("temp");
  expect(props.toggleExpand).not.toHaveBeenCalled();
  fireEvent.click(screen.getByText("Temp Files & System Cache"));
  expect(props.toggleExpand).toHaveBeenCalledWith("temp");
  expect(props.toggleSelect).toHaveBeenCalledOnce();
});

test("opening 25 large files previews 8 and tells of 12 more", () => {
  const props = renderScreen({ expanded: "large" });
  const preview = screen.getByTestId("rec-preview-large");
  const rows = within(preview).getAllByTestId("preview-row");
  expect(rows).toHaveLength(8);
  expect(preview.textContent).toContain("...and 12 more");
  fireEvent.click(within(rows[2] as HTMLElement).getByText("📂"));
  expect(props.openFile).toHaveBeenCalledWith("/home/ann/big2.mkv");
});

test("an open recommendation without files shows no preview", () => {
  renderScreen({ expanded: "temp" });
  expect(screen.queryByTestId("rec-preview-temp")).toBeNull();
});

describe("the Clean button", () => {
  test.each([
    ["nothing selected", [], null],
    ["a stale id", ["recycle"], "Clean 0 B →"],
    ["temp and a stale id", ["temp", "recycle"], "Clean 2.0 GB →"],
  ] as const)("with %s", (_case, ids, label) => {
    const props = renderScreen({ selected: new Set(ids) });
    const button = screen.queryByTestId("clean-selected");
    expect(button?.textContent ?? null).toBe(label);
    if (button) {
      fireEvent.click(button);
      expect(props.executeClean).toHaveBeenCalledOnce();
    }
  });
});

test("with no recommendations the cards read 0 B and 0 items", () => {
  renderScreen({ tempInfo: null, largeFiles: [] });
  for (const risk of ["safe", "review", "caution"]) {
    expect(screen.getByTestId(`risk-card-${risk}`).textContent).toMatch(/0 B0 items$/);
  }
  expect(screen.queryByTestId(/^rec-/)).toBeNull();
});

test("file counts are grouped by thousands and risks carry their badges", () => {
  renderScreen();
  const temp = screen.getByTestId("rec-temp").textContent;
  expect(temp).toContain(`${(12_345).toLocaleString()} files`);
  expect(temp).toContain("Safe to Delete");
  expect(screen.getByTestId("rec-large").textContent).toContain("Use Caution");
  expect(screen.getByTestId("risk-card-safe").textContent).toMatch(/1 item$/);
});
