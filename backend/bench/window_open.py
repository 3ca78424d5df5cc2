#!/usr/bin/env python3
"""Times opening a folder of 10 000 children in the real window: from the click on its row in
Explore until its rows are on the screen (the first frame after they are in the page).

The window runs under its own Xvfb, driven by WebKitWebDriver over plain HTTP, on a home folder
made for the run (the folder, a few others, empty caches and trash), so the start-up scan is short
and nothing of the machine's own home is read. The runs alternate between the folder and the
home; the figure is their median. Beside it: the round trip of the two list_explore_folder calls
the page makes to open the folder, timed in the page, which is the backend's share.

Usage: window_open.py --bin BUILD/cindral [--children 10000] [--runs 5]
Prints one block of lines; prints "skipped: reason" when there is no window or no tools to run it.
"""
import argparse
import json
import os
import shutil
import socket
import statistics
import subprocess
import tempfile
import time
import urllib.error
import urllib.request

TARGET_MS = 300
CSS_ROW = '[data-testid="explore-row"]'


class Skip(Exception):
    pass


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Driver:
    """The few WebDriver commands the measurement needs."""

    def __init__(self, url):
        self.url = url
        self.session = None

    def call(self, method, path, body=None, timeout=120):
        data = None if body is None else json.dumps(body).encode()
        prefix = f"/session/{self.session}" if self.session else ""
        request = urllib.request.Request(f"{self.url}{prefix}{path}", data=data, method=method,
                                         headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(request, timeout=timeout) as response:
                return json.load(response)["value"]
        except urllib.error.HTTPError as error:
            raise SystemExit(f"WebDriver {method} {path}: {error.read().decode()[:300]}")

    def start(self, binary):
        caps = {"capabilities": {"alwaysMatch": {
            "browserName": "cindral",
            "webkitgtk:browserOptions": {"binary": binary, "args": ["--automation"]}}}}
        self.session = self.call("POST", "/session", caps)["sessionId"]
        self.call("POST", "/timeouts", {"script": 90_000})

    def script(self, source, *args):
        return self.call("POST", "/execute/sync", {"script": source, "args": list(args)})

    def script_async(self, source, *args):
        return self.call("POST", "/execute/async", {"script": source, "args": list(args)})

    def wait(self, what, source, *args, limit=120):
        end = time.monotonic() + limit
        while time.monotonic() < end:
            value = self.script(source, *args)
            if value:
                return value
            time.sleep(0.2)
        raise SystemExit(f"timed out waiting for {what}")

    def quit(self):
        if self.session:
            try:
                self.call("DELETE", "", timeout=20)
            except Exception:  # the window may be gone already
                pass
            self.session = None


def make_home(root, children):
    home = os.path.join(root, "home")
    big = os.path.join(home, "big")
    os.makedirs(big)
    # Sizes spread over four decades, so that the order of the rows is real work.
    for i in range(children):
        with open(os.path.join(big, f"file {i:05d}.dat"), "wb") as f:
            f.write(b"x" * ((i * 7919) % 20000))
    for name in ("Documents", "Downloads", "Pictures", ".config", ".local/share/Trash/files",
                 ".local/share/Trash/info"):
        os.makedirs(os.path.join(home, name), exist_ok=True)
    for name in ("cache", "tmp", "run", "dpkg", "share"):
        os.makedirs(os.path.join(root, name))
    open(os.path.join(root, "dpkg", "status"), "w").close()
    os.chmod(os.path.join(root, "run"), 0o700)
    return home, big


def environment(root, home, display):
    env = dict(os.environ)
    env.update(HOME=home, XDG_CONFIG_HOME=f"{home}/.config", XDG_DATA_HOME=f"{home}/.local/share",
               XDG_CACHE_HOME=f"{root}/cache", XDG_RUNTIME_DIR=f"{root}/run",
               XDG_DATA_DIRS=f"{root}/share", TMPDIR=f"{root}/tmp", DPKG_ADMINDIR=f"{root}/dpkg",
               FLATPAK_SYSTEM_DIR=f"{root}/flatpak", DISPLAY=display, NO_AT_BRIDGE="1",
               MESA_SHADER_CACHE_DISABLE="true")
    return env


def start_display(root, processes):
    read, write = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1920x1080x24",
                             "-nolisten", "tcp"], pass_fds=(write,), stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    processes.append(xvfb)
    os.close(write)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read, 16)
        if not chunk:
            raise SystemExit("Xvfb did not start")
        number += chunk
    os.close(read)
    return f":{number.decode().strip()}"


def start_driver(env, processes):
    port = free_port()
    driver = subprocess.Popen(["WebKitWebDriver", f"--port={port}", "--host=127.0.0.1"], env=env,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    processes.append(driver)
    url = f"http://127.0.0.1:{port}"
    end = time.monotonic() + 15
    while time.monotonic() < end:
        try:
            urllib.request.urlopen(f"{url}/status", timeout=1).read()
            return Driver(url)
        except OSError:
            time.sleep(0.1)
    raise SystemExit("WebKitWebDriver did not answer")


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
    for tool in ("Xvfb", "WebKitWebDriver"):
        if not shutil.which(tool):
            raise Skip(f"{tool} is not installed")
    binary = os.path.abspath(args.bin)
    if not os.access(binary, os.X_OK):
        raise Skip(f"no window was built ({binary})")
    processes = []
    root = tempfile.mkdtemp(prefix="cindral-bench-window-")
    driver = None
    try:
        home, big = make_home(root, args.children)
        display = start_display(root, processes)
        env = environment(root, home, display)
        driver = start_driver(env, processes)
        driver.start(binary)
        driver.wait("the start-up scan", """
return !document.querySelector('[data-testid="scan-screen"]') &&
  !!document.querySelector('[data-testid="content"]');""", limit=300)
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
    finally:
        if driver:
            driver.quit()
        for process in reversed(processes):
            process.terminate()
            try:
                process.wait(10)
            except subprocess.TimeoutExpired:
                process.kill()
        shutil.rmtree(root, ignore_errors=True)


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
