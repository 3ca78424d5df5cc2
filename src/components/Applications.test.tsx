// Applications screen: buttons, filter and sort, the row cap, busy rows, dialogs.

import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { describe, expect, test, vi } from "vitest";
import { createAppState, useAppData, type AppState } from "../appState";
import type { AppInfo } from "../records";
import { deferred, fakeBackend, forPaths } from "../test/fakeBackend";
import { Applications, shownApps } from "./Applications";

const app = (name: string, fields: Partial<AppInfo> = {}): AppInfo => ({
  name,
  publisher: "Acme",
  size: 1_000_000,
  ...fields,
});

function Connected({ store }: { store: AppState }) {
  const data = useAppData(store);
  return (
    <Applications
      apps={data.installedApps}
      uninstallApp={store.uninstallApp}
      cleanAppCache={store.cleanAppCache}
      refreshApps={store.refreshApps}
    />
  );
}

/** The screen on a store already holding `apps`, with the backend answering from `table`. */
async function renderWithStore(apps: AppInfo[], table = {}, confirm: () => boolean = () => true) {
  const seeded = { get_installed_apps: apps };
  const backend = fakeBackend({ ...seeded, ...table });
  const store = createAppState({
    call: backend.call,
    confirm,
    schedule: vi.fn(),
    logError: vi.fn(),
  });
  await store.refreshApps();
  render(<Connected store={store} />);
  return { store, backend };
}

const names = () => screen.queryAllByTestId("app-name").map((n) => n.textContent);
const buttons = (row: HTMLElement) => ({
  clean: within(row).getByTestId<HTMLButtonElement>("app-clean"),
  uninstall: within(row).getByTestId<HTMLButtonElement>("app-uninstall"),
});

test("an app without cache, last use or uninstaller (the mock's): Unknown and two disabled buttons", () => {
  render(
    <Applications
      apps={[app("VS Code", { publisher: "Microsoft", install_date: "2024-01-01" })]}
      uninstallApp={vi.fn()}
      cleanAppCache={vi.fn()}
      refreshApps={vi.fn()}
    />,
  );
  const row = screen.getByTestId("app-row");
  expect(row.textContent).toContain("Microsoft · installed 2024-01-01 · last used Unknown");
  const { clean, uninstall } = buttons(row);
  expect([clean.disabled, clean.title]).toEqual([true, "No cache detected"]);
  expect([uninstall.disabled, uninstall.title]).toEqual([true, "No uninstaller registered"]);
});

test.each([
  ["recently-used", " · last used 3 days ago (from recent files)"],
  ["data-folder", " · last used 3 days ago (from its data folder's last change)"],
  ["access-time", " · last used 3 days ago (from the program file's last read)"],
  ["", " · last used 3 days ago"],
  [undefined, " · last used 3 days ago"],
] as const)("a last use read from %j says where it comes from", (source, shown) => {
  const threeDaysAgo = new Date(Date.now() - 3.5 * 86_400_000).toISOString().slice(0, 19);
  render(
    <Applications
      apps={[
        app("Editor", { last_used: threeDaysAgo, last_used_source: source }),
        app("Never", { last_used: "", last_used_source: "" }),
      ]}
      uninstallApp={vi.fn()}
      cleanAppCache={vi.fn()}
      refreshApps={vi.fn()}
    />,
  );
  const lastUsed = screen.getAllByTestId("app-last-used").map((e) => e.textContent);
  expect(lastUsed).toEqual([shown, " · last used Unknown"]);
});

test("a 2.5 GB cache shows 2.5 GB on the pill and tooltip, enabling both buttons", () => {
  render(
    <Applications
      apps={[
        app("Gimp", { cache_size: 2_500_000_000, cache_paths: ["/c"], uninstall_string: "u" }),
      ]}
      uninstallApp={vi.fn()}
      cleanAppCache={vi.fn()}
      refreshApps={vi.fn()}
    />,
  );
  expect(screen.getByTestId("app-cache-pill").textContent).toBe("2.5 GB cache");
  const { clean, uninstall } = buttons(screen.getByTestId("app-row"));
  expect([clean.disabled, clean.title]).toEqual([false, "Clear 2.5 GB of cache"]);
  expect([uninstall.disabled, uninstall.title]).toEqual([false, "Run the registered uninstaller"]);
});

test("draws at most 100 rows while the counts speak of all 150", () => {
  const apps = Array.from({ length: 150 }, (_, i) => app(`app${i}`, { size: i }));
  render(
    <Applications
      apps={apps}
      uninstallApp={vi.fn()}
      cleanAppCache={vi.fn()}
      refreshApps={vi.fn()}
    />,
  );
  expect(screen.getAllByTestId("app-row")).toHaveLength(100);
  expect(names()[0]).toBe("app149");
  expect(screen.getByTestId("page-subtitle").textContent).toBe(
    "150 apps · 0 unused 90+ days · 0 B cache reclaimable",
  );
  expect(screen.getByTestId("filter-all").textContent).toBe("All 150");
});

