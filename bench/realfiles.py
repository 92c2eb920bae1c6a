#!/usr/bin/python3
"""Real image files through zorare make beside img2pdf, as a new user would
try them: which each accepts, whether every page zorare stores holds the
file's samples exactly, and the documents' sizes.

The files are the PNG, JPEG, TIFF and PNM images that Debian's packages ship
(fetched with apt-get download and unpacked, never installed), together with
those already on the machine under /usr/share. For each file:
  - zorare make (--no-date --no-id) and img2pdf, each on the file alone;
  - qpdf --check of zorare's document;
  - the page's image and its /SMask decoded by pikepdf (every filter and
    predictor undone) against ImageMagick's decoding of the file's first
    frame at the stored depth (Pillow's for 8 bits, which applies no gamma;
    ImageMagick's for 16, big-endian as PDF samples are), and the
    alpha channel against the /SMask; a JPEG stored as DCT against the
    file's own bytes. Colour spaces other than grey and RGB (CMYK, Lab) are
    counted apart, not judged here.
Prints a summary and writes every file's result to --out as JSON.

    bench/realfiles.py [--build build] [--work /tmp/zorare-realfiles] [--out realfiles.json]

Needs /usr/bin/python3 with Pillow and pikepdf, img2pdf, qpdf and ImageMagick
(scripts/setup.sh installs them); not part of the test suite.
"""

import argparse
import collections
import json
import os
import subprocess
import sys
import tempfile

import pikepdf
from PIL import Image

PACKAGES = ["imagemagick-6-doc", "python3-matplotlib", "python3-skimage", "libtiff-doc", "gimp-data",
            "netpbm", "texlive-pictures-doc", "python3-pil", "python3-imageio"]
KINDS = (".png", ".jpg", ".jpeg", ".tif", ".tiff", ".pbm", ".pgm", ".ppm", ".pnm", ".pam")
MAX_BYTES = 20 << 20
ICONS_TAKEN = 120  # icon themes hold thousands of near-identical RGBA PNGs


def run(cmd, **kw):
    return subprocess.run(cmd, capture_output=True, timeout=300, **kw)


