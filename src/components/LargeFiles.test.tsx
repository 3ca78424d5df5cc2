// Large Files screen: rows, second lines, sizes in the mode the settings ask for, the sparse tag
// and the two buttons.

import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { describe, expect, test, vi } from "vitest";
import type { FileInfo, SizeMode } from "../records";
import { file } from "../test/fakeBackend";
import { word } from "../words";
import { LargeFiles } from "./LargeFiles";
import { TOOLTIP_DELAY_MS } from "./ui/Tooltip";

const GiB = 1024 ** 3;
/** A sparse disk image: 8 GiB long, 2 MB on disk; and two ordinary files. */
const image: FileInfo = {
  ...file("disk.img", 8 * GiB),
  disk_size: 2e6,
  sparse: true,
};
const movie: FileInfo = { ...file("movie.mkv", 3e9), disk_size: 3.0001e9, sparse: false };
const dump: FileInfo = { ...file("core.dump", 1e9), disk_size: 1e9, sparse: false };

function renderFiles(files: FileInfo[], sizeMode?: SizeMode) {
  const openFile = vi.fn();
  const deleteOne = vi.fn();
  render(
    <LargeFiles files={files} openFile={openFile} deleteOne={deleteOne} sizeMode={sizeMode} />,
  );
  return { openFile, deleteOne };
}

const rows = () => screen.getAllByTestId("large-file-row");
const shownRows = () =>
  rows().map((r) => [r.dataset.path?.split("/").pop(), r.getAttribute("aria-label")]);

test("an empty list gives the threshold in the units sizes are shown in, and the empty state", () => {
  render(<LargeFiles files={[]} openFile={vi.fn()} deleteOne={vi.fn()} />);
  // The scan's 50 is 50 MiB: a file shown as 51.0 MB is under it.
  expect(screen.getByTestId("page-subtitle").textContent).toBe(
    "0 files of 52.4 MB or more · sizes on disk",
  );
  expect(screen.getByTestId("empty-state").textContent).toBe("✨No large files found");
});

describe("sizes", () => {
  test.each<[SizeMode | undefined, string[][], string]>([
    [
      undefined,
      [
        ["movie.mkv", "movie.mkv, 3.0 GB"],
        ["core.dump", "core.dump, 1.0 GB"],
        ["disk.img", "disk.img, 2.0 MB"],
      ],
      "sizes on disk",
    ],
    [
      "apparent",
      [
        ["disk.img", "disk.img, 8.6 GB"],
        ["movie.mkv", "movie.mkv, 3.0 GB"],
        ["core.dump", "core.dump, 1.0 GB"],
      ],
      "apparent sizes",
    ],
  ])("in %s mode the rows show and rank by that size", (mode, want, said) => {
    renderFiles([image, dump, movie], mode);
    expect(shownRows()).toEqual(want);
    expect(screen.getByTestId("page-subtitle").textContent).toMatch(new RegExp(`· ${said}$`));
  });

  test("a sparse file is tagged, with both sizes in its tooltip; others are not", () => {
    vi.useFakeTimers();
    try {
      renderFiles([image, movie]);
      const [big, small] = rows();
      expect(within(big as HTMLElement).queryByTestId("sparse-badge")).toBeNull();
      const badge = within(small as HTMLElement).getByTestId("sparse-badge");
      fireEvent.mouseEnter(badge);
      act(() => {
        vi.advanceTimersByTime(TOOLTIP_DELAY_MS);
      });
      expect(screen.getByRole("tooltip").textContent).toBe(
        "Sparse file: 8.6 GB apparent, 2.0 MB on disk",
      );
    } finally {
      vi.useRealTimers();
    }
  });
});

test("the second line is the file's folder, ending with one separator", () => {
  // The file is named like a folder above it; the folder line must not lose that folder's name.
  const debug = { ...file("debug", 1e8, "/home/ann/Projects/debug/target/"), modified: "" };
  const nested = { ...file("clip.mp4", 2e8, "/home/ann/clip.mp4/"), modified: "" };
  renderFiles([nested, debug]);
  const [first, second] = rows();
  expect(first?.textContent).toContain("/home/ann/clip.mp4/ · ");
  expect(second?.textContent).toContain("/home/ann/Projects/debug/target/ · ");
  expect(rows().some((r) => r.textContent.includes("//"))).toBe(false);
});

test("Show in Files and Move to Trash pass the file's path, and its size to move", () => {
  const { openFile, deleteOne } = renderFiles([file("a.iso", 300), file("b.iso", 200)]);
  const second = rows()[1] as HTMLElement;
  fireEvent.click(within(second).getByRole("button", { name: `${word("showInFolder")}: b.iso` }));
  fireEvent.click(within(second).getByRole("button", { name: `${word("moveToTrash")}: b.iso` }));
  expect(openFile).toHaveBeenCalledWith("/home/ann/b.iso");
  expect(deleteOne).toHaveBeenCalledWith("/home/ann/b.iso", 200);
  expect(within(second).getByTestId("large-file-delete").textContent).toBe(word("moveToTrash"));
});

test("a name that is not valid UTF-8 is shown with both buttons disabled and the reason", () => {
  const lossy = file("r\uFFFDsum\uFFFD.pdf", 70e6);
  const { openFile, deleteOne } = renderFiles([lossy, file("ok.iso", 60e6)]);
  const [odd, fine] = rows();
  for (const action of [word("showInFolder"), word("moveToTrash")]) {
    const button = within(odd as HTMLElement).getByRole<HTMLButtonElement>("button", {
      name: `${action}: ${lossy.name}`,
      description: "This name is not valid UTF-8, so Cindral cannot act on it safely",
    });
    expect(button.disabled).toBe(true);
    expect(button.title).toMatch(/not valid UTF-8/);
    fireEvent.click(button);
  }
  expect(within(odd as HTMLElement).getByTestId("lossy-mark")).toBeTruthy();
  expect(openFile).not.toHaveBeenCalled();
  expect(deleteOne).not.toHaveBeenCalled();
  expect(within(fine as HTMLElement).queryByTestId("lossy-mark")).toBeNull();
  expect(
    within(fine as HTMLElement).getByRole<HTMLButtonElement>("button", {
      name: `${word("moveToTrash")}: ok.iso`,
    }).disabled,
  ).toBe(false);
});
