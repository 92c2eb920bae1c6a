#!/usr/bin/env python3
"""The zorare benchmark: on PNG files and 16-bit pages, zorare make beside
img2pdf (time, memory, the documents' sizes); and zorare make (checking the data it passes through, and with --no-check) beside cat of the same payload (the
physical limit) and beside the bare make limit (the very document make wrote,
written again with one write of the object text and one copy_file_range of
the page's bytes from the input a page; bench/make_limit.c), zorare extract beside the bare extract limit (for each
page: create its file, write a 256-byte header, one copy_file_range of the
page's bytes, close; bench/extract_limit.c), tiff2pdf, img2pdf and
pdfimages -all, on
generated letter pages (200 CCITT G4 text pages, 200 colour JPEG files of
about 1 MB, 200 LZW palette pages) and on 10,000 G4 pages for scale. Each
figure is the median of several runs, warm cache, with the peak resident
memory that /usr/bin/time -v reports. On a busy machine --rounds repeats
the whole measurement: each figure is then the median of the rounds'
medians, and the ratios of every round are listed too. Prints the tables and
writes them to bench/results.md.

    bench/run.py [--build build] [--work /tmp/zorare-bench] [--runs 5] [--rounds 1] [--sets g4,jpeg,png,...]
                 [--baseline OTHER/zorare]

Needs a built tree (scripts/setup.sh, or cmake --build); not part of the
test suite.
"""

import argparse
import re
import datetime
import filecmp
import mmap
import os
import platform
import shutil
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# The targets, as ratios of medians from one run of this script.
TARGETS = {
    "make": 1.2,       # at most this many times cat of the payload
    "extract": 1.3,    # at most this many times the bare extract limit
    "tiff2pdf": 1.5,   # at least this many times slower than make
    "img2pdf": 3.0,    # likewise
    "pdfimages": 5.0,  # at least this many times slower than extract
}
SCALE_MEMORY_MB = 16.0  # peak resident memory of make and extract at 10,000 pages
SLOW = 5.0  # seconds


def measure(command, runs, prepare=None, may_fail=False):
    """Median wall time (s) and median peak resident memory (MB) of command;
    None when it fails and may_fail is set.

    The first run warms the cache and is not counted, except for a command
    that takes longer than SLOW seconds: its caches are warm after any run,
    and it is run three times in all."""
    times, peaks = [], []
    rss_file = os.path.join(WORK, "rss.txt")
    total = runs + 1
    i = 0
    while i < total:
        if prepare:
            prepare()
        start = time.perf_counter()
        done = subprocess.run(["/usr/bin/time", "-v", "-o", rss_file] + command,
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        elapsed = time.perf_counter() - start
        if done.returncode != 0 and may_fail:
            if prepare:
                prepare()
            return None
        if done.returncode != 0:
            sys.exit("bench: failed (%d): %s\n%s" % (done.returncode, " ".join(command),
                                                      done.stderr.decode(errors="replace")[-2000:]))
        with open(rss_file) as f:
            kb = next(int(line.split()[-1]) for line in f if "Maximum resident set size" in line)
        if i > 0 or elapsed > SLOW:
            times.append(elapsed)
            peaks.append(kb / 1024.0)
        if i == 0 and elapsed > SLOW:
            total = min(total, 3)
        i += 1
    if prepare:
        prepare()
    return statistics.median(times), statistics.median(peaks)


def fresh(path):
    """A function that removes path (a file or folder) and makes the folder again when it was one."""
    def prepare():
        if os.path.isdir(path):
            shutil.rmtree(path)
            os.makedirs(path)
        elif os.path.exists(path):
            os.remove(path)
    return prepare


def page_ranges(data):
    """The offset and length of every page's image data in a document the
    driver wrote (its bytes), in page order: from the cross-reference table,
    each image object's dictionary and its length object."""
    start = int(re.search(rb"startxref\n(\d+)\n", data[-64:]).group(1))
    count = int(re.match(rb"xref\n0 (\d+)\n", data[start:start + 32]).group(1))
    table = start + len(b"xref\n0 %d\n" % count)
    offsets = [int(data[table + 20 * i:table + 20 * i + 10]) for i in range(count)]
    ranges = []
    for number in range(4, count):
        at = offsets[number]
        head = data[at:at + 512]
        if not head.startswith(b"%d 0 obj\n<</Type /XObject" % number):
            continue
        m = re.search(rb"/Length (\d+) 0 R>>\nstream\n", head)
        length_at = offsets[int(m.group(1))]
        length = int(re.match(rb"\d+ 0 obj\n(\d+)\n", data[length_at:length_at + 64]).group(1))
        ranges.append((at + m.end(), length))
    return ranges


def tiff_strips(path):
    """The offset and length of every page's one strip in a TIFF file, in
    page order, or None when a page has several strips."""
    with open(path, "rb") as f, mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ) as data:
        byteorder = "little" if data[:2] == b"II" else "big"
        def number(at, size):
            return int.from_bytes(data[at:at + size], byteorder)
        strips, at = [], number(4, 4)
        while at:
            count = number(at, 2)
            fields = {}
            for i in range(count):
                entry = at + 2 + 12 * i
                tag, kind, n = number(entry, 2), number(entry + 2, 2), number(entry + 4, 4)
                if tag in (273, 279):
                    if n != 1:
                        return None
                    fields[tag] = number(entry + 8, 2 if kind == 3 else 4)
            strips.append((fields[273], fields[279]))
            at = number(at + 2 + 12 * count, 4)
        return strips


