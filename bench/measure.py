#!/usr/bin/env python3
"""Times mirt beside rsync -a --delete and cp -a on the same trees, and
beside rsync -a and rsync -rt on a share and a stick, and writes the
medians, ratios and peak memory.

  measure.py MIRT SLOW_LIBRARY WORKDIR OUTDIR [--runs N] [--only NAME,...]

The tools take turns within each round (mirt, rsync, cp, then again), so a
neighbour's load on a shared machine falls on all of them alike and the
ratios hold better than the absolute times. Warm rows throw a first round
away; cold rows drop the page cache before every timed run instead; the
high-latency row runs each tool with SLOW_LIBRARY preloaded, which makes
every metadata call below that tool's destination wait a fixed time. The
media rows mount their destination first (bench/media.py); a cold one is
mounted anew before every timed run.
"""

import argparse
import contextlib
import json
import os
import shutil
import statistics
import subprocess
import sys
import time

import media

HERE = os.path.dirname(os.path.abspath(__file__))
TREE = os.path.join(HERE, "tree.py")

# Workload: tree shape, kind of run, cache (warm, cold or slow destination)
# and the ratios it should meet.
WORKLOADS = [
    dict(name="small first backup", shape="small", kind="first", targets=[("rsync", 0.4), ("cp", 0.8)]),
    dict(name="small no-change restore", shape="small", kind="same", targets=[("rsync", 0.4)]),
    dict(name="small restore after 1% change", shape="small", kind="changed", targets=[("rsync", 0.5)]),
    dict(name="small first backup, cold", shape="small", kind="first", cache="cold", targets=[]),
    dict(name="small no-change restore, cold", shape="small", kind="same", cache="cold",
         targets=[("rsync", 0.4)]),
    dict(name="5,000 files no-change restore, 0.5 ms a call", shape="share", kind="same", cache="slow",
         targets=[("rsync", 0.2)]),
    dict(name="large first backup", shape="large", kind="first", targets=[("cp", 1.1)]),
    dict(name="large no-change restore", shape="large", kind="same", targets=[]),
    # Memory only: one run each keeps the time bounded.
    dict(name="500,000 files no-change restore", shape="huge", kind="same", targets=[], runs=1),
    dict(name="5,000 files no-change restore to a share (sshfs)", shape="share", kind="same", medium="sshfs",
         targets=[("rsync", 0.5)]),
    dict(name="5,000 files no-change restore to a share (sshfs), cold", shape="share", kind="same",
         medium="sshfs", cache="cold", targets=[]),
    dict(name="5,000 files no-change restore to an exFAT stick", shape="share", kind="same", medium="exfat",
         targets=[]),
    dict(name="5,000 files no-change restore to an exFAT stick, cold", shape="share", kind="same",
         medium="exfat", cache="cold", targets=[]),
]

# The wait of every metadata call below the destination in the slow row:
# a file share on a local network.
SLOW_MICROSECONDS = 500

TOOLS = ("mirt", "rsync", "rsync-rt", "cp")
HEADINGS = {"mirt": "mirt", "rsync": "rsync", "rsync-rt": "rsync -rt", "cp": "cp"}


def sh(args, **kw):
    subprocess.run(args, check=True, **kw)


def remove(path):
    if os.path.lexists(path):
        shutil.rmtree(path)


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


def timed(args, log, env=None, may_fail=False):
    """Wall seconds and peak resident KiB of one run, its helpers included.
    GNU time reports the largest of its child and the children that one
    waited for; measuring from Python instead would count the interpreter
    that the child was forked from."""
    peak = log + ".peak"
    with open(log, "wb") as out:
        start = time.perf_counter()
        status = subprocess.call(["/usr/bin/time", "-f", "%M", "-o", peak] + args, stdout=out,
                                 stderr=subprocess.STDOUT, env=env)
        seconds = time.perf_counter() - start
    # On a stick rsync -a ends with 23 on every run: the owners it cannot set.
    if status != 0 and not may_fail:
        sys.exit("failed (%d): %s; see %s" % (status, " ".join(args), log))
    with open(peak) as f:
        return seconds, int(f.read().split()[-1])


