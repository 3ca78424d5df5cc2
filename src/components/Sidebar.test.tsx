// Sidebar: counters, drive entries and the bottom panel.

import { fireEvent, render, screen, within } from "@testing-library/react";
import { describe, expect, test, vi } from "vitest";
import { drive } from "../test/fakeBackend";
import { word } from "../words";
import { Sidebar, viewForShortcut, type SidebarProps } from "./Sidebar";

function renderSidebar(overrides: Partial<SidebarProps> = {}) {
  const props: SidebarProps = {
    view: "overview",
    setView: vi.fn(),
    drives: [],
    selectedDrive: null,
    setSelectedDrive: vi.fn(),
    totalFreed: 0,
    recsCount: 0,
    largeFilesCount: 0,
    ...overrides,
  };
  render(<Sidebar {...props} />);
  return props;
}

describe("navigation", () => {
  test.each([
    [0, 0, []],
    [3, 0, ["3"]],
    [0, 1, ["1"]],
  ])("counters %s and %s show badges %j", (recsCount, largeFilesCount, badges) => {
    renderSidebar({ recsCount, largeFilesCount });
    const shown = [
      screen.queryByTestId("nav-badge-recommendations"),
      screen.queryByTestId("nav-badge-large-files"),
    ]
      .filter((b) => b !== null)
      .map((b) => b.textContent);
    expect(shown).toEqual(badges);
  });

  test("Explore comes right after Large Files and opens its screen", () => {
    const props = renderSidebar();
    const entries = screen.getAllByTestId(/^nav-/).map((e) => e.dataset.testid);
    expect(entries.indexOf("nav-explore")).toBe(entries.indexOf("nav-large-files") + 1);
    fireEvent.click(screen.getByText("Explore"));
    expect(props.setView).toHaveBeenCalledWith("explore");
  });

  test("marks the current view and reports clicks", () => {
    const props = renderSidebar({ view: "apps" });
    expect(screen.getByTestId("nav-apps").dataset.active).toBe("true");
    expect(screen.getByTestId("nav-overview").dataset.active).toBe("false");
    fireEvent.click(screen.getByText("Large Files"));
    expect(props.setView).toHaveBeenCalledWith("large-files");
  });
});

describe("keyboard", () => {
  test("every entry is a button in order, naming its Ctrl+digit shortcut; Settings comes last", () => {
    renderSidebar({ view: "large-files" });
    const nav = screen.getByRole("navigation", { name: "Navigate" });
    const entries = within(nav).getAllByRole("button");
    expect(entries.map((e) => [e.textContent, e.getAttribute("aria-keyshortcuts")])).toEqual([
      ["◉Overview", "Control+1"],
      ["✦Smart Clean", "Control+2"],
      ["◈Categories", "Control+3"],
      ["▣Large Files", "Control+4"],
      ["▦Explore", "Control+5"],
      ["⧉Duplicates", "Control+6"],
      ["📦Applications", "Control+7"],
      ["⚙Settings", "Control+8"],
    ]);
    expect(entries[3]?.title).toBe("Large Files (Ctrl+4)");
    expect(entries.map((e) => e.getAttribute("aria-current"))).toEqual([
      null,
      null,
      null,
      "page",
      null,
      null,
      null,
      null,
    ]);
    expect(viewForShortcut(8)).toBe("settings");
    expect(viewForShortcut(9)).toBeNull();
  });

  test("drives are buttons that say which one is selected", () => {
    const drives = [drive("/"), drive("/data", 50, 100, "Data")];
    renderSidebar({ drives, selectedDrive: drives[1] ?? null });
    const group = screen.getByRole("group", { name: "Drives" });
    const buttons = within(group).getAllByRole("button");
    expect(buttons.map((b) => b.getAttribute("aria-pressed"))).toEqual(["false", "true"]);
    expect(
      within(buttons[1] as HTMLElement)
        .getByRole("progressbar")
        .getAttribute("aria-label"),
    ).toBe("/data (Data) space used");
  });
});

describe("drives", () => {
  test.each([
    ["", "C:"],
    ["Data", "C: (Data)"],
  ])('a drive named "%s" reads %s', (name, text) => {
    renderSidebar({ drives: [drive("C:", 50, 100, name)] });
    expect(screen.getByTestId("drive-C:").textContent).toContain(text);
  });

  test.each([
    [95, 100, "var(--color-danger)", "95%"],
    [80, 100, "var(--color-warning)", "80%"],
    [50, 100, "var(--color-accent)", "50%"],
    [0, 0, "var(--color-accent)", "0%"],
  ])("%s of %s used draws %s and reads %s", (used, total, color, text) => {
    renderSidebar({ drives: [drive("/", used, total)] });
    const entry = screen.getByTestId("drive-/");
    expect(entry.textContent).toContain(text);
    const fill = entry.querySelector<HTMLElement>("[style]");
    expect(fill?.style.background).toBe(color);
  });

  test("clicking a drive selects it, and the selected one is marked", () => {
    const drives = [drive("/"), drive("/data")];
    const props = renderSidebar({ drives, selectedDrive: drives[0] ?? null });
    expect(screen.getByTestId("drive-/").dataset.active).toBe("true");
    fireEvent.click(screen.getByTestId("drive-/data"));
    expect(props.setSelectedDrive).toHaveBeenCalledWith(drives[1]);
  });
});

describe("bottom panel", () => {
  test("is an empty box before anything is freed or selected", () => {
    renderSidebar();
    expect(screen.getByTestId("drive-panel").textContent).toBe("");
  });

  test("shows the freed total and the selected drive's figures", () => {
    const selected = { ...drive("/home", 250e9, 500e9), fs_type: "btrfs" };
    renderSidebar({ totalFreed: 1_500_000_000, drives: [selected], selectedDrive: selected });
    expect(screen.getByTestId("freed-pill").textContent).toBe("✓ 1.5 GB freed");
    const panel = screen.getByTestId("drive-panel").textContent;
    expect(panel).toContain("/home btrfs");
    expect(panel).toContain("250.0 GB used");
    expect(panel).toContain("250.0 GB free");
  });

  test.each([
    ["only freed", 2000, 0, ["✓ 2.0 KB freed", null]],
    ["only moved", 0, 4_100_000_000, [null, `↩ 4.1 GB moved to ${word("trash")}`]],
    ["both, apart", 2000, 3000, ["✓ 2.0 KB freed", `↩ 3.0 KB moved to ${word("trash")}`]],
  ])("a move to the trash is never shown as freed: %s", (_case, totalFreed, moved, pills) => {
    renderSidebar({ totalFreed, totalMovedToTrash: moved });
    const text = (id: string) => screen.queryByTestId(id)?.textContent ?? null;
    expect([text("freed-pill"), text("moved-pill")]).toEqual(pills);
  });
});
