#!/usr/bin/env python3
"""Builds and changes the benchmark's trees, the same bytes, names and times
on every machine for the same arguments.

  tree.py make DIR --shape small|large|huge
  tree.py make DIR --files N --dirs N --fanout N --max-size BYTES
  tree.py change DIR --percent P [--seed S]
  tree.py day DIR --day N [--percent P] [--seed S]
"""

import argparse
import os
import random
import sys

SHAPES = {
    # 50,000 files of 0-16 KiB in about 2,500 directories.
    "small": dict(files=50_000, dirs=2_500, fanout=12, min_size=0, max_size=16 * 1024),
    # 40 files of 25 MiB, four directories of ten.
    # A tenth of small, for the high-latency destination: every call there
    # waits, so the full tree would take minutes a run.
    "share": dict(files=5_000, dirs=250, fanout=12, min_size=0, max_size=16 * 1024),
    "large": dict(files=40, dirs=4, fanout=4, min_size=25 << 20, max_size=25 << 20),
    # 500,000 empty files: enough entries to show whether memory grows with
    # the tree, without filling the disk.
    "huge": dict(files=500_000, dirs=25_000, fanout=20, min_size=0, max_size=0),
}

BASE_TIME = 1_600_000_000  # September 2020: inside every file system's range
BLOCK = 1 << 20