describe("filter and sort", () => {
  const apps = [
    app("never", { size: 5, days_since_used: null }),
    app("old", { size: 1, days_since_used: 300, cache_size: 10, cache_paths: ["/a"] }),
    app("recent", { size: 9, days_since_used: 5, cache_size: 30, cache_paths: ["/b"] }),
    app("edge", { size: 3, days_since_used: 90 }),
  ];

  test.each([
    ["all", "size", ["recent", "never", "edge", "old"]],
    ["all", "cache", ["recent", "old", "never", "edge"]],
    ["all", "unused", ["old", "edge", "recent", "never"]],
    ["unused", "size", ["edge", "old"]],
    ["cache", "size", ["recent", "old"]],
  ] as const)("%s sorted by %s", (filter, sortBy, expected) => {
    expect(shownApps(apps, filter, sortBy).map((a) => a.name)).toEqual(expected);
  });

  test("ties keep the backend's order", () => {
    const tied = [app("b"), app("a"), app("c")];
    expect(shownApps(tied, "all", "size").map((a) => a.name)).toEqual(["b", "a", "c"]);
  });

  test("the buttons drive the list, and the tiles count unused apps and caches", () => {
    render(
      <Applications
        apps={apps}
        uninstallApp={vi.fn()}
        cleanAppCache={vi.fn()}
        refreshApps={vi.fn()}
      />,
    );
    fireEvent.click(screen.getByTestId("filter-unused"));
    fireEvent.click(screen.getByTestId("sort-unused"));
    expect(names()).toEqual(["old", "edge"]);
    expect(screen.getByText("2 apps")).toBeTruthy();
    expect(screen.getByText("4 B could be reclaimed")).toBeTruthy();
    expect(screen.getByText("2 apps with reclaimable cache")).toBeTruthy();
    expect(screen.getByTestId("filter-cache").textContent).toBe("Has cache 2");
  });
});

test('"Has cache" empties after the last cache is cleared', async () => {
  const { backend } = await renderWithStore(
    [app("Gimp", { cache_size: 5e6, cache_paths: ["/c"] })],
    { clean_app_cache: forPaths(5e6) },
  );
  fireEvent.click(screen.getByTestId("filter-cache"));
  await act(async () => {
    fireEvent.click(screen.getByTestId("app-clean"));
    await Promise.resolve();
  });
  expect(backend.names()).toContain("clean_app_cache");
  expect(screen.getByTestId("empty-state").textContent).toBe("📦No apps match this filter");
});

test("two apps with one name: a running action disables both, and its end enables them", async () => {
  const launch = deferred<null>();
  await renderWithStore(
    [
      app("Gimp", { uninstall_string: "u" }),
      app("Gimp", { uninstall_string: "v" }),
      app("Inkscape", { uninstall_string: "w" }),
    ],
    { uninstall_app: () => launch.promise },
  );
  const rows = screen.getAllByTestId("app-row");
  fireEvent.click(buttons(rows[0] as HTMLElement).uninstall);
  expect(rows.map((r) => buttons(r).uninstall.disabled)).toEqual([true, true, false]);
  await act(async () => {
    launch.resolve(null);
    await launch.promise;
  });
  expect(names()).toEqual(["Inkscape"]);
  expect(buttons(screen.getByTestId("app-row")).uninstall.disabled).toBe(false);
});

test("a Cancel in the dialog leaves everything as it was, buttons enabled", async () => {
  const { backend } = await renderWithStore(
    [app("Gimp", { uninstall_string: "u", cache_size: 1e6, cache_paths: ["/c"] })],
    {},
    () => false,
  );
  const row = screen.getByTestId("app-row");
  await act(async () => {
    fireEvent.click(buttons(row).uninstall);
    fireEvent.click(buttons(row).clean);
    await Promise.resolve();
  });
  expect(backend.names()).toEqual(["get_installed_apps"]);
  expect(names()).toEqual(["Gimp"]);
  expect(buttons(row).uninstall.disabled).toBe(false);
});

test("Refresh reads the list again", async () => {
  const { backend } = await renderWithStore([app("Gimp")]);
  await act(async () => {
    fireEvent.click(screen.getByTestId("apps-refresh"));
    await Promise.resolve();
  });
  expect(backend.names()).toEqual(["get_installed_apps", "get_installed_apps"]);
});
