#!/usr/bin/env python3
"""Side-by-side timing of the product's walks and explore index against the reference walker.

Every comparison runs the tool (A) and the reference walker (B) as whole processes, after one
uncounted run of each, pair after pair with the order inside a pair alternating (A B, B A, ...),
so that drift on a shared machine lands on both. The ratio A/B is taken pair by pair; a row
prints its median and the range of the pairs, and is flagged when that range reaches past its
target: MISS when the median is past it too, NOISY when only some pairs are. Wall and CPU time
(user + system) come from wait4().

Our own programs (cindral-bench and the reference walker) also say how long their work took
inside the process, so a row of theirs has a second ratio without loading the process: the
product runs its walks inside a long-lived window, where libstdc++ and ICU are loaded once, and
on the 20k tree that loading is a few per cent of a search. Targets are judged on that ratio
where a row has it; the whole-process ratio stays beside it.
"""
import argparse
import json
import os
import re
import shutil
import statistics
import subprocess
import tempfile
import time

DROP_CACHES = "/proc/sys/vm/drop_caches"


def run_once(cmd, before=None):
    """Wall and CPU seconds of one run and the in-process seconds it reports (or None); a failing
    run ends the bench rather than time an error."""
    if before:
        before()
    start = time.perf_counter()
    proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    err = proc.stderr.read()
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    proc.stderr.close()
    if os.waitstatus_to_exitcode(status) != 0:
        raise SystemExit(f"failed: {' '.join(cmd)}")
    inside = re.search(rb"^elapsed ([\d.]+)$", err, re.M)
    return wall, usage.ru_utime + usage.ru_stime, float(inside.group(1)) if inside else None


class Pairs:
    def __init__(self, walls, cpus, ratios, cpu_ratios, ref_cpus, inside_ratios, ref_walls):
        self.wall = statistics.median(walls)
        self.ref_wall = statistics.median(ref_walls)
        self.cpu = statistics.median(cpus)
        self.ref_cpu = statistics.median(ref_cpus)
        self.whole = (statistics.median(ratios), min(ratios), max(ratios))
        self.inside = None
        if inside_ratios:
            self.inside = (statistics.median(inside_ratios), min(inside_ratios),
                           max(inside_ratios))
        # What targets and comparisons go by: the work alone where both sides report it.
        self.ratio, self.low, self.high = self.inside or self.whole
        self.cpu_ratio = statistics.median(cpu_ratios)


def paired(a, b, pairs, before=None, warm=True, inside_over_whole=False):
    """inside_over_whole: B reports no in-process time (another program), so A's in-process time
    is set against B's whole process."""
    if warm:
        run_once(a, before)
        run_once(b, before)
    walls, cpus, ratios, cpu_ratios, ref_cpus, inside_ratios, ref_walls = [], [], [], [], [], [], []
    for i in range(pairs):
        if i % 2 == 0:
            ra, rb = run_once(a, before), run_once(b, before)
        else:
            rb, ra = run_once(b, before), run_once(a, before)
        walls.append(ra[0])
        ref_walls.append(rb[0])
        cpus.append(ra[1])
        ref_cpus.append(rb[1])
        ratios.append(ra[0] / rb[0])
        cpu_ratios.append(ra[1] / rb[1] if rb[1] > 0 else float("nan"))
        if ra[2] is not None and rb[2]:
            inside_ratios.append(ra[2] / rb[2])
        elif ra[2] is not None and inside_over_whole:
            inside_ratios.append(ra[2] / rb[0])
    return Pairs(walls, cpus, ratios, cpu_ratios, ref_cpus, inside_ratios, ref_walls)


def verdict(result, target):
    """'<= x' targets: ok when every pair meets it, MISS when the median does not."""
    if not target:
        return ""
    limit = float(target.split()[-1])
    if result.high <= limit:
        return "ok"
    if result.ratio > limit:
        return "MISS" if result.low > limit else "MISS (NOISY)"
    return "NOISY"