def make_plan(data, ranges, tiff, texts, plan):
    """Writes the make limit's texts (the document's bytes, data, without its
    pages' bytes at ranges) and plan; False when the pages are not the input's
    strips as they are."""
    strips = tiff_strips(tiff)
    if strips is None or [n for _, n in strips] != [n for _, n in ranges]:
        return False
    at = 0
    with open(texts, "wb") as t, open(plan, "w") as p:
        for (start, length), (offset, _) in zip(ranges, strips):
            t.write(data[at:start])
            p.write("%d %d %d\n" % (start - at, offset, length))
            at = start + length
        t.write(data[at:])
        p.write("%d -1 0\n" % (len(data) - at))
    return True


def run_set(name, inputs, runs, peers):
    """Measures one input set; a dict of label -> (seconds, MB)."""
    out = os.path.join(WORK, "out", name)
    os.makedirs(out, exist_ok=True)
    pdf = os.path.join(out, "zorare.pdf")
    pages = os.path.join(out, "pages")
    images = os.path.join(out, "pdfimages")
    os.makedirs(pages, exist_ok=True)
    os.makedirs(images, exist_ok=True)
    # Every output is removed before each run (outside the time), so that no
    # command pays for replacing the file of the run before.
    r = {}
    cat = os.path.join(out, "cat.bin")
    r["cat"] = measure(["sh", "-c", 'cat "$@" > "$0"', cat] + inputs, runs, fresh(cat))
    r["make"] = measure([ZORARE, "-q", "make", pdf] + inputs, runs, fresh(pdf))
    # Without reading the data that pass through with their codec first.
    r["make no check"] = measure([ZORARE, "-q", "make", "--no-check", pdf] + inputs, runs, fresh(pdf))
    subprocess.run([ZORARE, "-q", "make", pdf] + inputs, check=True)
    with open(pdf, "rb") as f:
        document = mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ)
    page_bytes = page_ranges(document)
    texts, plan, again = (os.path.join(out, n) for n in ("texts.bin", "plan.txt", "again.pdf"))
    if len(inputs) == 1 and make_plan(document, page_bytes, inputs[0], texts, plan):
        command = [MAKE_LIMIT, inputs[0], texts, plan, again]
        subprocess.run(command, check=True)
        if not filecmp.cmp(pdf, again, shallow=False):
            sys.exit("bench: the make limit wrote another document than make")
        r["make limit"] = measure(command, runs, fresh(again))
    document.close()
    r["extract"] = measure([ZORARE, "-q", "extract", pdf, pages], runs, fresh(pages))
    ranges = os.path.join(out, "ranges.txt")
    with open(ranges, "w") as f:
        f.writelines("%d %d\n" % r for r in page_bytes)
    r["limit"] = measure([LIMIT, pdf, ranges, pages], runs, fresh(pages))
    if "tiff2pdf" in peers:
        target = os.path.join(out, "tiff2pdf.pdf")
        r["tiff2pdf"] = measure(["tiff2pdf", "-o", target] + inputs, runs, fresh(target))
    if "img2pdf" in peers:
        target = os.path.join(out, "img2pdf.pdf")
        r["img2pdf"] = measure(["img2pdf", "-o", target] + inputs, runs, fresh(target))
    if "pdfimages" in peers:
        r["pdfimages"] = measure(["pdfimages", "-all", pdf, os.path.join(images, "p")], runs, fresh(images))
    shutil.rmtree(out)
    return r