def gather(work):
    unpacked = os.path.join(work, "unpacked")
    if not os.path.isdir(unpacked):
        debs = os.path.join(work, "debs")
        os.makedirs(debs, exist_ok=True)
        for p in PACKAGES:
            if run(["apt-get", "download", p], cwd=debs).returncode != 0:
                print("realfiles: %s not fetched" % p, file=sys.stderr)
        os.makedirs(unpacked)
        for d in sorted(os.listdir(debs)):
            run(["dpkg", "-x", os.path.join(debs, d), unpacked])
    files, icons = [], []
    for root in (unpacked, "/usr/share"):
        for base, _, names in os.walk(root):
            for n in names:
                p = os.path.join(base, n)
                if not n.lower().endswith(KINDS) or not os.path.isfile(p) or os.path.getsize(p) > MAX_BYTES:
                    continue
                (icons if "/icons/" in p or "/themes/" in p else files).append(p)
    icons.sort()
    step = max(1, len(icons) // ICONS_TAKEN)
    return sorted(set(files)) + icons[::step][:ICONS_TAKEN]


def raw(path, space, depth, alpha=False):
    # Pillow gives 8-bit samples as stored; ImageMagick applies a PNG's gAMA, so it serves 16-bit only.
    if depth == 8:
        with Image.open(path) as im:
            if im.mode in ("L", "LA", "RGB", "RGBA", "1"):
                if alpha:
                    return im.getchannel("A").tobytes() if "A" in im.mode else b""
                return im.convert("RGB" if space == "rgb" else "L").tobytes()
    cmd = ["convert", path + "[0]", "-endian", "MSB"]
    if alpha:
        cmd += ["-alpha", "extract"]
    return run(cmd + ["-depth", str(depth), space + ":-"]).stdout


def judge(path, document):
    pdf = pikepdf.open(document)
    images = list(pdf.pages[0].images.values())
    if not images:
        return "no image"
    im = images[0]
    filters = im.get("/Filter")
    if filters == pikepdf.Name.DCTDecode:
        return "same" if im.read_raw_bytes() == open(path, "rb").read() else "JPEG bytes differ"
    space = im.get("/ColorSpace")
    if isinstance(space, pikepdf.Array) and space[0] == pikepdf.Name.ICCBased:
        components = int(space[1].N)
    elif isinstance(space, pikepdf.Array) and space[0] == pikepdf.Name.Indexed:
        return indexed_judge(path, im, space)
    else:
        components = {"/DeviceGray": 1, "/DeviceRGB": 3}.get(str(space), 0)
    if components not in (1, 3) or "/Decode" in im:
        return "other colour, not judged"
    depth = int(im.BitsPerComponent)
    if depth < 8:
        return "same" if depth_judge(path, im, depth) else "samples differ"
    if im.read_bytes() != raw(path, "rgb" if components == 3 else "gray", depth):
        return "samples differ"
    if "/SMask" in im:
        mask = im.SMask
        if mask.read_bytes() != raw(path, "gray", int(mask.BitsPerComponent), alpha=True):
            return "alpha differs"
    return "same"


def indexed_judge(path, im, space):
    # The indices and the palette, against Pillow's (a PNG's or TIFF's palette as stored).
    with Image.open(path) as src:
        if src.mode != "P":
            return "indexed from %s, not judged" % src.mode
        palette = bytes(src.getpalette()[: 3 * (int(space[2]) + 1)])
        indices = src.tobytes()
    lookup = space[3]
    lookup = lookup.read_bytes() if isinstance(lookup, pikepdf.Stream) else bytes(lookup)
    if lookup[: len(palette)] != palette:  # entries past the file's palette are padding no index uses
        return "palette differs"
    return "same" if unpacked(im, int(im.BitsPerComponent), scale=False) == indices else "samples differ"


def unpacked(im, depth, scale=True):
    width, height = int(im.Width), int(im.Height)
    data = im.read_bytes()
    if depth == 8:
        return data
    row = (width * depth + 7) // 8
    top = (1 << depth) - 1
    wide = bytearray()
    for y in range(height):
        bits = int.from_bytes(data[y * row:(y + 1) * row], "big")
        total = row * 8
        for x in range(width):
            v = (bits >> (total - (x + 1) * depth)) & top
            wide.append(v * 255 // top if scale else v)
    return bytes(wide)


def depth_judge(path, im, depth):
    # Rows of fewer than 8 bits a sample are padded to whole bytes: compare at 8 bits a sample.
    return unpacked(im, depth) == raw(path, "gray", 8)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default="build")
    ap.add_argument("--work", default="/tmp/zorare-realfiles")
    ap.add_argument("--out", default="realfiles.json")
    args = ap.parse_args()
    tool = os.path.abspath(os.path.join(args.build, "tools/zorare/zorare"))
    os.makedirs(args.work, exist_ok=True)
    results = []
    for path in gather(args.work):
        r = {"file": path}
        with tempfile.TemporaryDirectory(dir=args.work) as d:
            z, i = os.path.join(d, "z.pdf"), os.path.join(d, "i.pdf")
            made = run([tool, "make", "--no-date", "--no-id", z, path])
            r["zorare"] = made.returncode
            r["message"] = made.stderr.decode(errors="replace")[-300:]
            r["img2pdf"] = run(["img2pdf", path, "-o", i]).returncode
            if r["img2pdf"] == 0:
                r["img2pdf_bytes"] = os.path.getsize(i)
            if made.returncode == 0:
                r["zorare_bytes"] = os.path.getsize(z)
                r["qpdf"] = run(["qpdf", "--check", z]).returncode
                try:
                    r["judge"] = judge(path, z)
                except Exception as e:  # a judge's own failure is reported, not counted as the tool's
                    r["judge"] = "not judged: %s" % str(e)[:100]
        results.append(r)
    json.dump(results, open(args.out, "w"), indent=1)

    both = collections.Counter((r["zorare"] == 0, r["img2pdf"] == 0) for r in results)
    print("%d files: zorare stores %d, img2pdf %d; img2pdf only %d, zorare only %d, neither %d" % (
        len(results), both[(True, True)] + both[(True, False)], both[(True, True)] + both[(False, True)],
        both[(False, True)], both[(True, False)], both[(False, False)]))
    print("judged:", dict(collections.Counter(r.get("judge", "-") for r in results if r["zorare"] == 0)))
    print("qpdf --check failing:", [r["file"] for r in results if r.get("qpdf", 0) != 0])
    for r in results:
        if r["zorare"] != 0:
            print("refused:", r["file"], r["message"].strip().splitlines()[-1] if r["message"].strip() else "")
        elif r.get("judge") not in ("same",) and not r.get("judge", "").endswith("not judged"):
            print("look at:", r["file"], r.get("judge"))
    png = [r for r in results if r["file"].lower().endswith(".png") and r["zorare"] == 0 and r["img2pdf"] == 0]
    zb, ib = sum(r["zorare_bytes"] for r in png), sum(r["img2pdf_bytes"] for r in png)
    print("PNG files both store: %d, zorare %.2f MB, img2pdf %.2f MB (%.3f×)" % (len(png), zb / 1e6, ib / 1e6, zb / max(ib, 1)))


if __name__ == "__main__":
    main()
