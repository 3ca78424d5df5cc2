// The Duplicates screen: the scan's figure before a verification, the progress bar while one
// runs, the groups with named check boxes, the refusal hint, the size field, and paging.

import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { describe, expect, test, vi } from "vitest";
import { createDuplicatesState } from "../duplicatesState";
import type { CommandName, DuplicatesStatus, VerifiedGroup } from "../records";
import { copy, group, GROUPS, jobStatus, MIB } from "../test/duplicatesFixture";
import { fakeBackend, type Answer } from "../test/fakeBackend";
import { COPY_PAGE, Duplicates, GROUP_PAGE, parseMinSize } from "./Duplicates";

const HOME = "/home/ann";

function renderScreen(table: Partial<Record<CommandName, Answer>> = {}) {
  let push: (s: DuplicatesStatus) => void = () => undefined;
  const backend = fakeBackend({
    get_duplicates_status: jobStatus("idle", ""),
    start_duplicates: ({ rootPath }: { rootPath: string }) => jobStatus("running", rootPath),
    stop_duplicates: jobStatus("running"),
    list_verified_duplicates: { complete: true, skipped: 0, groups: GROUPS },
    ...table,
  });
  const store = createDuplicatesState({
    call: backend.call,
    confirm: () => true,
    notify: vi.fn(),
    logError: vi.fn(),
    onProgress: (listener) => {
      push = listener;
      return () => undefined;
    },
    schedule: () => undefined,
    removed: vi.fn(),
  });
  render(
    <Duplicates
      duplicates={store}
      unverified={[
        { size: 5, count: 3, wasted_space: 10, files: [] },
        { size: 7, count: 2, wasted_space: 7, files: [] },
      ]}
      home={HOME}
      drives={[]}
      canChooseFolder={false}
      chooseFolder={() => Promise.resolve(null)}
      openFile={vi.fn()}
    />,
  );
  return {
    store,
    backend,
    push: (s: DuplicatesStatus) => {
      act(() => {
        push(s);
      });
    },
  };
}

async function verified(groups: VerifiedGroup[] = GROUPS) {
  const t = renderScreen({
    get_duplicates_status: jobStatus("done", HOME),
    list_verified_duplicates: { complete: true, skipped: 0, groups },
  });
  await screen.findAllByTestId("duplicates-group");
  return t;
}

test("before any verification: the scan's same-size figure and a Verify that starts one", async () => {
  const t = renderScreen();
  expect(screen.getByTestId("duplicates-unverified-sets").textContent).toBe("2");
  expect(screen.getByTestId("duplicates-unverified").textContent).toContain("17 B");
  fireEvent.click(screen.getByTestId("duplicates-verify"));
  await vi.waitFor(() => {
    expect(t.backend.calls.find((c) => c.name === "start_duplicates")?.args).toEqual({
      rootPath: HOME,
      minSize: MIB,
    });
  });
});

test("while it runs: bytes as the bar, files, skipped, the current file, and Stop", async () => {
  const t = renderScreen();
  fireEvent.click(screen.getByTestId("duplicates-verify"));
  await screen.findByTestId("duplicates-stop");
  t.push(
    jobStatus("running", HOME, {
      bytes_to_hash: 4000,
      bytes_hashed: 1000,
      files: 40,
      files_hashed: 9,
      skipped: 2,
      current_file: "/home/ann/big.iso",
    }),
  );
  expect(screen.getByRole("progressbar").getAttribute("aria-valuenow")).toBe("25");
  expect(screen.getByTestId("duplicates-bytes").textContent).toBe("1.0 KB of 4.0 KB");
  expect(screen.getByTestId("duplicates-files").textContent).toBe("9 of 40");
  expect(screen.getByTestId("duplicates-skipped").textContent).toBe("2");
  expect(screen.getByTestId("duplicates-current").textContent).toBe("/home/ann/big.iso");
  expect(screen.queryByTestId("duplicates-unverified")).toBeNull();

  fireEvent.click(screen.getByTestId("duplicates-stop"));
  await vi.waitFor(() => {
    expect(t.backend.names()).toContain("stop_duplicates");
  });
  t.push(jobStatus("stopped", HOME));
  expect(await screen.findByTestId("duplicates-incomplete")).toBeTruthy();
  expect(await screen.findAllByTestId("duplicates-group")).toHaveLength(3);
});