class Table:
    head = ("workload", "tree", "tool", "wall s", "ratio (min-max)", "in-process", "CPU ratio",
            "target", "")

    def __init__(self):
        self.rows = []

    def add(self, workload, tree, tool, result, target="", flag=None):
        spread = lambda r: f"{r[0]:.2f} ({r[1]:.2f}-{r[2]:.2f})" if r else "-"
        self.rows.append((workload, tree, tool, f"{result.wall:.3f}", spread(result.whole),
                          spread(result.inside), f"{result.cpu_ratio:.2f}", target,
                          verdict(result, target) if flag is None else flag))

    def peer(self, workload, tree, tool, wall):
        """The B side of the pairs just above, by its median wall time."""
        self.rows.append((workload, tree, tool, f"{wall:.3f}", "B of the rows above", "", "", "",
                          ""))

    def note(self, workload, tree, tool, text):
        self.rows.append((workload, tree, tool, "-", text, "", "", "", ""))

    def print(self):
        widths = [max(len(str(r[i])) for r in self.rows + [self.head])
                  for i in range(len(self.head))]
        line = lambda r: "  ".join(str(c).ljust(w) for c, w in zip(r, widths)).rstrip()
        print(line(self.head))
        print(line(["-" * w for w in widths]))
        for r in self.rows:
            print(line(r))


def output_of(cmd):
    return subprocess.run(cmd, check=True, capture_output=True, text=True).stdout.strip()


def warm(tree, ref):
    """The tree's folders and inodes into the caches before its first pair."""
    for _ in range(2):
        run_once([ref, "size", tree])


def peers():
    """The usual tools on a whole tree, each as a user would run it for a total."""
    return [("du", lambda t: ["du", "-s", t], "du -s"),
            ("gdu", lambda t: ["gdu", "-n", "-p", t], "gdu -n -p (both cores)"),
            # -0: no progress screen; the walk and the export to /dev/null are the same.
            ("ncdu", lambda t: ["ncdu", "-0", "-o", "/dev/null", t], "ncdu -0 -o /dev/null")]


def dup_peers():
    """The usual duplicate finders, each verifying content as it does by default: jdupes and
    fdupes hash and then compare byte for byte; rmlint hashes (blake2b, its default paranoia),
    also looking for its other kinds of lint (empty files, broken links, ...), with its JSON
    report to /dev/null and no script written. rmlint syncs every file it reads and takes tens of
    seconds on the full tree where the others take one to a few, so it gets fewer pairs (last
    field: the share of the pairs, at least one)."""
    return [("jdupes", lambda t: ["jdupes", "-r", "-q", t], "jdupes -r -q", 1),
            ("rmlint", lambda t: ["rmlint", t, "-o", "json:/dev/null"], "rmlint -o json:/dev/null",
             0.4),
            ("fdupes", lambda t: ["fdupes", "-r", "-q", t], "fdupes -r -q", 1)]


def file_sets(path_sets):
    """Sets of paths as sets of (device, inode): names of one file are one, and a set that is
    only names of one file is no set."""
    sets = set()
    for paths in path_sets:
        files = frozenset((st.st_dev, st.st_ino) for st in map(os.lstat, paths))
        if len(files) > 1:
            sets.add(files)
    return sets


def jdupes_sets(tree):
    """jdupes prints each set one path a line, sets apart by a blank line."""
    sets = [[]]
    for line in subprocess.run(["jdupes", "-r", "-q", tree], check=True, capture_output=True,
                               text=True, errors="surrogateescape").stdout.splitlines():
        if line:
            sets[-1].append(line)
        elif sets[-1]:
            sets.append([])
    return file_sets(s for s in sets if s)


def our_sets(cli, tree):
    report = json.loads(output_of([cli, "duplicates", tree, "--min-size", "1", "--json"]))
    return file_sets([f["path"] for f in g["files"]] for g in report["groups"])


