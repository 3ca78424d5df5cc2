// Large Files screen: rows, second lines and the two buttons.

import { fireEvent, render, screen, within } from "@testing-library/react";
import { expect, test, vi } from "vitest";
import { file } from "../test/fakeBackend";
import { LargeFiles } from "./LargeFiles";

test("an empty list shows 0 in the subtitle and the empty state", () => {
  render(<LargeFiles files={[]} openFile={vi.fn()} deleteOne={vi.fn()} />);
  expect(screen.getByTestId("page-subtitle").textContent).toBe("0 files over 50 MB");
  expect(screen.getByTestId("empty-state").textContent).toBe("✨No large files found");
});

test("the second line is the path with the name's first occurrence removed", () => {
  const nested = { ...file("clip.mp4", 1e8, "/home/ann/clip.mp4/"), modified: "" };
  const bare = { ...file("README", 2e8), modified: "" };
  render(<LargeFiles files={[nested, bare]} openFile={vi.fn()} deleteOne={vi.fn()} />);
  const rows = screen.getAllByTestId("large-file-row");
  expect(rows[0]?.textContent).toContain("/home/ann//clip.mp4 · ");
  expect(rows[1]?.textContent).toMatch(/^📄README/);
  expect(
    within(rows[0] as HTMLElement)
      .getByText("clip.mp4")
      .getAttribute("title"),
  ).toBe(nested.path);
});

test("Open and Delete pass the file's path, and its size to delete", () => {
  const files = [file("a.iso", 300), file("b.iso", 200)];
  const openFile = vi.fn();
  const deleteOne = vi.fn();
  render(<LargeFiles files={files} openFile={openFile} deleteOne={deleteOne} />);
  const second = screen.getAllByTestId("large-file-row")[1] as HTMLElement;
  fireEvent.click(within(second).getByText("Open"));
  fireEvent.click(within(second).getByText("Delete"));
  expect(openFile).toHaveBeenCalledWith("/home/ann/b.iso");
  expect(deleteOne).toHaveBeenCalledWith("/home/ann/b.iso", 200);
});

test("a name that is not valid UTF-8 is shown with both buttons disabled and the reason", () => {
  const lossy = file("r\uFFFDsum\uFFFD.pdf", 70e6);
  const openFile = vi.fn();
  const deleteOne = vi.fn();
  render(
    <LargeFiles files={[lossy, file("ok.iso", 60e6)]} openFile={openFile} deleteOne={deleteOne} />,
  );
  const [odd, fine] = screen.getAllByTestId("large-file-row");
  for (const name of ["Open", "Delete"]) {
    const button = within(odd as HTMLElement).getByRole<HTMLButtonElement>("button", {
      name,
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
    within(fine as HTMLElement).getByRole<HTMLButtonElement>("button", { name: "Delete" }).disabled,
  ).toBe(false);
});
