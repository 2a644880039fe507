#!/usr/bin/env python3
"""Times mirt beside rsync -a --delete and cp -a on the same trees, and
beside rsync -a and rsync -rt on a share and a stick, and writes the
medians, ratios, processor time, peak memory and system calls per entry.

  measure.py MIRT SLOW_LIBRARY WORKDIR OUTDIR [--runs N] [--only NAME,...] [--limit LIMIT]

The tools take turns within each round (mirt, rsync, cp, then again), so a
neighbour's load on a shared machine falls on all of them alike and the
ratios hold better than the absolute times. Warm rows throw a first round
away; cold rows drop the page cache before every timed run instead; the
high-latency row runs each tool with SLOW_LIBRARY preloaded, which makes
every metadata call below that tool's destination wait a fixed time. The
media rows mount their destination first (bench/media.py); a cold one is
mounted anew before every timed run. The first-backup, cold and day rows
keep source and destination on an ext4 image of their own, where it can be
made. After its timed runs each row runs every tool once more under
strace -c -f, untimed, beside LIMIT (the floor), to count its calls.

A row whose tool or check fails is written as failed with the reason, the
other rows go on, and the exit status is 1.
"""

import argparse
import contextlib
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import time

import media

HERE = os.path.dirname(os.path.abspath(__file__))
TREE = os.path.join(HERE, "tree.py")

# Workload: tree shape, kind of run, cache (warm, cold or slow destination),
# whether it gets a file system of its own, and the time ratios it should
# meet. Every row should also take no more processor time than rsync.
FIRST_BACKUP = [("cp", 0.8), ("rsync", 0.5)]
WORKLOADS = [
    dict(name="small first backup", shape="small", kind="first", own_fs=True, targets=FIRST_BACKUP),
    dict(name="small no-change restore", shape="small", kind="same", targets=[("rsync", 0.4)]),
    dict(name="small restore after 1% change", shape="small", kind="changed", targets=[("rsync", 0.5)]),
    dict(name="small restore after a day's changes", shape="small", kind="day", group="day", own_fs=True,
         targets=[("rsync", 0.5)]),
    # A cold row makes the same calls as its warm twin, only slower, and
    # under strace every call is slow: counting them again doubles the cost.
    dict(name="small first backup, cold", shape="small", kind="first", cache="cold", own_fs=True,
         targets=FIRST_BACKUP, calls_as="small first backup"),
    dict(name="small no-change restore, cold", shape="small", kind="same", cache="cold", own_fs=True,
         targets=[("rsync", 0.4)], calls_as="small no-change restore"),
    dict(name="5,000 files no-change restore, 0.5 ms a call", shape="share", kind="same", cache="slow",
         targets=[("rsync", 0.2)]),
    dict(name="large first backup", shape="large", kind="first", own_fs=True, targets=[("cp", 1.1), ("rsync", 0.5)]),
    dict(name="large no-change restore", shape="large", kind="same", targets=[]),
    # Memory only: one run each keeps the time bounded.
    dict(name="500,000 files no-change restore", shape="huge", kind="same", targets=[], runs=1,
         memory_against="small no-change restore"),
    dict(name="5,000 files no-change restore to a share (sshfs)", shape="share", kind="same", medium="sshfs",
         targets=[("rsync", 0.5)]),
    dict(name="5,000 files no-change restore to a share (sshfs), cold", shape="share", kind="same",
         medium="sshfs", cache="cold", targets=[], calls_as="5,000 files no-change restore to a share (sshfs)"),
    dict(name="5,000 files no-change restore to an exFAT stick", shape="share", kind="same", medium="exfat",
         targets=[]),
    dict(name="5,000 files no-change restore to an exFAT stick, cold", shape="share", kind="same",
         medium="exfat", cache="cold", targets=[], calls_as="5,000 files no-change restore to an exFAT stick"),
]

# The wait of every metadata call below the destination in the slow row:
# a file share on a local network.
SLOW_MICROSECONDS = 500