class Bench:
    def __init__(self, args):
        self.args = args
        self.table = Table()
        self.notes = []
        self.cpu_lines = []
        self.quick = args.quick == "1"
        self.trees = {"20k": (f"{args.trees}/t20k", 3 if self.quick else 10),
                      "200k": (f"{args.trees}/t200k", 3 if self.quick else 7)}
        if args.big == "1":
            self.trees["1M"] = (f"{args.trees}/t1m", 3 if self.quick else 5)

    # ---- the storage walks and searches ----

    def start_up(self, pairs):
        """What every row of ours carries before its walk: loading libstdc++ and ICU."""
        tree = self.trees["20k"][0]
        result = paired([self.args.bench, "idle"], [self.args.ref, "size", tree, "0"], pairs * 2)
        result.inside = None  # nothing inside to compare
        result.ratio, result.low, result.high = result.whole
        self.table.add("process start-up only", "-", "cindral-bench idle", result)

    def walks(self, name, tree, pairs):
        bench, cli, ref, add = self.args.bench, self.args.cli, self.args.ref, self.table.add
        size_ref = [ref, "size", tree]
        add("size walk, all depths", name, "cindral-bench size",
            paired([bench, "size", tree], size_ref, pairs), "<= 1.10")
        if name != "20k":
            add("size walk, depth 5", name, "cindral-bench size 5",
                paired([bench, "size", tree, "5"], [ref, "size", tree, "5"], pairs), "<= 1.10")
        stop = "stop at 200" if name != "20k" else "no stop"
        large_ref = [ref, "large", tree]
        add(f"large files ({stop})", name, "cindral-bench large",
            paired([bench, "large", tree], large_ref, pairs), "<= 1.10")
        add(f"large files ({stop})", name, "cindral-cli find_large_files (+start, JSON)",
            paired([cli, "find_large_files", f'{{"dirPath":"{tree}","minSizeMb":50}}'],
                   large_ref, pairs))
        dups_ref = [ref, "dups", tree]
        add("duplicates", name, "cindral-bench dups",
            paired([bench, "dups", tree], dups_ref, pairs), "<= 1.15")
        add("duplicates", name, "cindral-cli find_duplicates (+start, JSON)",
            paired([cli, "find_duplicates", f'{{"dirPath":"{tree}"}}'], dups_ref, pairs))

    # ---- the explore index beside the usual tools ----

    def explore(self, name, tree, pairs, cold=False):
        bench, ref = self.args.bench, self.args.ref
        before = drop_caches if cold else None
        workload = "explore, whole tree" + (", COLD" if cold else "")
        size_ref = [ref, "size", tree]
        builds, cpu = {}, {}
        for threads, target in ((1, ""), (2, "<= 0.65")):
            builds[threads] = paired([bench, "index", tree, str(threads)], size_ref, pairs,
                                     before, warm=not cold)
            label = f"index build, {threads} thread{'s' * (threads > 1)}"
            self.table.add(workload, name, label, builds[threads], "" if cold else target)
            cpu[label] = builds[threads].cpu
        cpu["refwalk size"] = statistics.median(b.ref_cpu for b in builds.values())
        for tool, command, label in peers():
            if not shutil.which(tool):
                self.table.note(workload, name, label, f"skipped: {tool} is not installed")
                continue
            result = paired(command(tree), size_ref, pairs, before, warm=not cold)
            self.table.add(workload, name, label, result, "> index (2)",
                           ahead_of(builds[2], result))
            cpu[label] = result.cpu
        entries = int(output_of([bench, "index", tree, "1"]).split()[0])
        self.cpu_lines.append(
            f"  {name:5}{' cold' if cold else ''} ({entries} entries): " + ", ".join(
                f"{label} {seconds / entries * 1e9:.0f} ns" for label, seconds in cpu.items()))

    # ---- verified duplicates beside jdupes, rmlint and fdupes ----

    def verified(self, name, tree, pairs, cold=False):
        """Each peer in pairs with the in-process verification; the fastest (jdupes) also with
        the whole CLI, warm."""
        bench, cli = self.args.bench, self.args.cli
        before = drop_caches if cold else None
        workload = "verified duplicates" + (", COLD" if cold else "")
        for tool, command, label, share in dup_peers():
            if not shutil.which(tool):
                self.table.note(workload, name, label, f"skipped: {tool} is not installed")
                continue
            ours = [("cindral-bench verify", [bench, "verify", tree])]
            if not cold and tool == "jdupes":
                ours.append(("cindral-cli duplicates --json (+start)",
                             [cli, "duplicates", tree, "--min-size", "1", "--json"]))
            walls = []
            for our_label, our_command in ours:
                result = paired(our_command, command(tree), max(1, round(pairs * share)), before,
                                warm=not cold, inside_over_whole=True)
                self.table.add(workload, name, f"{our_label} / {tool}", result, "<= 1.00")
                walls.append(result.ref_wall)
            self.table.peer(workload, name, label, statistics.median(walls))

    def verified_memory(self, name, tree):
        """Peak RSS above each program's own baseline (the same program on an empty folder, or
        the bench's idle mode), per candidate file (regular files of at least one byte, names of
        one file counted once), median of 3 (of 1 for rmlint on the tree)."""
        if not os.path.exists("/usr/bin/time"):
            return ["  skipped: GNU time (/usr/bin/time) is not installed"]
        bench, cli = self.args.bench, self.args.cli
        groups, copies, candidates, _ = (int(v) for v in output_of([bench, "verify", tree]).split())
        lines = [f"  {name}: {candidates} candidate files, {groups} verified groups of "
                 f"{copies} files"]
        tools = [("cindral-bench verify", lambda t: [bench, "verify", t] if t else [bench, "idle"]),
                 ("cindral-cli duplicates", lambda t: [cli, "duplicates", t or empty, "--min-size",
                                                       "1", "--json"])]
        tools = [(label, command, 3) for label, command in tools]
        tools += [(label, lambda t, c=command: c(t or empty), 3 if share == 1 else 1)
                  for tool, command, label, share in dup_peers() if shutil.which(tool)]
        figures = {}
        with tempfile.TemporaryDirectory() as empty:
            for label, command, runs in tools:
                base = statistics.median(peak_rss_kib(command(None), ok=(0, 1))
                                         for _ in range(3))
                peak = statistics.median(peak_rss_kib(command(tree)) for _ in range(runs))
                figures[label] = (base, peak, (peak - base) * 1024 / candidates)
        best_peer = min(v[2] for k, v in figures.items() if not k.startswith("cindral"))
        for label, (base, peak, per_file) in figures.items():
            mark = ""
            if label.startswith("cindral"):
                mark = f" [target <= {best_peer:.0f}: {'ok' if per_file <= best_peer else 'MISS'}]"
            lines.append(f"  {label:26} peak {peak:.0f} KiB, baseline {base:.0f} KiB: "
                         f"{per_file:.0f} B per candidate{mark}")
        return lines

    def verified_sanity(self, tree):
        ours, theirs = our_sets(self.args.cli, tree), jdupes_sets(tree)
        if ours == theirs:
            return (f"  the verified groups equal jdupes' sets: {len(ours)} sets of files "
                    f"(device, inode), hard links of one file counted once on both sides")
        self.notes.append(f"VERIFIED GROUPS DIFFER from jdupes' sets on {tree}: "
                          f"{len(ours - theirs)} only ours, {len(theirs - ours)} only jdupes'")
        return "  DIFFER (see the end)"

    # ---- memory and CPU of the index ----

    def index_figures(self, name, tree, runs):
        """Median figures of `runs` builds per thread count, each in a fresh process."""
        lines = []
        for threads in (1, 2):
            rows = [output_of([self.args.bench, "index", tree, str(threads)]).split()
                    for _ in range(runs)]
            cols = list(zip(*rows))
            entries, _, names, base = (int(cols[i][0]) for i in range(4))
            peak = statistics.median(int(v) for v in cols[4])
            build = statistics.median(float(v) for v in cols[5])
            cpu = statistics.median(float(v) for v in cols[6])
            totals = {(r[7], r[8], r[9]) for r in rows}
            per_entry = (peak - names) / entries
            lines.append(
                f"  {name:5} {threads} thread{'s' * (threads > 1)}: {entries} entries, build "
                f"{build:.3f} s, CPU {cpu:.3f} s = {cpu / entries * 1e9:.0f} ns per entry; peak "
                f"{peak / 2**20:.1f} MiB above a baseline of {base / 2**20:.1f} MiB = "
                f"{peak / entries:.1f} B per entry, {per_entry:.1f} B without the names "
                f"({names / 2**20:.1f} MiB) [target <= 48: {'ok' if per_entry <= 48 else 'MISS'}]")
            self.check_totals(name, tree, threads, totals)
        return lines

    def check_totals(self, name, tree, threads, totals):
        """Every build of a tree, whatever its thread count, must give du's totals."""
        apparent = output_of(["du", "-s", "-B1", "--apparent-size", tree]).split()[0]
        disk = output_of(["du", "-s", "-B1", tree]).split()[0]
        if totals != {(apparent, disk, "1")}:
            self.notes.append(f"INDEX TOTALS DIFFER on {name} with {threads} thread(s): "
                              f"{sorted(totals)} against du's {apparent} apparent, {disk} disk")

    # ---- the old searches' memory and the size walk's system calls ----

    def search_memory(self):
        if not os.path.exists("/usr/bin/time"):
            return ["  skipped: GNU time (/usr/bin/time) is not installed"]
        bench = self.args.bench
        idle = min(peak_rss_kib([bench, "idle"]) for _ in range(3))
        lines = [f"  process baseline {idle} KiB"]
        for name in self.trees:
            tree = self.trees[name][0]
            size_rss = statistics.median(peak_rss_kib([bench, "size", tree]) for _ in range(3))
            dups_rss = statistics.median(peak_rss_kib([bench, "dups", tree]) for _ in range(3))
            held = int(output_of([bench, "held", tree]))
            per_file = (dups_rss - idle) * 1024 / held if held else 0
            above_walk = (dups_rss - size_rss) * 1024 / held if held else 0
            lines.append(
                f"  {name:5} size walk {size_rss:.0f} KiB (+{size_rss - idle:.0f}); duplicates "
                f"{dups_rss:.0f} KiB (+{dups_rss - idle:.0f}) holding {held} files: "
                f"{per_file:.0f} B per held file above the baseline, {above_walk:.0f} B above "
                f"the bare walk (target <= 64)")
        return lines

    def syscalls(self):
        if not shutil.which("strace"):
            return "  skipped: strace is not installed"
        bench, tree = self.args.bench, self.trees["20k"][0]
        with tempfile.NamedTemporaryFile("r") as out:
            subprocess.run(["strace", "-c", "-f", "-o", out.name, bench, "size", tree],
                           check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            report = out.read()
        counts = {m.group(2): int(m.group(1)) for m in re.finditer(
            r"^\s*[\d.]+\s+[\d.]+\s+\d+\s+(\d+)\s+(?:\d+\s+)?(\w+)\s*$", report, re.M)
            if m.group(2) != "total"}
        files = int(output_of([bench, "size", tree]).split()[1])
        stats = sum(v for k, v in counts.items() if "stat" in k)
        total = sum(counts.values())
        traced = subprocess.run(["strace", "-f", "-e", "trace=%stat", bench, "size", tree],
                                capture_output=True, text=True).stderr
        by_path = sum(1 for line in traced.splitlines() if tree in line)
        top = ", ".join(f"{k} {v}" for k, v in sorted(counts.items(), key=lambda kv: -kv[1])[:5])
        return (f"  size walk of the 20k tree ({files} files): {total} in all, "
                f"{total / files:.2f} per file; stat-family {stats} ({stats - files:+d} beyond "
                f"one per file); stats naming a path under the tree {by_path} (at most the "
                f"start); {top}")

    def run(self):
        started = time.monotonic()
        load = load_text()
        dups = self.run_verified()
        if self.args.only == "dups":
            self.print_head(load, started)
            self.print_verified(*dups)
            return self.finish()
        self.start_up(self.trees["20k"][1])
        for name, (tree, pairs) in self.trees.items():
            warm(tree, self.args.ref)
            self.walks(name, tree, pairs)
            if name != "20k":
                self.explore(name, tree, pairs)
        figures = self.index_figures("200k", self.trees["200k"][0], 3)
        million = f"{self.args.trees}/t1m"
        if self.quick:
            figures.append("  1M    skipped in quick mode")
        elif not os.path.exists(f"{million}.done"):
            figures.append(f"  1M    skipped: no finished 1M-file tree in {self.args.trees}")
        else:
            warm(million, self.args.ref)
            figures += self.index_figures("1M", million, 2)
        memory = self.search_memory()
        calls = self.syscalls()
        cold = None
        if self.quick:
            cold = "skipped in quick mode"
        elif not can_drop_caches():
            cold = f"skipped: the caches cannot be dropped here ({DROP_CACHES} is not writable)"
        else:
            self.explore("200k", self.trees["200k"][0], 3, cold=True)
        self.print_head(load, started)
        self.table.print()
        if cold:
            print(f"\nCold-cache rows {cold}.")
        print("\nExplore index, in-process (build only; peak = VmHWM above the RSS just before "
              "the build; names = the bytes of every name with its terminator):")
        print("\n".join(figures))
        print("\nCPU time (user + system) per index entry, whole processes, medians of the pairs:")
        print("\n".join(self.cpu_lines))
        print("\nPeak RSS of the searches (GNU time, median of 3):")
        print("\n".join(memory))
        print("\nSystem calls:")
        print(calls)
        self.print_verified(*dups)
        self.finish()

    def run_verified(self):
        """The verified-duplicates rows go in a table of their own (their B is another tool)."""
        main, self.table = self.table, Table()
        name = "dups-q" if self.quick else "dups"
        tree, pairs = self.args.dups, 3 if self.quick else 5
        self.verified(name, tree, pairs)
        memory = self.verified_memory(name, tree)
        sanity = self.verified_sanity(tree)
        if self.quick:
            cold = "skipped in quick mode"
        elif not can_drop_caches():
            cold = f"skipped: the caches cannot be dropped here ({DROP_CACHES} is not writable)"
        else:
            cold = None
            self.verified(name, tree, 2, cold=True)
        rows, self.table = self.table, main
        return rows, memory, sanity, cold

    def print_verified(self, rows, memory, sanity, cold):
        print("\nVerified duplicates (every file of at least 1 byte) beside the usual finders: "
              "A = ours, B = the tool in the row below them; cindral-bench verify's in-process "
              "column is its work alone over B's whole process, and its target goes by that; "
              "the CLI's by whole processes. Target: faster than every peer.")
        print()
        rows.print()
        if cold:
            print(f"\nCold-cache rows {cold}.")
        print("\nPeak RSS of the verification (GNU time, median of 3, rmlint 1; baseline = the same "
              "program on an empty folder, cindral-bench idle for the bench; target: no more per "
              "candidate than the leanest peer):")
        print("\n".join(memory))
        print("\nGroups against jdupes:")
        print(sanity)

    def print_head(self, load, started):
        print(f"Paired runs; ratio = median of A/B per pair (min-max of the pairs), A = the tool, "
              f"B = the reference walker (refwalk, one thread, the same work: size, large or "
              f"dups), whole processes; in-process = the same for the work alone, as our "
              f"programs report it (targets go by it where present; '> index (2)' compares whole "
              f"processes). Warm cache unless COLD. Load average at the start {load}, at the end "
              f"{load_text()} ({os.cpu_count()} cores); {time.monotonic() - started:.0f} s.")
        if busy(load) or busy(load_text()):
            print("The machine was busy: wall ratios, and most of all those of two threads, "
                  "say less than the CPU ratios here.")
        print()

    def finish(self):
        for note in self.notes:
            print(f"\n{note}")
        if self.notes:
            raise SystemExit(1)


def ahead_of(build, tool):
    """Whether the 2-thread index build beats a tool, both as whole processes: every pair apart,
    or only the medians."""
    (build_ratio, _, build_high), (tool_ratio, tool_low, _) = build.whole, tool.whole
    if build_high < tool_low:
        return "ahead"
    if build_ratio < tool_ratio:
        return "ahead (NOISY)"
    return "BEHIND"


def peak_rss_kib(cmd, ok=(0,)):
    """GNU time's figure: wait4 in this process would count the forked Python before exec."""
    run = subprocess.run(["/usr/bin/time", "-f", "%M"] + cmd, stdout=subprocess.DEVNULL,
                         stderr=subprocess.PIPE, text=True)
    if run.returncode not in ok:
        raise SystemExit(f"failed: {' '.join(cmd)}")
    err = run.stderr
    return int(err.strip().splitlines()[-1])


def can_drop_caches():
    try:
        with open(DROP_CACHES, "w") as f:
            f.write("1")
        return True
    except OSError:
        return False


def drop_caches():
    os.sync()
    with open(DROP_CACHES, "w") as f:
        f.write("3")


def busy(load):
    return float(load.split()[0]) > 0.75 * (os.cpu_count() or 1)


def load_text():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def main():
    parser = argparse.ArgumentParser()
    for flag in ("--bench", "--cli", "--ref", "--trees", "--big", "--quick", "--dups"):
        parser.add_argument(flag, required=True)
    parser.add_argument("--only", default="", help="dups: the verified-duplicates rows alone")
    Bench(parser.parse_args()).run()


if __name__ == "__main__":
    main()
