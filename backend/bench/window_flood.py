#!/usr/bin/env python3
"""A flood of calls in the real window: the page fires N list_explore_folder calls at once for a
folder of 10 000 children (each answer a few megabytes, as when the page opens it) and counts the
listings and the "busy" refusals. Prints how long until every call was answered and the peak
resident memory of the window and of its web process (VmHWM), sampled once a second meanwhile.

Usage: window_flood.py --bin BUILD/cindral [--calls 10000] [--children 10000] [--limit 120]
"""
import argparse
import sys
import time

from window_driver import Skip, Window, status_field

FIRE = """
const [folder, calls, children] = arguments;
const seen = { listed: 0, busy: 0, other: 0, sample: "", rows: -1, ms: null };
window.__flood = seen;
const start = performance.now();
const args = { path: folder, sizeMode: "disk", offset: 0, limit: children, depth: 1 };
const pending = [];
for (let i = 0; i < calls; i++) {
  pending.push(window.__cindral.invoke("list_explore_folder", args).then(
    (listing) => { seen.listed += 1; seen.rows = listing.children.length; },
    (error) => {
      const text = String(error && error.message || error);
      if (text === "Cindral is busy; try again") seen.busy += 1;
      else { seen.other += 1; seen.sample = text; }
    }));
}
Promise.all(pending).then(() => { seen.ms = performance.now() - start; });
return true;
"""

INDEX = """
const [folder] = arguments;
const done = arguments[arguments.length - 1];
const ask = (name, args) => window.__cindral.invoke(name, args);
ask("start_explore", { rootPath: folder }).then(function poll() {
  ask("get_explore_status", {}).then((s) =>
    s.state === "running" ? setTimeout(poll, 100) : done(s.state));
}, (error) => done(String(error)));
"""


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    parser.add_argument("--calls", type=int, default=10_000)
    parser.add_argument("--children", type=int, default=10_000)
    parser.add_argument("--limit", type=float, default=120, help="seconds to wait at most")
    args = parser.parse_args()
    try:
        with Window(args.bin, args.children) as w:
            state = w.driver.script_async(INDEX, w.big)
            if state != "done":
                sys.exit(f"the index of {w.big}: {state}")
            pids = w.processes()
            w.driver.script(FIRE, w.big, args.calls, args.children)
            start = time.monotonic()
            seen = {}
            while time.monotonic() - start < args.limit:
                time.sleep(1)
                seen = w.driver.script("return window.__flood;")
                rss = {k: status_field(p, "VmRSS") // 1024 for k, p in pids.items()}
                print(f"  {time.monotonic() - start:5.1f} s  listed {seen['listed']:5d}  busy "
                      f"{seen['busy']:5d}  other {seen['other']}  RSS window {rss['window']} MiB, "
                      f"web {rss['web']} MiB", flush=True)
                if seen["ms"] is not None:
                    break
            peak = {k: status_field(p, "VmHWM") // 1024 for k, p in pids.items()}
            done = "all answered" if seen.get("ms") is not None else "NOT all answered"
            ms = seen.get("ms") or 0
            print(f"{args.calls} calls: {done} in {ms / 1000:.1f} s (page's clock); listed "
                  f"{seen['listed']} ({seen['rows']} rows each), busy {seen['busy']}, other "
                  f"{seen['other']} {seen['sample']}; peak RSS window {peak['window']} MiB, web "
                  f"process {peak['web']} MiB")
    except Skip as why:
        print(f"skipped: {why}")


if __name__ == "__main__":
    main()
