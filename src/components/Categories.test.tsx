// Categories screen: bars, shares and folder lines, sizes in the mode the settings ask for, and
// a category whose walk ran out of time.

import { fireEvent, render, screen } from "@testing-library/react";
import { expect, test, vi } from "vitest";
import type { CategoryInfo } from "../records";
import { drive } from "../test/fakeBackend";
import { Categories } from "./Categories";

const category = (name: string, size: number, paths: string[] = []): CategoryInfo => ({
  name,
  icon: "📄",
  size,
  items: 1_234,
  paths,
});

test("shows nothing without a selected drive", () => {
  const { container } = render(
    <Categories categories={[category("A", 1)]} drive={null} openFile={vi.fn()} />,
  );
  expect(container.innerHTML).toBe("");
});

test("bars against the largest category, shares against the drive's used space", () => {
  render(
    <Categories
      categories={[category("Half", 50), category("Full", 100), category("None", 0)]}
      drive={drive("C:", 400, 1000)}
      openFile={vi.fn()}
    />,
  );
  expect(screen.getAllByTestId("category-bar").map((b) => b.style.width)).toEqual([
    "50%",
    "100%",
    "0%",
  ]);
  expect(screen.getAllByTestId("category-share").map((s) => s.textContent)).toEqual([
    "12.5%",
    "25.0%",
    "0.0%",
  ]);
  expect(screen.getByTestId("page-subtitle").textContent).toBe("Detailed scan of C: drive");
});

test("a drive with nothing used shows every share as 0%", () => {
  render(
    <Categories categories={[category("A", 5)]} drive={drive("C:", 0, 10)} openFile={vi.fn()} />,
  );
  expect(screen.getByTestId("category-share").textContent).toBe("0%");
});

test("a folder line opens exactly that folder; no folders, no lines", () => {
  const openFile = vi.fn();
  render(
    <Categories
      categories={[category("A", 5, ["/home/ann/Pictures", "/home/ann/Videos"]), category("B", 1)]}
      drive={drive("/")}
      openFile={openFile}
    />,
  );
  const lines = screen.getAllByTestId("category-path");
  expect(lines).toHaveLength(2);
  fireEvent.click(lines[1] as HTMLElement);
  expect(openFile).toHaveBeenCalledWith("/home/ann/Videos");
});

test("Explore beside a folder opens that folder there; a lossy folder offers none", () => {
  const exploreFolder = vi.fn();
  const openFile = vi.fn();
  render(
    <Categories
      categories={[category("Videos", 10, ["/home/ann/Videos", "/home/ann/V\uFFFDd"])]}
      drive={drive("/", 400, 1000)}
      openFile={openFile}
      exploreFolder={exploreFolder}
    />,
  );
  const links = screen.getAllByTestId("category-explore");
  expect(links).toHaveLength(1);
  fireEvent.click(links[0] as HTMLElement);
  expect(exploreFolder).toHaveBeenCalledWith("/home/ann/Videos");
  expect(openFile).not.toHaveBeenCalled();
});

test.each([
  [undefined, ["1.0 GB", "20.0 MB"], ["25.0%", "0.5%"], ["100%", "2%"]],
  ["apparent", ["500.0 MB", "2.0 GB"], ["12.5%", "50.0%"], ["25%", "100%"]],
] as const)("in %s mode sizes, bars and shares use that size", (mode, sizes, shares, bars) => {
  render(
    <Categories
      categories={[
        // Many small files: more on disk than their length. A sparse image: far less.
        { ...category("Cache", 5e8), disk_size: 1e9 },
        { ...category("Images", 2e9), disk_size: 2e7 },
      ]}
      drive={drive("/", 4e9, 1e10)}
      openFile={vi.fn()}
      sizeMode={mode}
    />,
  );
  expect(screen.getAllByTestId("category-size").map((s) => s.textContent)).toEqual(sizes);
  expect(screen.getAllByTestId("category-share").map((s) => s.textContent)).toEqual(shares);
  expect(screen.getAllByTestId("category-bar").map((b) => b.style.width)).toEqual(bars);
});

test("a category measured only in part says so; a whole one does not", () => {
  render(
    <Categories
      categories={[
        { ...category("Cache & Temp", 5), complete: false },
        { ...category("Documents", 5), complete: true },
      ]}
      drive={drive("/")}
      openFile={vi.fn()}
    />,
  );
  const cards = screen.getAllByTestId("category-card");
  expect(cards.map((c) => c.querySelector('[data-testid="category-partial"]') !== null)).toEqual([
    true,
    false,
  ]);
});