describe("the verified groups", () => {
  test("each copy has a check box named by its path; the helpers select for every group", async () => {
    await verified();
    const boxes = screen.getAllByRole("checkbox");
    expect(boxes.map((b) => b.getAttribute("aria-label"))).toEqual(
      GROUPS.flatMap((g) => g.files.map((f) => `Select ${f.path}`)),
    );
    fireEvent.click(screen.getByText("All but the newest"));
    const unchecked = screen
      .getAllByRole<HTMLInputElement>("checkbox")
      .filter((b) => !b.checked)
      .map((b) => b.getAttribute("aria-label"));
    expect(unchecked).toEqual([
      "Select /home/ann/Backup/trip.mp4",
      "Select /home/ann/Downloads/setup.iso",
      "Select /home/ann/Pictures/a.jpg",
    ]);
    expect(screen.getByTestId("duplicates-selected").textContent).toBe("6 selected · 13.6 MB");

    fireEvent.change(screen.getByLabelText("Folder whose copy is kept"), {
      target: { value: "/home/ann/Videos" },
    });
    fireEvent.click(screen.getByText("All but the one in folder"));
    expect(
      screen
        .getAllByRole<HTMLInputElement>("checkbox")
        .filter((b) => b.checked)
        .map((b) => b.getAttribute("aria-label")),
    ).toEqual(["Select /home/ann/Backup/trip.mp4"]);
  });

  test("a click that would select a group's last copy is refused with a visible hint", async () => {
    await verified();
    const first = screen.getAllByTestId("duplicates-group")[0] as HTMLElement;
    const [a, b] = within(first).getAllByRole<HTMLInputElement>("checkbox") as [
      HTMLInputElement,
      HTMLInputElement,
    ];
    fireEvent.click(a);
    fireEvent.click(b);
    expect(a.checked).toBe(true);
    expect(b.checked).toBe(false);
    const hint = within(first).getByRole("alert");
    expect(hint.textContent).toContain("one copy always stays");
    expect(b.getAttribute("aria-describedby")).toBe(hint.id);
  });

  test("Move selected to Trash is offered only with a selection", async () => {
    await verified();
    const trash = screen.getByTestId<HTMLButtonElement>("duplicates-trash");
    expect(trash.disabled).toBe(true);
    fireEvent.click(screen.getByText("All but the oldest"));
    expect(trash.disabled).toBe(false);
  });

  test("hundreds of groups and a group of many copies are shown a page at a time", async () => {
    const many = Array.from({ length: GROUP_PAGE * 2 + 5 }, (_, i) =>
      group(i, [
        copy(`/g/${i}/a`, "2024-01-01T00:00:00"),
        copy(`/g/${i}/b`, "2024-01-02T00:00:00"),
      ]),
    );
    const wide = group(
      999,
      Array.from({ length: COPY_PAGE + 30 }, (_, i) => copy(`/w/${i}/x`, "2024-01-01T00:00:00")),
    );
    await verified([wide, ...many]);
    expect(screen.getAllByTestId("duplicates-group")).toHaveLength(GROUP_PAGE);
    const first = screen.getAllByTestId("duplicates-group")[0] as HTMLElement;
    expect(within(first).getAllByRole("checkbox")).toHaveLength(COPY_PAGE);
    // A helper reaches the copies not shown, and says so.
    fireEvent.click(screen.getByText("All but the newest"));
    expect(first.textContent).toContain("30 more copies (30 selected)");
    fireEvent.click(within(first).getByTestId("duplicates-all-copies"));
    expect(within(first).getAllByRole("checkbox")).toHaveLength(COPY_PAGE + 30);
    fireEvent.click(screen.getByTestId("duplicates-more"));
    expect(screen.getAllByTestId("duplicates-group")).toHaveLength(GROUP_PAGE * 2);
    fireEvent.click(screen.getByTestId("duplicates-more"));
    expect(screen.getAllByTestId("duplicates-group")).toHaveLength(many.length + 1);
    expect(screen.queryByTestId("duplicates-more")).toBeNull();
  });
});

