// Smart Clean screen: selection versus opening, previews, the Clean button.

import { fireEvent, render, screen, within } from "@testing-library/react";
import { describe, expect, test, vi } from "vitest";
import { file } from "../test/fakeBackend";
import { recommendationsProps } from "../test/screens";
import { word } from "../words";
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
    ["only a stale id", ["recycle"], null],
    ["temp and a stale id", ["temp", "recycle"], "Clean 2.0 GB →"],
    ["temp and advice", ["temp", "large"], "Clean 2.0 GB →"],
  ] as const)("with %s", (_case, ids, label) => {
    const props = renderScreen({ selected: new Set(ids) });
    const button = screen.queryByTestId("clean-selected");
    expect(button?.textContent ?? null).toBe(label);
    if (button) {
      fireEvent.click(button);
      expect(props.executeClean).toHaveBeenCalledOnce();
    }
    expect(screen.queryByTestId("advice-only")).toBeNull();
  });

  test("advice alone is not offered as a clean: it says why and each row has Review", () => {
    const props = renderScreen({
      selected: new Set(["large", "dups"]),
      duplicates: [{ size: 5, count: 2, wasted_space: 5, files: [] }],
      review: vi.fn(),
    });
    expect(screen.queryByTestId("clean-selected")).toBeNull();
    expect(screen.getByTestId("advice-only").textContent).toBe(
      "Potential Duplicates and Large Files (52.4 MB+) are advice: Smart Clean removes none of their files. Use Review to go through them.",
    );
    expect(screen.queryByTestId("rec-review-temp")).toBeNull();
    fireEvent.click(screen.getByTestId("rec-review-large"));
    fireEvent.click(screen.getByTestId("rec-review-dups"));
    expect(props.review).toHaveBeenNthCalledWith(1, "large");
    expect(props.review).toHaveBeenNthCalledWith(2, "dups");
    // Review opens a screen; it neither selects nor unfolds the row.
    expect(props.toggleExpand).not.toHaveBeenCalled();
  });
});

describe("amounts", () => {
  const iso = {
    ...file("debian.iso", 4_000_000_000, "/home/ann/Downloads/"),
    disk_size: 4_001_000_000,
    file_id: "2049:77",
  };
  const image = {
    ...file("disk.img", 8_000_000_000),
    disk_size: 1_000_000_000,
    sparse: true,
    file_id: "2049:78",
  };
  // The ISO is both an old download and a large file; the image is sparse.
  const findings = { oldDownloads: [iso], largeFiles: [image, iso], tempInfo: null };

  test.each([
    ["disk", "5.0 GB", "4.0 GB", "Clean 4.0 GB →"],
    ["apparent", "5.0 GB", "4.0 GB", "Clean 4.0 GB →"],
  ] as const)(
    "in %s sizes a file counts once and a sparse one by its blocks",
    (mode, large, review, clean) => {
      renderScreen({ ...findings, sizeMode: mode, selected: new Set(["downloads", "large"]) });
      expect(screen.getByTestId("risk-card-caution").textContent).toContain(large);
      expect(screen.getByTestId("risk-card-review").textContent).toContain(review);
      expect(screen.getByTestId("clean-selected").textContent).toBe(clean);
    },
  );

  test("the last run shows what it freed and what it moved, each on its own", () => {
    renderScreen({
      lastRun: { id: 1, freed: 850_000, moved: 4_100_000_000, items: 3, problems: 0 },
    });
    expect(screen.getByTestId("last-run-freed").textContent).toBe("850.0 KB freed");
    expect(screen.getByTestId("last-run-moved").textContent).toBe(
      `4.1 GB moved to ${word("theTrash")}`,
    );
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
