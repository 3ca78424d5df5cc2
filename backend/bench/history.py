#!/usr/bin/env python3
"""The history store's budgets on the bench's trees: what recording adds to an index build, the
file after 400 snapshots of a churning tree, how long `changes` takes between two of them, and
whether a recorder killed mid-write leaves the store readable. One table, the figures as medians.

history.py --history-bench BIN --trees DIR --quick 0|1"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile


def figures(cmd):
    run = subprocess.run(cmd, capture_output=True, text=True)
    if run.returncode != 0:
        raise SystemExit(f"failed: {' '.join(cmd)}\n{run.stderr}")
    return [float(v) for v in run.stdout.split()]


def fresh_store(folder):
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    return os.path.join(folder, "history.sqlite3")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--history-bench", required=True)
    parser.add_argument("--trees", required=True)
    parser.add_argument("--quick", default="0")
    args = parser.parse_args()
    quick = args.quick == "1"
    name = "200k" if quick else "1M"
    tree = f"{args.trees}/t200k" if quick else f"{args.trees}/t1m"
    if not os.path.exists(f"{tree}.done"):
        print(f"\nHistory rows skipped: no finished {name} tree in {args.trees}.")
        return
    runs, snapshots, rounds = (3, 40, 2) if quick else (5, 400, 5)
    bench = args.history_bench
    rows, failed = [], False
    with tempfile.TemporaryDirectory(prefix="cindral-history-bench-") as scratch:
        folder = os.path.join(scratch, "store")
        # Warm the tree once, so the first build does not time the disk.
        figures([bench, "record", tree, fresh_store(folder)])
        added = []
        for _ in range(runs):
            build, record = figures([bench, "record", tree, fresh_store(folder)])
            added.append(record / build)
        ratio = statistics.median(added)
        ok = ratio <= 0.05
        failed |= not ok
        rows.append(("recording, added to the index build", name,
                     f"+{ratio * 100:.1f} % (median of {runs})", "<= 5 %", ok))
        size, kept, changes = figures([bench, "churn", tree, fresh_store(folder),
                                       str(snapshots)])
        mib = size / (1 << 20)
        ok = mib < 64
        failed |= not ok
        rows.append((f"store file after {snapshots} snapshots, 1 % churn each", name,
                     f"{mib:.1f} MiB ({int(kept)} kept)", "< 64 MiB", ok))
        ok = changes < 0.1
        failed |= not ok
        rows.append(("changes, oldest against newest (read both, compare, depth 3)", name,
                     f"{changes * 1000:.0f} ms (median of 9)", "< 100 ms", ok))
        killed, readable = figures([bench, "kill", tree, fresh_store(folder), str(rounds)])
        ok = killed == rounds and readable >= 1
        failed |= not ok
        rows.append(("recorder killed with SIGKILL mid-write", name,
                     f"{int(killed)} of {rounds} killed, {int(readable)} snapshots all load",
                     "every one loads", ok))
    head = ("history", "tree", "figure", "budget", "")
    table = [head] + [(w, t, f, b, "ok" if ok else "OVER") for w, t, f, b, ok in rows]
    widths = [max(len(r[i]) for r in table) for i in range(len(head))]
    print("\nHistory store (a fresh store per row, in a temporary folder):\n")
    for i, r in enumerate(table):
        print("  ".join(c.ljust(w) for c, w in zip(r, widths)).rstrip())
        if i == 0:
            print("  ".join("-" * w for w in widths))
    if failed:
        sys.exit(1)


if __name__ == "__main__":
    main()