def ensure_tree(work, shape):
    path = os.path.join(work, "src-" + shape)
    if not os.path.isdir(path):
        sh([sys.executable, TREE, "make", path + ".making", "--shape", shape])
        os.rename(path + ".making", path)
    return path


def ensure_changed(work, source):
    path = source + "-changed"
    if not os.path.isdir(path):
        sh(["cp", "-a", source + "/.", path + ".making"])
        sh([sys.executable, TREE, "change", path + ".making", "--percent", "1"])
        os.rename(path + ".making", path)
    return path


def plan(workload, mirt, work, made):
    """Per tool: (prepare, command). prepare runs untimed before each run."""
    source = ensure_tree(work, workload["shape"])
    into = made.mount if made else work
    dest = {t: os.path.join(into, "dst-%s-%s" % (workload["shape"], t)) for t in TOOLS}
    first = {
        "mirt": lambda s, d: [mirt, s, d],
        "rsync": lambda s, d: ["rsync", "-a", "--delete", s + "/", d + "/"],
        "rsync-rt": lambda s, d: ["rsync", "-rt", "--delete", s + "/", d + "/"],
        "cp": lambda s, d: ["cp", "-a", s + "/.", d],
    }
    # A medium is what rsync -rt is for; elsewhere rsync -a is the peer.
    peers = ("rsync", "rsync-rt") if made else ("rsync",)
    restore = {"mirt": lambda s, d: [mirt, s, d, "restore"]}
    restore.update({t: first[t] for t in peers})
    steps = {}
    if workload["kind"] == "first":
        for t in ("mirt", "cp") + peers:
            steps[t] = (lambda d=dest[t]: remove(d), first[t](source, dest[t]))
    elif workload["kind"] == "same":
        for t in restore:
            if not os.path.isdir(dest[t]):
                subprocess.run(first[t](source, dest[t]), stdout=subprocess.DEVNULL, check=not made)
            steps[t] = (lambda: None, restore[t](source, dest[t]))
    else:
        changed = ensure_changed(work, source)
        for t in restore:
            # Back to the unchanged mirror before each run, by a tool that is
            # not being timed here.
            reset = ["rsync", "-a", "--delete", source + "/", dest[t] + "/"]
            steps[t] = (lambda r=reset: sh(r), restore[t](changed, dest[t]))
    return steps, dest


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


def environment(workload, destination, slow_library):
    """The environment a tool runs in: for the slow row, with the library
    that makes the calls below its destination wait."""
    if workload.get("cache") != "slow":
        return None
    env = dict(os.environ)
    env.update(LD_PRELOAD=slow_library, SLOW_BELOW=os.path.realpath(destination),
               SLOW_MICROSECONDS=str(SLOW_MICROSECONDS))
    return env


def run_workload(workload, mirt, slow_library, work, runs, made=None):
    steps, dest = plan(workload, mirt, work, made)
    times = {t: [] for t in steps}
    memory = {t: [] for t in steps}
    log = os.path.join(work, "run.log")
    rounds = workload.get("runs", runs)
    cold = workload.get("cache") == "cold"
    dropped = True
    # A warm row throws its first round away, to warm the cache.
    discard = 0 if "runs" in workload or cold else 1
    for round_number in range(rounds + discard):
        for tool, (prepare, command) in steps.items():
            prepare()
            if cold and made:
                media.remount(made)
            elif cold:
                dropped = drop_caches() and dropped
            else:
                # The last run's writes go to disk now, not during this one.
                os.sync()
            seconds, kib = timed(command, log, environment(workload, dest[tool], slow_library), may_fail=bool(made))
            if round_number >= discard:
                times[tool].append(seconds)
                memory[tool].append(kib)
    source = steps["mirt"][1][1]
    # A medium keeps coarser times and fewer modes than the source.
    if workload["shape"] != "huge" and not made and not same_tree(source, dest["mirt"]):
        sys.exit("mirt's copy differs from %s after '%s'" % (source, workload["name"]))
    name = workload["name"]
    if cold and not dropped:
        name += " (dropping the cache was refused: warm)"
    return {
        "name": name,
        "runs": rounds,
        "median_s": {t: statistics.median(v) for t, v in times.items()},
        "peak_mib": {t: max(v) / 1024 for t, v in memory.items()},
        "targets": workload["targets"],
    }


