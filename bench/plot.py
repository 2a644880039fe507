#!/usr/bin/env python3
"""Draws results.json as results.png: time relative to rsync per workload,
with the targets marked, and peak memory beside it.

  plot.py OUTDIR
"""

import json
import os
import sys
import textwrap

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

COLOURS = {"mirt": "#1f77b4", "rsync": "#7f7f7f", "rsync-rt": "#bcbd22", "cp": "#ff7f0e"}
TOOLS = tuple(COLOURS)


def wrapped(name):
    return "\n".join(textwrap.wrap(name, 16))


def main(out):
    with open(os.path.join(out, "results.json")) as f:
        results = json.load(f)
    timed = [r for r in results if "rsync" in r["median_s"] and r["runs"] > 1]
    fig, (left, right) = plt.subplots(1, 2, figsize=(16, 5.5), gridspec_kw={"width_ratios": [3, 2]})

    width = 0.2
    labelled = set()
    for i, r in enumerate(timed):
        base = r["median_s"]["rsync"]
        for j, tool in enumerate(TOOLS):
            if tool not in r["median_s"]:
                continue
            value = r["median_s"][tool] / base
            left.bar(i + (j - 1.5) * width, value, width, color=COLOURS[tool],
                     label=tool if tool not in labelled else None)
            labelled.add(tool)
            left.text(i + (j - 1.5) * width, value, "%.3g s" % r["median_s"][tool], ha="center", va="bottom",
                      fontsize=7)
        for tool, limit in r["targets"]:
            # A target against cp is drawn on rsync's scale.
            level = limit * r["median_s"][tool] / base
            left.hlines(level, i - 2 * width, i + 2 * width, colors="red", linestyles="dashed",
                        label="target" if i == 0 and tool == r["targets"][0][0] else None)
    left.set_xticks(range(len(timed)))
    left.set_xticklabels([wrapped(r["name"]) for r in timed], fontsize=7)
    left.set_ylabel("median time / rsync's (lower is better)")
    left.set_title("time, tools taking turns (medians)")
    left.set_ylim(0, 1.25)
    left.legend(fontsize=8, ncol=4, loc="upper center")

    names = [wrapped(r["name"]) for r in results]
    for j, tool in enumerate(TOOLS):
        xs = [i + (j - 1.5) * width for i, r in enumerate(results) if tool in r["peak_mib"]]
        ys = [r["peak_mib"][tool] for r in results if tool in r["peak_mib"]]
        right.bar(xs, ys, width, color=COLOURS[tool], label=tool)
    right.set_xticks(range(len(results)))
    right.set_xticklabels(names, fontsize=7)
    right.set_ylabel("peak resident memory, MiB")
    right.set_title("peak memory")
    right.legend(fontsize=8, loc="upper left")

    fig.tight_layout()
    fig.savefig(os.path.join(out, "results.png"), dpi=110)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
