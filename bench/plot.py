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

COLOURS = {"mirt": "#1f77b4", "rsync": "#7f7f7f", "rsync-sync": "#2ca02c", "rsync-rt": "#bcbd22", "cp": "#ff7f0e"}
TOOLS = tuple(COLOURS)
LABELS = {"rsync-sync": "rsync + sync -f"}


def wrapped(name):
    return "\n".join(textwrap.wrap(name, 16))


def main(out):
    with open(os.path.join(out, "results.json")) as f:
        results = json.load(f)
    # A failed row has no times; a tool that failed in a row has none there.
    measured = [r for r in results if "median_s" in r]
    timed = [r for r in measured if {"mirt", "rsync"} <= set(r["median_s"]) and r["runs"] > 1]
    tools = [t for t in TOOLS if any(t in r["median_s"] for r in measured)]
    fig, (left, right) = plt.subplots(1, 2, figsize=(16, 5.5), gridspec_kw={"width_ratios": [3, 2]})

    width = 0.8 / max(1, len(tools))
    middle = (len(tools) - 1) / 2
    labelled = set()
    for i, r in enumerate(timed):
        base = r["median_s"]["rsync"]
        for j, tool in enumerate(tools):
            if tool not in r["median_s"]:
                continue
            value = r["median_s"][tool] / base
            left.bar(i + (j - middle) * width, value, width, color=COLOURS[tool],
                     label=LABELS.get(tool, tool) if tool not in labelled else None)
            labelled.add(tool)
            left.text(i + (j - middle) * width, value, "%.3g s" % r["median_s"][tool], ha="center", va="bottom",
                      fontsize=7)
        for tool, limit in r["targets"]:
            if tool not in r["median_s"]:
                continue
            # A target against cp is drawn on rsync's scale.
            level = limit * r["median_s"][tool] / base
            left.hlines(level, i - 0.4, i + 0.4, colors="red", linestyles="dashed",
                        label="target" if "target" not in labelled else None)
            labelled.add("target")
    left.set_xticks(range(len(timed)))
    left.set_xticklabels([wrapped(r["name"]) for r in timed], fontsize=7)
    left.set_ylabel("median time / rsync's (lower is better)")
    left.set_title("time, tools taking turns (medians)")
    left.set_ylim(0, 1.25)
    left.legend(fontsize=8, ncol=len(tools) + 1, loc="upper center")

    names = [wrapped(r["name"]) for r in measured]
    for j, tool in enumerate(tools):
        xs = [i + (j - middle) * width for i, r in enumerate(measured) if tool in r["peak_mib"]]
        ys = [r["peak_mib"][tool] for r in measured if tool in r["peak_mib"]]
        right.bar(xs, ys, width, color=COLOURS[tool], label=LABELS.get(tool, tool))
    right.set_xticks(range(len(measured)))
    right.set_xticklabels(names, fontsize=7)
    right.set_ylabel("peak resident memory, MiB")
    right.set_title("peak memory")
    right.legend(fontsize=8, loc="upper left")

    fig.tight_layout()
    fig.savefig(os.path.join(out, "results.png"), dpi=110)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