# Memory that grew with the tree would grow tenfold from the small tree to
# the huge one; what may move is the handful of threads and buffers.
FLAT_MEMORY = 1.5

TOOLS = ("mirt", "rsync", "rsync-sync", "rsync-rt", "cp")
HEADINGS = {"mirt": "mirt", "rsync": "rsync", "rsync-sync": "rsync + sync -f", "rsync-rt": "rsync -rt", "cp": "cp",
            "mirt-w0": "mirt, no workers", "floor": "floor"}
COUNTED = ("mirt", "mirt-w0", "rsync", "rsync-sync", "rsync-rt", "cp", "floor")
FLOOR = {"first": "copy", "same": "walk", "changed": "sync", "day": "sync"}
# The slow row's library makes calls of its own: its waits, and the look-ups
# that name the directory a descriptor stands for.
PRELOAD_CALLS = ("nanosleep", "clock_nanosleep", "readlink", "getcwd")


class Failed(Exception):
    """A tool, a preparation or a check failed; its row is written as failed."""


class Bench:
    """What every row is given: the programs, the work directory, the number of runs."""

    def __init__(self, args):
        self.mirt = os.path.abspath(args.mirt)
        self.slow = os.path.abspath(args.slow_library)
        self.limit = os.path.abspath(args.limit) if args.limit else None
        self.work = args.work
        self.out = args.out
        self.runs = args.runs
        self.count = args.calls
        self.log = os.path.join(args.work, "run.log")


def remove(path):
    if os.path.lexists(path):
        shutil.rmtree(path)


def tail(log, lines=3):
    with open(log, "rb") as f:
        return " | ".join(f.read().decode(errors="replace").strip().splitlines()[-lines:])


def call(args, env=None, stdout=None, stderr=None):
    """Status and captured error output of args, run in a process group of
    its own that goes with it when this run is stopped (SIGTERM, ^C): GNU
    time and strace outlive a signal and leave their child running, which
    would hold a file system about to be taken down."""
    child = subprocess.Popen(args, env=env, stdout=stdout, stderr=stderr, start_new_session=True)
    try:
        _, err = child.communicate()
    except BaseException:
        os.killpg(child.pid, signal.SIGKILL)
        child.wait()
        raise
    return child.returncode, (err or b"").decode(errors="replace")


