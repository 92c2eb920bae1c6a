#!/usr/bin/env python3
"""The open benchmark: the time and peak memory of opening a document,
counting its pages and reading the last page's tags (zorare-bench-open,
through the test host and the driver's file I/O) against the page count,
from 1,000 to 1,000,000 pages, in flat trees (one /Pages node, as qpdf
writes) and nested ones (ten kids a node), with a classic table and with
object streams; beside qpdf (--show-npages, which loads every page) and
poppler (pdfinfo -f N -l N, which finds the last page) in the same run.
Each figure is the median of a few runs, warm cache, with the peak resident
memory of /usr/bin/time -v. Prints the table and writes it to bench/open.md.

    bench/open_run.py [--build build] [--work /tmp/zorare-open] [--runs 3] [--largest 1000000]

The documents come from bench/shapes.py (every page draws the same image,
so that a document's size grows with its page tree alone). Needs a built
tree; not part of the test suite.
"""

import argparse
import datetime
import os
import platform
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "bench"))
import shapes  # noqa: E402

COUNTS = [1000, 10000, 100000, 1000000]


def measure(command, runs, work):
    """Median seconds and median peak MB of runs of command (one more first, to warm the cache)."""
    rss = os.path.join(work, "rss.txt")
    times, peaks = [], []
    for i in range(runs + 1):
        start = time.perf_counter()
        done = subprocess.run(["/usr/bin/time", "-v", "-o", rss] + command, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT)
        elapsed = time.perf_counter() - start
        if done.returncode != 0:
            sys.exit("open_run: failed: %s\n%s" % (" ".join(command), done.stdout.decode(errors="replace")[-2000:]))
        with open(rss) as f:
            kb = next(int(line.split()[-1]) for line in f if "Maximum resident set size" in line)
        if i > 0:
            times.append(elapsed)
            peaks.append(kb / 1024.0)
    return statistics.median(times), statistics.median(peaks), done.stdout.decode(errors="replace")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--work", default="/tmp/zorare-open")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--largest", type=int, default=1000000)
    args = parser.parse_args()
    os.makedirs(args.work, exist_ok=True)
    opener = os.path.join(args.build, "bench", "zorare-bench-open")
    rows = []
    for storage in ("classic", "objstm"):
        for tree in ("flat", "nested"):
            for n in [c for c in COUNTS if c <= args.largest]:
                path = os.path.join(args.work, "pages-%d-%s-%s.pdf" % (n, tree, storage))
                if not os.path.exists(path):
                    shapes.pages_document(path, n, tree, storage)
                runs = args.runs if n < 1000000 else 1
                z = measure([opener, path], runs, args.work)
                if "pages %d," % n not in z[2]:
                    sys.exit("open_run: zorare did not count %d pages: %s" % (n, z[2]))
                q = measure(["qpdf", "--show-npages", path], runs, args.work)
                p = measure(["pdfinfo", "-f", str(n), "-l", str(n), path], runs, args.work)
                row = (storage, tree, n, os.path.getsize(path), z, q, p)
                rows.append(row)
                print("%-7s %-6s %8d  zorare %7.3f s %6.1f MB  qpdf %7.3f s %6.1f MB  pdfinfo %7.3f s %6.1f MB" % (
                    storage, tree, n, z[0], z[1], q[0], q[1], p[0], p[1]), flush=True)
    with open(os.path.join(ROOT, "bench", "open.md"), "w") as f:
        f.write("# Opening documents of many pages\n\n")
        f.write("Written by `bench/open_run.py` on %s (%s, %d cores, load average %.1f at the start); median of "
                "%d runs, warm cache (one run at 1,000,000 pages). zorare: open, page count, the last page's "
                "tags; qpdf: `--show-npages`; poppler: `pdfinfo -f N -l N` (the last page).\n\n"
                % (datetime.date.today().isoformat(), platform.machine(), os.cpu_count(), os.getloadavg()[0],
                   args.runs))
        f.write("| storage | tree | pages | MB | zorare | µs a page | qpdf | poppler | zorare ÷ qpdf | zorare ÷ poppler |\n")
        f.write("|---|---|---|---|---|---|---|---|---|---|\n")
        for storage, tree, n, size, z, q, p in rows:
            f.write("| %s | %s | %s | %.1f | %.3f s, %.0f MB | %.1f | %.3f s, %.0f MB | %.3f s, %.0f MB | %.2f× | %.2f× |\n" % (
                "table" if storage == "classic" else "object streams", tree, format(n, ","), size / 1e6,
                z[0], z[1], z[0] / n * 1e6, q[0], q[1], p[0], p[1], z[0] / q[0], z[0] / p[0]))


if __name__ == "__main__":
    main()