def run_image_set(name, inputs, runs, baseline):
    """Measures one set of image files that make stores again or passes
    through as Flate: zorare make (and a baseline zorare's, when given)
    beside img2pdf, with the size of each document; a dict of label ->
    (seconds, MB, bytes), None for a tool that refuses the set."""
    out = os.path.join(WORK, "out", name)
    os.makedirs(out, exist_ok=True)
    r = {}
    tools = [("make", [ZORARE, "-q", "make"]), ("img2pdf", ["img2pdf", "-o"])]
    if baseline:
        tools.append(("baseline", [baseline, "-q", "make"]))
    for label, command in tools:
        target = os.path.join(out, label + ".pdf")
        timing = measure(command + [target] + inputs, runs, fresh(target), may_fail=True)
        if timing is None:
            r[label] = None
            continue
        subprocess.run(command + [target] + inputs, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        r[label] = timing + (os.path.getsize(target),)
        os.remove(target)
    shutil.rmtree(out)
    return r


def rounds(measure_once, count):
    """Measures count times; the median of each figure, with every round's figures under "rounds"."""
    each = [measure_once() for _ in range(count)]
    merged = {k: (None if each[0][k] is None else
                  tuple(statistics.median(x[k][i] for x in each) for i in range(len(each[0][k]))))
              for k in each[0]}
    merged["rounds"] = each
    return merged


def seconds(value):
    return "%.3f s" % value[0]


def ratio_cell(value, target, at_most):
    ok = value <= target if at_most else value >= target
    return "%.2f× %s" % (value, "✓" if ok else "✗ (target %s %.1f×)" % ("≤" if at_most else "≥", target))


def main():
    global WORK, ZORARE, LIMIT, MAKE_LIMIT
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build"), help="the build folder")
    parser.add_argument("--work", default="/tmp/zorare-bench", help="where inputs and outputs go")
    parser.add_argument("--runs", type=int, default=5, help="runs per figure (median)")
    parser.add_argument("--rounds", type=int, default=1, help="whole measurements, one after another")
    parser.add_argument("--sets", default="g4,jpeg,palette,png,png16,tiff16",
                        help="the sets to measure, of g4, jpeg and palette (200 pages each), png (100 PNG "
                             "files), png16 (50 16-bit PNG files) and tiff16 (50 16-bit TIFF pages)")
    parser.add_argument("--baseline", help="another zorare whose make is measured beside on the png sets "
                                           "(e.g. a build of an earlier commit)")
    parser.add_argument("--no-scale", action="store_true", help="leave out the 10,000 pages")
    args = parser.parse_args()
    global LOAD
    LOAD = os.getloadavg()[0]
    WORK = os.path.abspath(args.work)
    ZORARE = os.path.join(args.build, "tools", "zorare", "zorare")
    generator = os.path.join(args.build, "bench", "zorare-bench-inputs")
    LIMIT = os.path.join(args.build, "bench", "zorare-extract-limit")
    MAKE_LIMIT = os.path.join(args.build, "bench", "zorare-make-limit")
    for tool in (ZORARE, generator, LIMIT, MAKE_LIMIT):
        if not os.access(tool, os.X_OK):
            sys.exit("bench: %s is missing; build the tree first" % tool)
    inputs = os.path.join(WORK, "inputs")
    subprocess.run([generator, inputs], check=True)

    jpegs = sorted(os.path.join(inputs, "jpeg", f) for f in os.listdir(os.path.join(inputs, "jpeg")))
    sets = [
        ("200 G4 pages (%s)", [os.path.join(inputs, "g4-200.tif")], ("tiff2pdf", "img2pdf", "pdfimages")),
        ("200 JPEG files (%s)", jpegs, ("img2pdf", "pdfimages")),
        ("200 LZW palette pages (%s)", [os.path.join(inputs, "palette-200.tif")],
         ("tiff2pdf", "img2pdf", "pdfimages")),
    ]
    chosen = args.sets.split(",")
    sets = [s for s, key in zip(sets, ("g4", "jpeg", "palette")) if key in chosen]
    listing = lambda folder: sorted(os.path.join(inputs, folder, f) for f in os.listdir(os.path.join(inputs, folder)))
    pngs = listing("png")  # five kinds by turns
    kinds = ["RGB photos, passed through", "grey, passed through", "8-bit palette, passed through",
             "RGB and alpha, stored again", "interlaced RGB, stored again"]
    image_sets = [("20 PNG files, %s (%%s)" % kind, pngs[k::5], "png") for k, kind in enumerate(kinds)]
    image_sets += [("50 16-bit PNG files, passed through (%s)", listing("png16"), "png16"),
                   ("50 16-bit TIFF pages, stored again (%s)", [os.path.join(inputs, "rgb16-50.tif")], "tiff16")]
    image_sets = [(label, files) for label, files, key in image_sets if key in chosen]
    image_results = []
    for n, (label, files) in enumerate(image_sets):
        label = label % ("%.1f MB" % (sum(os.path.getsize(f) for f in files) / 1e6))
        print("bench: %s ..." % label, file=sys.stderr)
        image_results.append((label, rounds(lambda: run_image_set("images%d" % n, files, args.runs, args.baseline),
                                            args.rounds)))
    results = []
    for label, files, peers in sets:
        size = sum(os.path.getsize(f) for f in files) / 1e6
        label = label % ("%.1f MB" % size)
        print("bench: %s ..." % label, file=sys.stderr)
        results.append((label, rounds(lambda: run_set(label.split()[1], files, args.runs, peers), args.rounds)))
    scale = None
    if not args.no_scale:
        files = [os.path.join(inputs, "g4-10000.tif")]
        label = "10,000 G4 pages (%.0f MB)" % (os.path.getsize(files[0]) / 1e6)
        print("bench: %s ..." % label, file=sys.stderr)
        scale = (label, rounds(lambda: run_set("scale", files, max(3, args.runs // 2), ()), args.rounds))

    lines = []
    lines.append("Measured %s on %s (%d cores, load average %.1f at the start), median of %d runs%s, warm cache." %
                 (datetime.date.today().isoformat(), cpu_name(), os.cpu_count(), LOAD, args.runs,
                  " in each of %d rounds (the median of the rounds)" % args.rounds if args.rounds > 1 else ""))
    lines.append("")
    if image_results:
        lines.append("Image files that make stores again or passes through as Flate (PNG image data, "
                     "16-bit samples), beside img2pdf: time, peak memory and the document's size%s:" %
                     (" (baseline: %s)" % args.baseline if args.baseline else ""))
        lines.append("")
        head = "| input | zorare make | img2pdf | img2pdf ÷ make | make MB | img2pdf MB | make's document | img2pdf's | make ÷ img2pdf |"
        if args.baseline:
            head += " baseline make | baseline ÷ make | baseline's document |"
        lines.append(head)
        lines.append("|---" * (head.count("|") - 1) + "|")
        for label, r in image_results:
            m, i = r["make"], r["img2pdf"]
            cells = [seconds(m), seconds(i) if i else "refused", "%.2f×" % (i[0] / m[0]) if i else "–",
                     "%.1f" % m[1], "%.1f" % i[1] if i else "–", "%.2f MB" % (m[2] / 1e6),
                     "%.2f MB" % (i[2] / 1e6) if i else "–", "%.2f×" % (m[2] / i[2]) if i else "–"]
            if args.baseline:
                b = r.get("baseline")
                cells += [seconds(b) if b else "refused", "%.2f×" % (b[0] / m[0]) if b else "–",
                          "%.2f MB" % (b[2] / 1e6) if b else "–"]
            lines.append("| %s | %s |" % (label, " | ".join(cells)))
        lines.append("")
    if results or scale:
        page_tables(lines, results + ([scale] if scale else []), scale, args.rounds)
    text = "\n".join(lines) + "\n"
    print(text)
    with open(os.path.join(ROOT, "bench", "results.md"), "w") as f:
        f.write("# Benchmark results\n\nWritten by `bench/run.py`.\n\n" + text)


def page_tables(lines, measured, scale, round_count):
    """The tables of the page sets: time, ratios, memory, and each round's ratios."""
    lines.append("zorare make checks the data it passes through with their codec first; make --no-check does not. "
                 "The make limit writes make's document again with the fewest system calls.")
    lines.append("")
    lines.append("| input | cat of the payload | make limit | zorare make --no-check | zorare make | extract limit | zorare extract | tiff2pdf | img2pdf | pdfimages -all |")
    lines.append("|---|---|---|---|---|---|---|---|---|---|")
    for label, r in measured:
        cells = [seconds(r["cat"]), seconds(r["make limit"]) if "make limit" in r else "–",
                 seconds(r["make no check"]), seconds(r["make"]), seconds(r["limit"]), seconds(r["extract"])]
        cells += [seconds(r[k]) if k in r else "–" for k in ("tiff2pdf", "img2pdf", "pdfimages")]
        lines.append("| %s | %s |" % (label, " | ".join(cells)))
    lines.append("")
    lines.append("Ratios (targets: make --no-check ≤ 1.2× cat, extract ≤ 1.3× the extract limit; tiff2pdf ≥ 1.5×, "
                 "img2pdf ≥ 3× the time of make; pdfimages -all ≥ 5× the time of extract; the check's cost is "
                 "make ÷ make --no-check):")
    lines.append("")
    lines.append("| input | make limit ÷ cat | make --no-check ÷ make limit | make --no-check ÷ cat | make ÷ make --no-check | extract ÷ limit | tiff2pdf ÷ make | img2pdf ÷ make | pdfimages ÷ extract |")
    lines.append("|---|---|---|---|---|---|---|---|---|")
    for label, r in measured:
        floor, bare = r.get("make limit"), r["make no check"]
        cells = ["%.2f×" % (floor[0] / r["cat"][0]) if floor else "–",
                 "%.2f×" % (bare[0] / floor[0]) if floor else "–",
                 ratio_cell(bare[0] / r["cat"][0], TARGETS["make"], True),
                 "%.2f×" % (r["make"][0] / bare[0]),
                 ratio_cell(r["extract"][0] / r["limit"][0], TARGETS["extract"], True)]
        for peer, base in (("tiff2pdf", "make"), ("img2pdf", "make"), ("pdfimages", "extract")):
            cells.append(ratio_cell(r[peer][0] / r[base][0], TARGETS[peer], False) if peer in r else "–")
        lines.append("| %s | %s |" % (label, " | ".join(cells)))
    lines.append("")
    lines.append("Peak resident memory (MB):")
    lines.append("")
    lines.append("| input | cat | make limit | zorare make --no-check | zorare make | extract limit | zorare extract | tiff2pdf | img2pdf | pdfimages -all |")
    lines.append("|---|---|---|---|---|---|---|---|---|---|")
    for label, r in measured:
        cells = ["%.1f" % r[k][1] if k in r else "–"
                 for k in ("cat", "make limit", "make no check", "make", "limit", "extract", "tiff2pdf", "img2pdf",
                           "pdfimages")]
        lines.append("| %s | %s |" % (label, " | ".join(cells)))
    if scale:
        r = scale[1]
        peak = max(r["make"][1], r["extract"][1])
        lines.append("")
        lines.append("At 10,000 pages the peak of make and extract is %.1f MB %s." %
                     (peak, "✓ (target < 16 MB)" if peak < SCALE_MEMORY_MB else "✗ (target < 16 MB)"))
    if round_count > 1:
        lines.append("")
        lines.append("The ratios of each round (make --no-check ÷ cat, make --no-check ÷ make limit, extract ÷ limit):")
        lines.append("")
        lines.append("| input | %s |" % " | ".join("round %d" % (i + 1) for i in range(round_count)))
        lines.append("|---|%s" % ("---|" * round_count))
        for label, r in measured:
            lines.append("| %s | %s |" % (label, " | ".join(
                "%.2f× / %s / %.2f×" % (x["make no check"][0] / x["cat"][0],
                                        "%.2f×" % (x["make no check"][0] / x["make limit"][0])
                                        if "make limit" in x else "–",
                                        x["extract"][0] / x["limit"][0])
                for x in r["rounds"])))


def cpu_name():
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.machine()


if __name__ == "__main__":
    main()
