#!/usr/bin/env python3
"""Times opening a folder of 10 000 children in the real window: from the click on its row in
Explore until its rows are on the screen (the first frame after they are in the page).

The window runs as window_driver.py sets it up. The runs alternate between the folder and the
home; the figure is their median. Beside it: the round trip of the two list_explore_folder calls
the page makes to open the folder, timed in the page, which is the backend's share.

Usage: window_open.py --bin BUILD/cindral [--children 10000] [--runs 5]
Prints one block of lines; prints "skipped: reason" when there is no window or no tools to run it.
"""
import argparse
import statistics
import time

from window_driver import Skip, Window

TARGET_MS = 300
CSS_ROW = '[data-testid="explore-row"]'


SHOWS_FOLDER = """
const [folder] = arguments;
const crumbs = [...document.querySelectorAll('[data-testid="explore-crumb"]')];
const last = crumbs[crumbs.length - 1];
return !!last && last.dataset.path === folder &&
  !document.querySelector('[data-testid="explore-progress"]') &&
  [...document.querySelectorAll('%s')].some((r) => r.dataset.path.startsWith(folder + "/"));
""" % CSS_ROW

# Clicks the folder's row and answers the milliseconds until the first frame after its rows are
# in the page: a mutation observer notices them, the next animation frame is when they are drawn.
OPEN_AND_TIME = """
const [folder, parent] = arguments;
const done = arguments[arguments.length - 1];
const row = [...document.querySelectorAll('%s')].find((r) => r.dataset.path === folder);
const name = row && row.querySelector('[data-testid="explore-row-name"]');
if (!name) { done(-1); return; }
const shown = () => {
  const crumbs = [...document.querySelectorAll('[data-testid="explore-crumb"]')];
  const last = crumbs[crumbs.length - 1];
  return !!last && last.dataset.path === folder &&
    [...document.querySelectorAll('%s')].some((r) => r.dataset.path.startsWith(folder + "/"));
};
let finished = false;
const observer = new MutationObserver(() => check());
const check = () => {
  if (finished || !shown()) return;
  finished = true;
  observer.disconnect();
  requestAnimationFrame(() => done(performance.now() - start));
};
observer.observe(document.body, { childList: true, subtree: true, attributes: true });
const start = performance.now();
name.click();
check();
""" % (CSS_ROW, CSS_ROW)

# The two calls the page makes to open a folder, at once, as it makes them.
ROUND_TRIP = """
const [folder] = arguments;
const done = arguments[arguments.length - 1];
const list = (limit, depth) => window.__cindral.invoke("list_explore_folder",
  { path: folder, sizeMode: "disk", offset: 0, limit, depth });
const start = performance.now();
Promise.all([list(10000, 1), list(200, 2)]).then(
  ([rows]) => done({ ms: performance.now() - start, rows: rows.children.length }),
  (error) => done({ error: String(error && error.message || error) }));
"""


def click_crumb(driver, path):
    driver.script("""
const [path] = arguments;
const crumb = [...document.querySelectorAll('[data-testid="explore-crumb"]')]
  .find((c) => c.dataset.path === path);
if (crumb) crumb.click();
return !!crumb;""", path)


def measure(args):
    with Window(args.bin, args.children) as w:
        driver, home, big = w.driver, w.home, w.big
        driver.script("""document.querySelector('[data-testid="nav-explore"]').click();""")
        driver.wait("the index of the home", SHOWS_FOLDER, home, limit=120)
        times = []
        for _ in range(args.runs):
            driver.wait("the home's rows", SHOWS_FOLDER, home, limit=60)
            ms = driver.script_async(OPEN_AND_TIME, big, home)
            if ms is None or ms < 0:
                raise SystemExit("the folder's row was not found, or its rows never showed")
            times.append(ms)
            driver.wait("the folder's rows", SHOWS_FOLDER, big, limit=60)
            time.sleep(0.3)
            click_crumb(driver, home)
        trips = []
        for _ in range(args.runs):
            trip = driver.script_async(ROUND_TRIP, big)
            if "error" in trip:
                raise SystemExit(f"list_explore_folder: {trip['error']}")
            trips.append(trip["ms"])
        return times, trips


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True, help="the built window, BUILD/cindral")
    parser.add_argument("--children", type=int, default=10_000)
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    print(f"\nThe window: opening a folder of {args.children} children in Explore, from the "
          f"click on its row until the first frame with its rows (Xvfb, WebKitWebDriver, "
          f"median of {args.runs}; target {TARGET_MS} ms):")
    try:
        times, trips = measure(args)
    except Skip as why:
        print(f"  skipped: {why}")
        return
    median = statistics.median(times)
    verdict = "ok" if median <= TARGET_MS else "MISS"
    print(f"  open {median:.0f} ms ({min(times):.0f}-{max(times):.0f}) {verdict}; of which the "
          f"page's two list_explore_folder calls, timed in the page: "
          f"{statistics.median(trips):.0f} ms ({min(trips):.0f}-{max(trips):.0f})")


if __name__ == "__main__":
    main()
