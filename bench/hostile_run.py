#!/usr/bin/env python3
"""The costly shapes of bench/shapes.py, read by the driver (every page
opened, its tags and data read: zorare-bench-open --all) beside poppler
(pdfimages -list, which walks every page's content) and qpdf (--show-npages)
in the same run: time and peak resident memory of each, with a time limit.
Prints a table and writes it to bench/hostile.md.

    bench/hostile_run.py [--build build] [--work /tmp/zorare-hostile] [--limit 60] [--shapes a,b]

Needs a built tree (the benchmark's zorare-bench-open); not part of the test suite.
"""

import argparse
import datetime
import os
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "bench"))
import shapes  # noqa: E402


def measure(command, limit, work):
    """(seconds, peak MB, last line of output), or seconds None past the limit."""
    rss = os.path.join(work, "rss.txt")
    start = time.perf_counter()
    try:
        done = subprocess.run(["/usr/bin/time", "-v", "-o", rss] + command, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, timeout=limit)
    except subprocess.TimeoutExpired:
        return None, None, "over %d s" % limit
    elapsed = time.perf_counter() - start
    with open(rss) as f:
        kb = next(int(line.split()[-1]) for line in f if "Maximum resident set size" in line)
    lines = [l for l in done.stdout.decode(errors="replace").splitlines() if l.strip()]
    return elapsed, kb / 1024.0, lines[-1][:120] if lines else ""


def cell(seconds, mb):
    return "over the limit" if seconds is None else "%.2f s, %.0f MB" % (seconds, mb)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--work", default="/tmp/zorare-hostile")
    parser.add_argument("--limit", type=int, default=60, help="seconds each reader may take")
    parser.add_argument("--shapes", default=",".join(shapes.SHAPES))
    args = parser.parse_args()
    os.makedirs(args.work, exist_ok=True)
    opener = os.path.join(args.build, "bench", "zorare-bench-open")
    rows = []
    for name in args.shapes.split(","):
        path = os.path.join(args.work, name + ".pdf")
        if not os.path.exists(path):
            shapes.SHAPES[name](path)
        size = os.path.getsize(path)
        z = measure([opener, "--all", path], args.limit, args.work)
        p = measure(["pdfimages", "-list", path], args.limit, args.work)
        q = measure(["qpdf", "--show-npages", path], args.limit, args.work)
        rows.append((name, size, z, p, q))
        print("%-22s %10d  zorare %-18s poppler %-18s qpdf %-18s | %s" % (
            name, size, cell(z[0], z[1]), cell(p[0], p[1]), cell(q[0], q[1]), z[2]), flush=True)
    with open(os.path.join(ROOT, "bench", "hostile.md"), "w") as f:
        f.write("# Costly shapes: the driver beside poppler and qpdf\n\n")
        f.write("Written by `bench/hostile_run.py` on %s (time limit %d s). zorare: every page opened, its "
                "tags and data read (`zorare-bench-open --all`); poppler: `pdfimages -list`; qpdf: "
                "`--show-npages`. The shapes are made by `bench/shapes.py`.\n\n"
                % (datetime.date.today().isoformat(), args.limit))
        f.write("| shape | bytes | zorare | poppler | qpdf | what zorare said |\n|---|---|---|---|---|---|\n")
        for name, size, z, p, q in rows:
            f.write("| %s | %d | %s | %s | %s | %s |\n" % (name, size, cell(z[0], z[1]), cell(p[0], p[1]),
                                                        cell(q[0], q[1]), z[2].replace("|", "/")))


if __name__ == "__main__":
    main()