def table(results):
    peers = [t for t in TOOLS if t != "mirt"]
    lines = [
        "| workload | %s | %s | target | peak MiB %s |" % (
            " | ".join(HEADINGS[t] for t in TOOLS), " | ".join("mirt/" + HEADINGS[t] for t in peers),
            " / ".join(HEADINGS[t] for t in TOOLS)),
        "|---|" + "---:|" * (len(TOOLS) + len(peers)) + "---|---:|",
    ]
    for r in results:
        med, mem = r["median_s"], r["peak_mib"]
        def cell(t):
            return "%.3f s" % med[t] if t in med else "-"
        def ratio(t):
            return "%.2f" % (med["mirt"] / med[t]) if t in med else "-"
        verdicts = []
        for tool, limit in r["targets"]:
            got = med["mirt"] / med[tool]
            verdicts.append("%s <= %.1f: %s" % (tool, limit, "met" if got <= limit else "MISSED"))
        memory = " / ".join("%.1f" % mem[t] if t in mem else "-" for t in TOOLS)
        lines.append("| %s | %s | %s | %s | %s |" % (
            r["name"], " | ".join(cell(t) for t in TOOLS), " | ".join(ratio(t) for t in peers),
            "; ".join(verdicts) or "-", memory))
    return "\n".join(lines) + "\n"


def machine(work):
    """The conditions a table was measured under: on a shared machine the
    load of others moves every absolute time."""
    with open("/proc/loadavg") as f:
        load = f.read().split()[0]
    fs = subprocess.run(["findmnt", "-n", "-o", "FSTYPE", "-T", work], capture_output=True, text=True).stdout.strip()
    return "%d CPUs, Linux %s, %s, load average %s" % (os.cpu_count(), os.uname().release, fs, load)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("mirt")
    parser.add_argument("slow_library")
    parser.add_argument("work")
    parser.add_argument("out")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--only", help="comma-separated shapes or media: small,share,large,huge,sshfs,exfat")
    args = parser.parse_args(argv)
    shapes = set(args.only.split(",")) if args.only else None
    os.makedirs(args.work, exist_ok=True)
    before = machine(args.work)
    results = []
    mounted = {}
    with contextlib.ExitStack() as media_up:
        for w in WORKLOADS:
            if shapes and w.get("medium", w["shape"]) not in shapes:
                continue
            made = None
            if "medium" in w:
                if w["medium"] not in mounted:
                    mounted[w["medium"]] = media_up.enter_context(media.medium(w["medium"], args.work))
                made = mounted[w["medium"]]
            print("== " + w["name"], flush=True)
            results.append(run_workload(w, os.path.abspath(args.mirt), os.path.abspath(args.slow_library), args.work,
                                        args.runs, made))
            print(table(results[-1:]).splitlines()[-1], flush=True)
    text = table(results) + (
        "\nMeasured on %s at the start; load average %s at the end. %d runs each (medians), tools taking turns."
        " Cold rows: the page cache dropped before every timed run (a medium mounted anew). The 0.5 ms row: every metadata call below"
        " the destination waits %d us first (bench/slow_metadata.cpp).\n") % (
        before, machine(args.work).rsplit(" ", 1)[-1], args.runs, SLOW_MICROSECONDS)
    with open(os.path.join(args.out, "results.md"), "w") as f:
        f.write(text)
    with open(os.path.join(args.out, "results.json"), "w") as f:
        json.dump(results, f, indent=1)
    print()
    print(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