def directory_paths(count, fanout):
    """Directory k hangs below directory (k - 1) // fanout; 0 is the root."""
    paths = [""]
    for k in range(1, count):
        paths.append(os.path.join(paths[(k - 1) // fanout], "d%05d" % k))
    return paths


def file_name(index):
    # A few hidden names and names with spaces, as real trees have.
    if index % 97 == 0:
        return ".f%06d" % index
    if index % 89 == 0:
        return "f %06d.txt" % index
    return "f%06d.dat" % index


def write_file(path, data, size, mtime_ns):
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
    try:
        left = size
        while left > 0:
            chunk = data[: min(left, len(data))]
            os.write(fd, chunk)
            left -= len(chunk)
    finally:
        os.close(fd)
    os.utime(path, ns=(mtime_ns, mtime_ns))


def contents(rng):
    return rng.randbytes(BLOCK)


def make(root, files, dirs, fanout, min_size, max_size, seed):
    rng = random.Random(seed)
    data = contents(rng)
    dir_paths = directory_paths(dirs, fanout)
    for d in dir_paths:
        os.makedirs(os.path.join(root, d), exist_ok=True)
    for i in range(files):
        size = rng.randint(min_size, max_size)
        start = rng.randrange(0, BLOCK // 2)
        mtime_ns = (BASE_TIME + i) * 1_000_000_000 + (i * 7_654_321) % 1_000_000_000
        path = os.path.join(root, dir_paths[i % dirs], file_name(i))
        write_file(path, data[start:] if size < BLOCK // 2 else data, size, mtime_ns)
    # Directory times last: creating files moved them.
    for k, d in enumerate(dir_paths):
        t = (BASE_TIME + k) * 1_000_000_000
        os.utime(os.path.join(root, d), ns=(t, t))


def listed_files(root):
    found = []
    for here, subdirs, names in os.walk(root):
        subdirs.sort()
        found.extend(os.path.join(here, n) for n in sorted(names))
    return found


def change(root, percent, seed):
    """Changes percent of the files: a quarter each touched, rewritten with
    new contents and size, deleted, and added beside an existing file."""
    rng = random.Random(seed)
    data = contents(rng)
    files = listed_files(root)
    chosen = rng.sample(files, max(4, round(len(files) * percent / 100)))
    quarter = len(chosen) // 4
    later_ns = (BASE_TIME + 86_400 * 400) * 1_000_000_000
    for n, path in enumerate(chosen):
        kind = min(n // quarter, 3)
        if kind == 0:
            os.utime(path, ns=(later_ns + n, later_ns + n))
        elif kind == 1:
            size = os.stat(path).st_size // 2 + rng.randint(1, 4096)
            write_file(path, data[rng.randrange(0, BLOCK // 2):], size, later_ns + n)
        elif kind == 2:
            os.unlink(path)
        else:
            added = os.path.join(os.path.dirname(path), "new%06d.dat" % n)
            write_file(added, data[n:], rng.randint(0, 16 * 1024), later_ns + n)
    return len(chosen)


def listed_dirs(root):
    found = []
    for here, subdirs, _ in os.walk(root):
        subdirs.sort()
        found.extend(os.path.join(here, n) for n in subdirs)
    return found


def day(root, number, percent, seed):
    """One working day on the tree: about percent of its files rewritten
    (four in five at their size, the rest grown), a few new files beside
    old ones, a new folder or two of files, as many removals, and one
    folder renamed in place. Every change is timed within day number's
    working hours, after every earlier day's, so that the same tree given
    the same days in turn ends the same everywhere."""
    rng = random.Random("day %d/%d" % (seed, number))
    data = contents(rng)
    files = listed_files(root)
    dirs = listed_dirs(root)
    morning_ns = (BASE_TIME + 86_400 * (400 + number) + 9 * 3600) * 1_000_000_000
    evening_ns = morning_ns + 8 * 3600 * 1_000_000_000

    def moment():
        return morning_ns + rng.randrange(8 * 3600 * 1_000_000_000)

    def piece():
        return data[rng.randrange(0, BLOCK // 2):]

    touched = set()
    # Of every ten changes seven rewrite a file, one removes one, one adds one
    # beside the old ones and one adds one in a new folder.
    budget = max(10, round(len(files) * percent / 100))
    few = budget // 10
    chosen = rng.sample(files, budget - 2 * few)
    rewritten, removed = chosen[:-few], chosen[-few:]
    grown = 0
    for n, path in enumerate(rewritten):
        size = os.stat(path).st_size
        if n % 5 == 4:
            size += rng.randint(1, max(4096, size))
            grown += 1
        write_file(path, piece(), size, moment())
    for path in removed:
        os.unlink(path)
        touched.add(os.path.dirname(path))
    for n, beside in enumerate(rng.sample(files, few)):
        here = os.path.dirname(beside)
        write_file(os.path.join(here, "n%02d%05d.dat" % (number, n)), piece(), rng.randint(0, 16 * 1024), moment())
        touched.add(here)
    folders = 1 + number % 2
    in_folders = 0
    for k in range(folders):
        parent = rng.choice([root] + dirs)
        folder = os.path.join(parent, "new day %02d-%d" % (number, k))
        os.mkdir(folder)
        for n in range(few // folders):
            write_file(os.path.join(folder, "f%05d.dat" % n), piece(), rng.randint(0, 16 * 1024), moment())
            in_folders += 1
        touched.update((parent, folder))
    # A leaf, so a rename moves files and not a whole subtree.
    leaves = [d for d in listed_dirs(root) if not any(e.is_dir() for e in os.scandir(d))]
    old = rng.choice(leaves)
    new = os.path.join(os.path.dirname(old), os.path.basename(old) + "-r%02d" % number)
    os.rename(old, new)
    moved = len(os.listdir(new))
    touched = {new + d[len(old):] if d == old or d.startswith(old + os.sep) else d for d in touched}
    touched.add(os.path.dirname(new))
    # Directory times last: the changes above moved them to the clock's time.
    for d in sorted(touched):
        os.utime(d, ns=(evening_ns, evening_ns))
    return ("day %d: %d files rewritten (%d grown), %d added, %d in %d new folders, %d removed, %s renamed (%d files)"
            % (number, len(rewritten), grown, few, in_folders, folders, len(removed), os.path.relpath(old, root),
               moved))


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="command", required=True)
    m = sub.add_parser("make")
    m.add_argument("dir")
    m.add_argument("--shape", choices=sorted(SHAPES))
    m.add_argument("--files", type=int)
    m.add_argument("--dirs", type=int)
    m.add_argument("--fanout", type=int)
    m.add_argument("--min-size", type=int)
    m.add_argument("--max-size", type=int)
    m.add_argument("--seed", type=int, default=1)
    c = sub.add_parser("change")
    c.add_argument("dir")
    c.add_argument("--percent", type=float, default=1.0)
    c.add_argument("--seed", type=int, default=2)
    d = sub.add_parser("day")
    d.add_argument("dir")
    d.add_argument("--day", type=int, required=True)
    d.add_argument("--percent", type=float, default=1.5)
    d.add_argument("--seed", type=int, default=3)
    args = parser.parse_args(argv)

    if args.command == "day":
        print("%s in %s" % (day(args.dir, args.day, args.percent, args.seed), args.dir))
        return 0
    if args.command == "change":
        print("changed %d files in %s" % (change(args.dir, args.percent, args.seed), args.dir))
        return 0
    shape = dict(SHAPES[args.shape]) if args.shape else dict(fanout=12, min_size=0, max_size=16 * 1024)
    for key in ("files", "dirs", "fanout", "min_size", "max_size"):
        if getattr(args, key) is not None:
            shape[key] = getattr(args, key)
    if shape.get("files") is None or shape.get("dirs") is None:
        parser.error("make needs --shape or both --files and --dirs")
    if os.path.exists(args.dir):
        parser.error(args.dir + " exists")
    make(args.dir, seed=args.seed, **shape)
    print("made %s: %d files in %d directories" % (args.dir, shape["files"], shape["dirs"]))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