describe("the smallest size", () => {
  test.each([
    ["1", "MiB", MIB],
    ["1", "B", 1],
    ["1.5", "KiB", 1536],
    ["0", "MiB", null],
    ["0.4", "B", null],
    ["-3", "KiB", null],
    ["", "MiB", null],
    ["1e3", "B", null],
  ] as const)("%s %s is %s bytes", (text, unit, bytes) => {
    expect(parseMinSize(text, unit)).toBe(bytes);
  });

  test("a size below 1 byte is refused in place; 1 byte is sent as such", async () => {
    const t = renderScreen();
    const field = screen.getByTestId("duplicates-min-size");
    fireEvent.change(field, { target: { value: "0" } });
    expect(screen.getByTestId<HTMLButtonElement>("duplicates-verify").disabled).toBe(true);
    expect(field.getAttribute("aria-invalid")).toBe("true");
    expect(screen.getByTestId("duplicates-min-size-hint").textContent).toBe(
      "Enter a size of at least 1 byte",
    );
    fireEvent.change(field, { target: { value: "1" } });
    fireEvent.change(screen.getByLabelText("Unit of the smallest size"), {
      target: { value: "B" },
    });
    fireEvent.click(screen.getByTestId("duplicates-verify"));
    await vi.waitFor(() => {
      expect(t.backend.calls.find((c) => c.name === "start_duplicates")?.args).toEqual({
        rootPath: HOME,
        minSize: 1,
      });
    });
  });
});

test("the controls come in reading order; the groups are one Tab stop that the arrow keys walk", async () => {
  await verified();
  const tabbable = () =>
    [...document.querySelectorAll<HTMLElement>("button, input, select, [tabindex]")].filter(
      (e) => !e.hasAttribute("disabled") && e.tabIndex === 0,
    );
  const ids = tabbable().map((e) => e.dataset.testid ?? e.getAttribute("aria-label"));
  expect(ids.slice(0, 11)).toEqual([
    "duplicates-root",
    "duplicates-min-size",
    "duplicates-min-unit",
    "duplicates-verify",
    "duplicates-keep-newest",
    "duplicates-keep-oldest",
    "duplicates-keep-folder",
    "duplicates-folder",
    "duplicates-group",
    "duplicates-check",
    "Show /home/ann/Videos/trip.mp4 in Explorer",
  ]);
  const [first, second] = screen.getAllByTestId("duplicates-group");
  const inTabOrder = (g: HTMLElement | undefined) =>
    tabbable().filter((e) => g?.contains(e) && e !== g).length;
  expect(inTabOrder(second)).toBe(0);

  // Down from a group's check box lands on the next group's check box, which joins the Tab order.
  const firstCheck = within(first as HTMLElement).getAllByTestId("duplicates-check")[0];
  act(() => {
    firstCheck?.focus();
  });
  fireEvent.keyDown(firstCheck as HTMLElement, { key: "ArrowDown" });
  const secondCheck = within(second as HTMLElement).getAllByTestId("duplicates-check")[0];
  expect(document.activeElement).toBe(secondCheck);
  expect(inTabOrder(second)).toBeGreaterThan(0);
  expect(inTabOrder(first)).toBe(0);
  fireEvent.keyDown(secondCheck as HTMLElement, { key: "ArrowUp" });
  expect(document.activeElement).toBe(firstCheck);
});