def step(args, what):
    """An untimed step a row needs (a tree, a mirror, a reset)."""
    try:
        status, err = call(args, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    except OSError as e:
        raise Failed("%s: %s: %s" % (what, args[0], e))
    if status != 0:
        raise Failed("%s: %s ended with status %d: %s" % (what, " ".join(args), status, err.strip()[-400:]))


def drop_caches():
    """Empties the page cache and the inode and name caches, so the next run
    reads every directory and inode from the device. False where refused."""
    os.sync()
    try:
        with open("/proc/sys/vm/drop_caches", "w") as f:
            f.write("3\n")
        return True
    except OSError:
        return False


def before_run(cold, made):
    """False where a cold run was asked for and the cache could not be dropped."""
    if cold and made:
        media.remount(made)
        return True
    if cold:
        return drop_caches()
    # The last run's writes go to disk now, not during this one.
    os.sync()
    return True


def timed(args, log, env=None, may_fail=False):
    """Wall seconds, peak resident KiB and processor seconds (user and
    system) of one run, its helpers included. GNU time reports the largest
    of its child and the children that one waited for; measuring from
    Python instead would count the interpreter that the child was forked
    from."""
    report = log + ".time"
    with open(log, "wb") as out:
        start = time.perf_counter()
        status, _ = call(["/usr/bin/time", "-f", "%M %U %S", "-o", report] + args, env, out, subprocess.STDOUT)
        seconds = time.perf_counter() - start
    # On a stick rsync -a ends with 23 on every run: the owners it cannot set.
    if status != 0 and not may_fail:
        raise Failed("%s ended with status %d: %s" % (" ".join(args), status, tail(log)))
    with open(report) as f:
        kib, user, system = f.read().split()[-3:]
    return seconds, int(kib), float(user) + float(system)


def counted(args, log, env=None, may_fail=False, leave_out=()):
    """The system calls of one run, all its processes and threads, by name."""
    trace = log + ".strace"
    with open(log, "wb") as out:
        status, _ = call(["strace", "-c", "-f", "-o", trace, "--"] + args, env, out, subprocess.STDOUT)
    if status != 0 and not may_fail:
        raise Failed("%s under strace ended with status %d: %s" % (" ".join(args), status, tail(log)))
    calls = {}
    with open(trace) as f:
        for line in f:
            # % time, seconds, usecs/call, calls, [errors,] name
            fields = line.split()
            if len(fields) >= 5 and fields[0][0].isdigit() and fields[-1] != "total":
                calls[fields[-1]] = calls.get(fields[-1], 0) + int(fields[3])
    if not calls:
        raise Failed("strace counted no calls of %s; see %s" % (" ".join(args), trace))
    return {name: n for name, n in calls.items() if name not in leave_out}


def entries(root):
    return sum(len(dirs) + len(files) for _, dirs, files in os.walk(root))


def ensure_tree(place, shape):
    path = os.path.join(place, "src-" + shape)
    if not os.path.isdir(path):
        step([sys.executable, TREE, "make", path + ".making", "--shape", shape], "making the %s tree" % shape)
        os.rename(path + ".making", path)
    return path


def ensure_changed(source):
    path = source + "-changed"
    if not os.path.isdir(path):
        step(["cp", "-a", source + "/.", path + ".making"], "copying the tree to change")
        step([sys.executable, TREE, "change", path + ".making", "--percent", "1"], "changing 1% of the tree")
        os.rename(path + ".making", path)
    return path


def first_backup(mirt):
    return {
        "mirt": lambda s, d: [mirt, s, d],
        "rsync": lambda s, d: ["rsync", "-a", "--delete", s + "/", d + "/"],
        # The durable peer: mirt's runs end with their copies on disk.
        "rsync-sync": lambda s, d: ["sh", "-c", 'rsync -a --delete "$1/" "$2/" && sync -f "$2"', "sh", s, d],
        "rsync-rt": lambda s, d: ["rsync", "-rt", "--delete", s + "/", d + "/"],
        "cp": lambda s, d: ["cp", "-a", s + "/.", d],
    }


def restore(mirt):
    commands = first_backup(mirt)
    commands["mirt"] = lambda s, d: [mirt, s, d, "restore"]
    del commands["cp"]
    return commands


def plan(workload, bench, place, made):
    """Per tool: (prepare, command). prepare runs untimed before each run.
    Also each tool's destination and the tree restored from."""
    source = ensure_tree(place, workload["shape"])
    into = made.mount if made else place
    dest = {t: os.path.join(into, "dst-%s-%s" % (workload["shape"], t)) for t in TOOLS}
    first = first_backup(bench.mirt)
    # A medium is what rsync -rt is for; elsewhere rsync -a is the peer.
    tools = ("mirt", "rsync", "rsync-rt") if made else ("mirt", "rsync")
    again = restore(bench.mirt)
    steps = {}
    if workload["kind"] == "first":
        for t in tools + ("cp",):
            steps[t] = (lambda d=dest[t]: remove(d), first[t](source, dest[t]))
        return steps, dest, source
    if workload["kind"] == "same":
        for t in tools:
            steps[t] = (lambda t=t: ensure_mirror(first[t](source, dest[t]), dest[t], HEADINGS[t]),
                        again[t](source, dest[t]))
        return steps, dest, source
    changed = ensure_changed(source)
    for t in tools:
        # Back to the unchanged mirror before each run, by a tool that is not
        # being timed here.
        reset = ["rsync", "-a", "--delete", source + "/", dest[t] + "/"]
        steps[t] = (lambda r=reset: step(r, "resetting the mirror"), again[t](changed, dest[t]))
    return steps, dest, changed


def ensure_mirror(command, path, tool):
    """The mirror a no-change row restores over, made once by the tool itself."""
    if os.path.isdir(path):
        return
    try:
        # On a stick rsync -a fails on the owners and leaves a mirror all the same.
        call(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    except OSError as e:
        raise Failed("making the mirror: %s: %s" % (command[0], e))
    if not os.path.isdir(path):
        raise Failed("%s made no mirror at %s" % (tool, path))


def same_tree(a, b):
    """Names, kinds, sizes and nanosecond times agree below a and b."""
    def listing(root):
        found = {}
        for here, dirs, files in os.walk(root):
            for n in dirs + files:
                p = os.path.join(here, n)
                st = os.lstat(p)
                found[os.path.relpath(p, root)] = (st.st_mode, st.st_size if not os.path.isdir(p) else 0,
                                                   st.st_mtime_ns if not os.path.isdir(p) else 0)
        return found
    return listing(a) == listing(b)


def environment(workload, destination, slow_library, workers=None):
    """The environment a tool runs in: for the slow row, with the library
    that makes the calls below its destination wait."""
    if workload.get("cache") != "slow" and workers is None:
        return None
    env = dict(os.environ)
    if workload.get("cache") == "slow":
        env.update(LD_PRELOAD=slow_library, SLOW_BELOW=os.path.realpath(destination),
                   SLOW_MICROSECONDS=str(SLOW_MICROSECONDS))
    if workers is not None:
        env["MIRT_WORKERS"] = str(workers)
    return env


class Rounds:
    """What each tool's timed runs gave, and why a tool that failed stopped."""

    def __init__(self, tools, log):
        self.log = log
        self.times = {t: [] for t in tools}
        self.cpu = {t: [] for t in tools}
        self.memory = {t: [] for t in tools}
        self.failed = {}

    def run(self, tool, prepare, command, env=None, may_fail=False, keep=True):
        """One timed run of tool, unless it failed before; a failure stops it for the row."""
        if tool in self.failed:
            return
        try:
            prepare()
            seconds, kib, busy = timed(command(), self.log, env, may_fail)
        except Failed as e:
            self.failed[tool] = str(e)
            return
        if keep:
            self.times[tool].append(seconds)
            self.cpu[tool].append(busy)
            self.memory[tool].append(kib)

    def summary(self, name, runs):
        kept = [t for t, v in self.times.items() if v and t not in self.failed]
        return {
            "name": name,
            "workload": name,
            "runs": runs,
            "median_s": {t: statistics.median(self.times[t]) for t in kept},
            "cpu_s": {t: statistics.median(self.cpu[t]) for t in kept},
            "peak_mib": {t: max(self.memory[t]) / 1024 for t in kept},
            "failed_tools": dict(self.failed),
        }


def count_calls(runs, source, bench, cold=False, made=None, may_fail=False, leave_out=(), skip=()):
    """Calls per source entry of each (label, prepare, command, env, cleanup),
    each run once, untimed, after the same preparation as a timed run; a
    failure is written in its cell and the row goes on."""
    total = entries(source)
    calls = {}
    start = time.monotonic()
    for label, prepare, command, env, cleanup in runs:
        if label in skip:
            calls[label] = {"failed": "not counted: its timed runs failed"}
            continue
        try:
            prepare()
            before_run(cold, made)
            by_name = counted(command, bench.log, env, may_fail=may_fail, leave_out=leave_out)
            calls[label] = {"calls": sum(by_name.values()), "per_entry": sum(by_name.values()) / total,
                            "by_name": by_name}
        except Failed as e:
            calls[label] = {"failed": str(e)}
        finally:
            if cleanup:
                with contextlib.suppress(Failed, OSError):
                    cleanup()
    return {"entries": total, "calls": calls, "counting_s": time.monotonic() - start}


def run_workload(workload, bench, place, made=None):
    if workload["kind"] == "day":
        return run_days(workload, bench, place)
    steps, dest, source = plan(workload, bench, place, made)
    rounds = Rounds(steps, bench.log)
    count = workload.get("runs", bench.runs)
    cold = workload.get("cache") == "cold"
    dropped = [True]
    # A warm row throws its first round away, to warm the cache.
    discard = 0 if "runs" in workload or cold else 1

    def prepared(prepare):
        def both():
            prepare()
            dropped[0] = before_run(cold, made) and dropped[0]
        return both

    for round_number in range(count + discard):
        for tool, (prepare, command) in steps.items():
            rounds.run(tool, prepared(prepare), lambda c=command: c, environment(workload, dest[tool], bench.slow),
                       may_fail=bool(made), keep=round_number >= discard)
    # A medium keeps coarser times and fewer modes than the source.
    if ("mirt" not in rounds.failed and workload["shape"] != "huge" and not made
            and not same_tree(source, dest["mirt"])):
        rounds.failed["mirt"] = "mirt's copy differs from %s after '%s'" % (source, workload["name"])
    result = rounds.summary(workload["name"], count)
    if cold and not dropped[0]:
        result["name"] += " (dropping the cache was refused: warm)"

    if not bench.count or workload.get("calls_as"):
        if bench.count:
            result["calls_as"] = workload["calls_as"]
        return result
    kind = workload["kind"]
    runs = [(t, prepare, command, environment(workload, dest[t], bench.slow), None)
            for t, (prepare, command) in steps.items()]
    mine = dest["mirt"]
    if kind == "first":
        into = os.path.dirname(mine)
        w0, floor = (os.path.join(into, "dst-%s-%s" % (workload["shape"], label)) for label in ("mirt-w0", "floor"))
        runs.append(("mirt-w0", lambda: remove(w0), [bench.mirt, source, w0], environment(workload, w0, bench.slow, 0),
                     lambda: remove(w0)))
        if bench.limit:
            runs.append(("floor", lambda: remove(floor), [bench.limit, "copy", source, floor],
                         environment(workload, floor, bench.slow), lambda: remove(floor)))
    else:
        # Over mirt's own mirror, reset first where the row resets it.
        prepare = steps["mirt"][0]
        runs.append(("mirt-w0", prepare, steps["mirt"][1], environment(workload, mine, bench.slow, 0), None))
        if bench.limit:
            runs.append(("floor", prepare, [bench.limit, FLOOR[kind], source, mine],
                         environment(workload, mine, bench.slow), prepare))
    result.update(count_calls(runs, source, bench, cold, made, may_fail=bool(made),
                              leave_out=PRELOAD_CALLS if workload.get("cache") == "slow" else (),
                              skip=rounds.failed))
    result["floor"] = FLOOR[kind]
    return result


def run_days(workload, bench, place):
    """One source changed a working day at a time; every tool keeps a mirror
    of its own, made by itself, and brings it up to each day in turn. After
    each day every mirror must equal the source, so each tool starts the
    next day from the same tree as the others. The first day warms the
    cache and is thrown away; one more, untimed, is counted."""
    source = os.path.join(place, "src-days")
    tools = ("mirt", "rsync", "rsync-sync")
    dest = {t: os.path.join(place, "dst-days-" + t) for t in tools + ("mirt-w0", "floor")}
    for path in [source] + list(dest.values()):
        remove(path)
    step(["cp", "-a", ensure_tree(place, workload["shape"]) + "/.", source], "copying the tree for the days")
    first = first_backup(bench.mirt)
    again = restore(bench.mirt)
    rounds = Rounds(tools, bench.log)
    for t in tools:
        rounds.run(t, lambda: None, lambda t=t: first[t](source, dest[t]), keep=False)
    days = bench.runs + 1

    def next_day(number):
        step([sys.executable, TREE, "day", source, "--day", str(number)], "day %d's changes" % number)

    for number in range(1, days + 1):
        next_day(number)
        # Each day another tool goes first.
        for t in tools[number % len(tools):] + tools[:number % len(tools)]:
            rounds.run(t, lambda: before_run(False, None), lambda t=t: again[t](source, dest[t]), keep=number > 1)
        for t in tools:
            if t not in rounds.failed and not same_tree(source, dest[t]):
                rounds.failed[t] = "%s's mirror differs from the source after day %d" % (HEADINGS[t], number)
    result = rounds.summary(workload["name"], bench.runs)
    if not bench.count:
        return result

    # The counted day, with copies of mirt's mirror for the runs that have none.
    runs = [(t, lambda: None, again[t](source, dest[t]), None, None) for t in tools]
    if "mirt" not in rounds.failed:
        step(["cp", "-a", dest["mirt"] + "/.", dest["mirt-w0"]], "copying mirt's mirror")
        runs.append(("mirt-w0", lambda: None, again["mirt"](source, dest["mirt-w0"]),
                     environment(workload, None, None, 0), None))
        if bench.limit:
            step(["cp", "-a", dest["mirt"] + "/.", dest["floor"]], "copying mirt's mirror")
            runs.append(("floor", lambda: None, [bench.limit, "sync", source, dest["floor"]], None, None))
    next_day(days + 1)
    result.update(count_calls(runs, source, bench, skip=rounds.failed))
    result["floor"] = FLOOR["day"]
    for path in [source] + list(dest.values()):
        remove(path)
    return result


def verdicts(r, results):
    """Each target of a row, met or MISSED."""
    med, cpu, mem = r["median_s"], r["cpu_s"], r["peak_mib"]
    if "mirt" not in med:
        return ["mirt FAILED"]
    said = []
    for tool, limit in r["targets"]:
        if tool in med:
            said.append("%s <= %.1f: %s" % (HEADINGS[tool], limit, "met" if med["mirt"] / med[tool] <= limit
                                            else "MISSED"))
    if "rsync" in cpu:
        said.append("cpu <= rsync: %s" % ("met" if cpu["mirt"] <= cpu["rsync"] else "MISSED"))
    against = r.get("memory_against")
    if against:
        base = [b for b in results if b.get("workload") == against and "mirt" in b.get("peak_mib", {})]
        if base:
            said.append("peak <= %.1f x %s: %s" % (FLAT_MEMORY, against, "met" if mem["mirt"] <= FLAT_MEMORY *
                                                    base[0]["peak_mib"]["mirt"] else "MISSED"))
        else:
            said.append("peak flat: no '%s' row to compare with" % against)
    return said


def present(results, keys, order):
    return [t for t in order if any(t in r.get(key, {}) for r in results for key in keys)]


def table(results):
    tools = present(results, ("median_s", "failed_tools"), TOOLS)
    peers = [t for t in tools if t != "mirt"]
    lines = [
        "| workload | %s | %s | target | cpu s %s | peak MiB %s |" % (
            " | ".join(HEADINGS[t] for t in tools), " | ".join("mirt/" + HEADINGS[t] for t in peers),
            " / ".join(HEADINGS[t] for t in tools), " / ".join(HEADINGS[t] for t in tools)),
        "|---|" + "---:|" * (len(tools) + len(peers)) + "---|---:|---:|",
    ]
    for r in results:
        if "failed" in r:
            lines.append("| %s | FAILED (below) |" % r["name"])
            continue
        med, cpu, mem = r["median_s"], r["cpu_s"], r["peak_mib"]

        def cell(t):
            return "%.3f s" % med[t] if t in med else "FAILED" if t in r["failed_tools"] else "-"

        def ratio(t):
            return "%.2f" % (med["mirt"] / med[t]) if t in med and "mirt" in med else "-"

        lines.append("| %s | %s | %s | %s | %s | %s |" % (
            r["name"], " | ".join(cell(t) for t in tools), " | ".join(ratio(t) for t in peers),
            "; ".join(verdicts(r, results)) or "-",
            " / ".join("%.2f" % cpu[t] if t in cpu else "-" for t in tools),
            " / ".join("%.1f" % mem[t] if t in mem else "-" for t in tools)))
    return "\n".join(lines) + "\n"


def calls_table(results):
    counted_rows = [r for r in results if "calls" in r or "calls_as" in r]
    if not counted_rows:
        return ""
    labels = present(counted_rows, ("calls",), COUNTED)
    lines = ["| workload | entries | %s |" % " | ".join(HEADINGS[t] for t in labels),
             "|---|---:|" + "---:|" * len(labels)]
    for r in counted_rows:
        if "calls_as" in r:
            lines.append("| %s | the calls of '%s' |" % (r["name"], r["calls_as"]))
            continue
        def cell(t):
            got = r["calls"].get(t)
            if got is None:
                return "-"
            if "failed" in got:
                return "FAILED"
            said = "%.2f" % got["per_entry"]
            # The threads' hand-overs, apart from the file calls the floor makes.
            futex = got["by_name"].get("futex", 0) / r["entries"]
            if futex >= 0.05:
                said += " (%.2f futex)" % futex
            return said + (" (%s)" % r["floor"] if t == "floor" else "")
        lines.append("| %s | %s | %s |" % (r["name"], format(r["entries"], ","), " | ".join(cell(t) for t in labels)))
    return "\n".join(lines) + "\n"


def memory_line(results):
    """The small and huge no-change peaks side by side, where both ran."""
    def both(b):
        return {"mirt", "rsync"} <= set(b.get("peak_mib", {}))

    for r in results:
        against = r.get("memory_against")
        base = [b for b in results if b.get("workload") == against and both(b)]
        if against and base and both(r):
            return ("Peak memory of a no-change restore, %s against %s: mirt %.1f and %.1f MiB, rsync %.1f and"
                    " %.1f MiB.\n" % (against, r["workload"], base[0]["peak_mib"]["mirt"], r["peak_mib"]["mirt"],
                                      base[0]["peak_mib"]["rsync"], r["peak_mib"]["rsync"]))
    return ""


def machine(work):
    """The conditions a table was measured under: on a shared machine the
    load of others moves every absolute time."""
    with open("/proc/loadavg") as f:
        load = f.read().split()[0]
    fs = subprocess.run(["findmnt", "-n", "-o", "FSTYPE", "-T", work], capture_output=True, text=True).stdout.strip()
    return "%d CPUs, Linux %s, %s, load average %s" % (os.cpu_count(), os.uname().release, fs, load)


def group(workload):
    return workload.get("medium") or workload.get("group") or workload["shape"]


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("mirt")
    parser.add_argument("slow_library")
    parser.add_argument("work")
    parser.add_argument("out")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--only", help="comma-separated shapes or media: small,day,share,large,huge,sshfs,exfat")
    parser.add_argument("--limit", help="the floor program, built from the shared bench tools")
    parser.add_argument("--no-calls", dest="calls", action="store_false",
                        help="time only: no runs under strace to count the calls")
    args = parser.parse_args(argv)
    # Taken down on a kill too: the file systems this made.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    chosen = set(args.only.split(",")) if args.only else None
    known = {group(w) for w in WORKLOADS}
    if chosen and not chosen <= known:
        parser.error("unknown in --only: %s (known: %s)" % (",".join(sorted(chosen - known)), ",".join(sorted(known))))
    os.makedirs(args.work, exist_ok=True)
    bench = Bench(args)
    before = machine(args.work)
    results = []
    made = {}
    refused = {}
    with contextlib.ExitStack() as up:
        for w in WORKLOADS:
            if chosen and group(w) not in chosen:
                continue
            print("== " + w["name"], flush=True)
            started = time.monotonic()
            place, medium = args.work, None
            wanted = w.get("medium") or ("own" if w.get("own_fs") else None)
            if wanted and wanted not in made and wanted not in refused:
                try:
                    made[wanted] = up.enter_context(media.medium(wanted, args.work))
                except Exception as e:  # noqa: BLE001 - every reason is written down
                    refused[wanted] = "%s: %s" % (type(e).__name__, e)
                    print("could not make %s: %s" % (wanted, refused[wanted]), flush=True)
            try:
                if wanted == "own":
                    place = made["own"].mount if "own" in made else args.work
                elif wanted:
                    if wanted in refused:
                        raise Failed("no %s: %s" % (wanted, refused[wanted]))
                    medium = made[wanted]
                r = run_workload(w, bench, place, medium)
            except Exception as e:  # noqa: BLE001 - a failed row is written down, the others go on
                r = {"name": w["name"], "workload": w["name"], "failed": "%s%s" % (
                    "" if isinstance(e, Failed) else type(e).__name__ + ": ", e)}
            if wanted == "own" and "own" in refused:
                r["name"] += " (on the shared disk)"
            r["targets"] = w["targets"]
            r["memory_against"] = w.get("memory_against")
            r["place"] = "own" if wanted == "own" and "own" in made else (wanted or "work")
            if w.get("own_fs") and "own" in made and w["kind"] == "first":
                # Room for the rows after it on the image.
                for path in os.listdir(place):
                    if path.startswith("dst-%s-" % w["shape"]):
                        remove(os.path.join(place, path))
            results.append(r)
            # Written row by row, so that a run cut short keeps what it measured.
            report(results, bench, before, made, refused)
            print(table([r]).splitlines()[-1], flush=True)
            if "calls" in r:
                print(calls_table([r]).splitlines()[-1], flush=True)
            # What the row cost, to keep the whole run within its budget.
            print("   %.0f s, %.0f s of it counting calls" % (time.monotonic() - started, r.get("counting_s", 0)),
                  flush=True)
    failures = report(results, bench, before, made, refused)
    print()
    with open(os.path.join(args.out, "results.md")) as f:
        print(f.read())
    if failures:
        print("%d failures, listed above" % len(failures), file=sys.stderr)
        return 1
    return 0


def report(results, bench, before, made, refused):
    """Writes results.md and results.json for the rows so far; the failures."""
    failures = ["%s: %s" % (r["name"], r["failed"]) for r in results if "failed" in r]
    failures += ["%s, %s: %s" % (r["name"], HEADINGS[t], why) for r in results
                 for t, why in r.get("failed_tools", {}).items()]
    failures += ["%s, %s counted: %s" % (r["name"], HEADINGS[t], c["failed"]) for r in results
                 for t, c in r.get("calls", {}).items() if "failed" in c]
    notes = [
        "Measured on %s at the start; load average %s at the end. Medians of %d timed run%s each, tools taking"
        " turns; the day row: of as many days, after a first day thrown away." % (
            before, machine(bench.work).rsplit(" ", 1)[-1], bench.runs, "" if bench.runs == 1 else "s"),
        "Cold rows: the page cache dropped before every timed run (a medium mounted anew). The 0.5 ms row: every"
        " metadata call below the destination waits %d us first (bench/slow_metadata.cpp)." % SLOW_MICROSECONDS,
    ]
    if "own" in made:
        notes.append("First-backup, cold and day rows: source and destinations on an ext4 image of their own on a"
                     " loop device.")
    elif "own" in refused:
        notes.append("No file system of their own for the first-backup, cold and day rows (%s): they ran on the"
                     " shared disk." % refused["own"])
    text = table(results) + "\n" + " ".join(notes) + "\n" + memory_line(results)
    if failures:
        text += "\nFailed:\n\n" + "".join("- %s\n" % f.replace("\n", " ") for f in failures)
    if any("calls" in r for r in results):
        slow = {w["name"] for w in WORKLOADS if w.get("cache") == "slow"}
        text += "\nSystem calls per entry of the source tree, one untimed run of each under strace -c -f (all" \
                " processes and threads; a cold row makes its warm row's). Floor: limit walk, copy or sync from the" \
                " shared bench tools%s." % ("" if bench.limit else " (not built: no floor column)")
        if any(r["workload"] in slow and "calls" in r for r in results):
            text += " In the 0.5 ms row the preloaded library's own calls are left out (%s), with any the tool" \
                    " made of those kinds." % ", ".join(PRELOAD_CALLS)
        text += "\n\n" + calls_table(results)
    with open(os.path.join(bench.out, "results.md"), "w") as f:
        f.write(text)
    with open(os.path.join(bench.out, "results.json"), "w") as f:
        json.dump(results, f, indent=1)
    return failures


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
