#!/usr/bin/env python3
"""Side-by-side timing of the product's walks against the reference C walker.

Every comparison runs the tool (A) and the reference (B) alternately, A B A B ..., after one
uncounted warm-up run of each; the ratio A/B is taken pair by pair and its median printed with
the range of the pairs. Wall time and peak RSS come from wait4(). Warm cache, one thread.
"""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import tempfile
import time


def run_once(cmd):
    start = time.perf_counter()
    proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, _ = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        raise SystemExit(f"failed: {' '.join(cmd)}")
    return wall


def peak_rss_kib(cmd):
    """GNU time's figure: wait4 in this process would count the forked Python before exec."""
    err = subprocess.run(["/usr/bin/time", "-f", "%M"] + cmd, check=True,
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True).stderr
    return int(err.strip().splitlines()[-1])


def output_of(cmd):
    return subprocess.run(cmd, check=True, capture_output=True, text=True).stdout.strip()


def paired(a, b, pairs):
    run_once(a)
    run_once(b)
    walls, ratios = [], []
    for _ in range(pairs):
        wa = run_once(a)
        wb = run_once(b)
        walls.append(wa)
        ratios.append(wa / wb)
    return statistics.median(walls), statistics.median(ratios), min(ratios), max(ratios)


class Table:
    def __init__(self):
        self.rows = []

    def add(self, workload, tree, tool, result, target=""):
        wall, ratio, lo, hi = result
        self.rows.append((workload, tree, tool, f"{wall:.3f}", f"{ratio:.2f} ({lo:.2f}-{hi:.2f})",
                          target))

    def print(self):
        head = ("workload", "tree", "tool", "wall s", "ratio to cwalk", "target")
        widths = [max(len(str(r[i])) for r in self.rows + [head]) for i in range(len(head))]
        line = lambda r: "  ".join(str(c).ljust(w) for c, w in zip(r, widths))
        print(line(head))
        print(line(["-" * w for w in widths]))
        for r in self.rows:
            print(line(r))


def time_walks(args, table):
    bench, cli, cwalk = args.bench, args.cli, args.cwalk
    trees = {"20k": (f"{args.trees}/t20k", 7), "200k": (f"{args.trees}/t200k", 5)}
    if args.big == "1":
        trees["1M"] = (f"{args.trees}/t1m", 5)
    for name, (tree, pairs) in trees.items():
        ref = [cwalk, "size", tree]
        table.add("size walk, all depths", name, "cindral-bench size",
                  paired([bench, "size", tree], ref, pairs), "<= 1.10")
        if name != "20k":
            table.add("size walk, depth 5", name, "cindral-bench size 5",
                      paired([bench, "size", tree, "5"], [cwalk, "size", tree, "5"], pairs),
                      "<= 1.10")
            table.add("size walk, all depths", name, "du -s -b --apparent-size",
                      paired(["du", "-s", "-b", "--apparent-size", tree], ref, pairs))
            if shutil.which("ncdu"):
                table.add("size walk, all depths", name, "ncdu -0 -o /dev/null",
                          paired(["ncdu", "-0", "-o", "/dev/null", tree], ref, pairs))
            if shutil.which("gdu"):
                table.add("size walk, all depths", name, "gdu -n -p -s -a",
                          paired(["gdu", "-n", "-p", "-s", "-a", "--no-prefix", tree], ref, pairs))
        stop = "stop at 200" if name != "20k" else "no stop"
        large_ref = [cwalk, "large", tree]
        table.add(f"large files ({stop})", name, "cindral-bench large",
                  paired([bench, "large", tree], large_ref, pairs), "<= 1.10")
        table.add(f"large files ({stop})", name, "cindral-cli find_large_files",
                  paired([cli, "find_large_files", f'{{"dirPath":"{tree}","minSizeMb":50}}'],
                         large_ref, pairs))
        dups_ref = [cwalk, "dups", tree]
        table.add("duplicates", name, "cindral-bench dups",
                  paired([bench, "dups", tree], dups_ref, pairs), "<= 1.15")
        table.add("duplicates", name, "cindral-cli find_duplicates",
                  paired([cli, "find_duplicates", f'{{"dirPath":"{tree}"}}'], dups_ref, pairs))


def memory(args):
    bench = args.bench
    idle = min(peak_rss_kib([bench, "idle"]) for _ in range(3))
    print(f"\nPeak RSS (KiB; process baseline {idle}):")
    names = ["t20k", "t200k"] + (["t1m"] if args.big == "1" else [])
    for name in names:
        tree = f"{args.trees}/{name}"
        size_rss = statistics.median(peak_rss_kib([bench, "size", tree]) for _ in range(3))
        dups_rss = statistics.median(peak_rss_kib([bench, "dups", tree]) for _ in range(3))
        held = int(output_of([bench, "held", tree]))
        per_file = (dups_rss - idle) * 1024 / held if held else 0
        above_walk = (dups_rss - size_rss) * 1024 / held if held else 0
        print(f"  {name:6} size walk {size_rss:7.0f} (+{size_rss - idle:.0f})   duplicates "
              f"{dups_rss:7.0f} (+{dups_rss - idle:.0f}) holding {held} files: {per_file:.0f} B "
              f"per held file above the baseline, {above_walk:.0f} B above the bare walk "
              f"(target <= 64)")


def syscalls(args):
    if not shutil.which("strace"):
        return
    tree = f"{args.trees}/t20k"
    with tempfile.NamedTemporaryFile("r") as out:
        subprocess.run(["strace", "-c", "-f", "-o", out.name, args.bench, "size", tree],
                       check=True, stdout=subprocess.DEVNULL)
        report = out.read()
    counts = {m.group(2): int(m.group(1)) for m in
              re.finditer(r"^\s*[\d.]+\s+[\d.]+\s+\d+\s+(\d+)\s+(?:\d+\s+)?(\w+)\s*$", report, re.M)
              if m.group(2) != "total"}
    files = int(output_of([args.bench, "size", tree]).split()[1])
    stats = sum(v for k, v in counts.items() if "stat" in k)
    total = sum(counts.values())
    traced = subprocess.run(["strace", "-f", "-e", "trace=%stat", args.bench, "size", tree],
                            capture_output=True, text=True).stderr
    by_path = sum(1 for line in traced.splitlines() if tree in line)
    print(f"\nSyscalls, size walk of the 20k tree ({files} files): {total} in all, "
          f"{total / files:.2f} per file; stat-family {stats} ({stats - files:+d} beyond one per file); "
          f"stats naming a path under the tree {by_path} (at most the start); "
          + ", ".join(f"{k} {v}" for k, v in sorted(counts.items(), key=lambda kv: -kv[1])[:5]))


def main():
    parser = argparse.ArgumentParser()
    for flag in ("--bench", "--cli", "--cwalk", "--trees", "--big"):
        parser.add_argument(flag, required=True)
    args = parser.parse_args()
    table = Table()
    time_walks(args, table)
    print("Warm cache, one thread, paired runs; ratio = median of A/B per pair (min-max).\n")
    table.print()
    memory(args)
    syscalls(args)


if __name__ == "__main__":
    main()
