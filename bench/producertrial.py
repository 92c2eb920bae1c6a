#!/usr/bin/python3
"""Other producers' documents read as a new user would: the image files
bench/realfiles.py gathers, each made into a PDF by img2pdf, Pillow,
reportlab, mutool and tiff2pdf, the first of them rewritten by Ghostscript
and qpdf; every page zorare extract writes judged against poppler.
(ImageMagick is not among them: the security policy Debian ships forbids
its writing PDF; its documents are in the tests' producers' corpus.)

For each page that poppler lists with one image (masks aside):
  - zorare extract --pages N writes the page's image;
  - a JPEG or JPEG 2000 page must hold the bytes pdfimages -all writes;
  - other pages must hold the samples pdfimages -png writes (zorare compare,
    which compares stored samples, palettes looked up), except where poppler
    converts colours on output (ICC-based spaces, CMYK, L*a*b*, inks): those
    are compared with pikepdf's decoding of the stream, and counted apart; so
    are 16-bit pages, whose samples pdfimages -png writes wrong (poppler 22.12).
A page is right, refused (extract fails, saying why) or wrong.

    bench/producertrial.py [--build build] [--work /tmp/zorare-producers] [--files 120]

Needs a built tree and what bench/realfiles.py needs, plus Ghostscript,
reportlab, mutool and libtiff's tools (scripts/setup.sh
installs them); not part of the test suite.
"""

import argparse
import collections
import json
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import realfiles  # noqa: E402

PY = "/usr/bin/python3"
PIL_PDF = "from PIL import Image; import sys; im = Image.open(sys.argv[1]); im.save(sys.argv[2], 'PDF', resolution=150)"
REPORTLAB = ("from reportlab.pdfgen import canvas; from reportlab.lib.utils import ImageReader; import sys; "
             "r = ImageReader(sys.argv[1]); w, h = r.getSize(); c = canvas.Canvas(sys.argv[2], pagesize=(w, h)); "
             "c.drawImage(r, 0, 0, w, h); c.showPage(); c.save()")


def producers(path):
    """(name, command list with $I and $O) that may make a document of path."""
    tiff = path.lower().endswith((".tif", ".tiff"))
    made = [
        ("img2pdf", ["img2pdf", "$I", "-o", "$O"]),
        ("pillow", [PY, "-c", PIL_PDF, "$I", "$O"]),
        ("reportlab", [PY, "-c", REPORTLAB, "$I", "$O"]),
        ("mutool", ["mutool", "convert", "-o", "$O", "$I"]),
    ]
    if tiff:
        made.append(("tiff2pdf", ["tiff2pdf", "-o", "$O", "$I"]))
    return made


def rewrites():
    return [
        ("gs", ["gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite", "-sOutputFile=$O", "$I"]),
        ("qpdf-objstm", ["qpdf", "--object-streams=generate", "$I", "$O"]),
    ]


def run(cmd, **kw):
    try:
        return subprocess.run(cmd, capture_output=True, timeout=120, **kw)
    except subprocess.TimeoutExpired:
        return subprocess.CompletedProcess(cmd, 124, b"", b"timeout")


def listed(pdf):
    """poppler's images per page: {page: [(type, colour, bpc, enc), ...]}"""
    out = run(["pdfimages", "-list", pdf]).stdout.decode(errors="replace").splitlines()[2:]
    pages = collections.defaultdict(list)
    for line in out:
        f = line.split()
        if len(f) >= 9:
            pages[int(f[0])].append((f[2], f[5], f[7], f[8]))
    return pages


def reference_by_pikepdf(pdf, page, folder):
    """The page's largest image that is no other's mask, its filters undone by pikepdf: grey and RGB samples
    (ICC-based of 1 or 3 components included) as a PNM file of the stored depth, others through Pillow."""
    import pikepdf
    with pikepdf.open(pdf) as doc:
        images = list(doc.pages[page - 1].images.values())
        masks = set()
        for i in images:
            for key in ("/SMask", "/Mask"):
                if key in i and isinstance(i[key], pikepdf.Stream):
                    masks.add(i[key].objgen)
        drawn = [i for i in images if i.objgen not in masks]
        largest = max(drawn, key=lambda i: int(i.Width) * int(i.Height))
        space = largest.get("/ColorSpace")
        if isinstance(space, pikepdf.Array) and space[0] == pikepdf.Name.ICCBased:
            components = int(space[1].N)
        else:
            components = {"/DeviceGray": 1, "/DeviceRGB": 3}.get(str(space), 0)
        bits = int(largest.BitsPerComponent)
        if components in (1, 3) and bits in (8, 16) and "/Decode" not in largest:
            path = os.path.join(folder, "pikepdf.pnm")
            with open(path, "wb") as f:
                f.write(b"P%d\n%d %d\n%d\n" % (5 if components == 1 else 6, int(largest.Width), int(largest.Height),
                                               (1 << bits) - 1))
                f.write(largest.read_bytes())
            return path
        pil = pikepdf.PdfImage(largest).as_pil_image()
        path = os.path.join(folder, "pikepdf.tif")
        pil.save(path)
        return path


def judge_page(tool, pdf, page, entry, folder):
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    got = run([tool, "extract", "--pages", str(page), pdf, os.path.join(folder, "z")])
    if got.returncode != 0:
        return "refused", got.stderr.decode(errors="replace").strip().splitlines()[-1:]
    ours = sorted(os.listdir(os.path.join(folder, "z")))
    if len(ours) != 1:
        return "wrong", ["extract wrote %d files" % len(ours)]
    ours = os.path.join(folder, "z", ours[0])
    kind, colour, bpc, enc = entry
    if enc in ("jpeg", "jpx"):
        run(["pdfimages", "-all", "-f", str(page), "-l", str(page), pdf, os.path.join(folder, "p")])
        theirs = [f for f in sorted(os.listdir(folder)) if f.startswith("p-")]
        same = bool(theirs) and open(os.path.join(folder, theirs[0]), "rb").read() == realfiles_payload(ours)
        return ("right", []) if same else ("wrong", ["stored bytes differ"])
    # Poppler converts these on output (and writes 16-bit PNG samples wrong, poppler 22.12).
    if colour in ("icc", "cmyk", "lab", "sep", "devn") or bpc == "16":
        try:
            theirs = reference_by_pikepdf(pdf, page, folder)
        except Exception as e:  # the judge's own failure
            return "not judged", [str(e)[:100]]
        verdict = "right-pikepdf"
    else:
        run(["pdfimages", "-png", "-f", str(page), "-l", str(page), pdf, os.path.join(folder, "p")])
        theirs = [f for f in sorted(os.listdir(folder)) if f.startswith("p-")]
        if not theirs:
            return "not judged", ["pdfimages wrote nothing"]
        theirs = os.path.join(folder, theirs[0])
        verdict = "right"
    cmp = run([tool, "compare", ours, theirs])
    if cmp.returncode == 0:
        return verdict, []
    return "wrong", cmp.stdout.decode(errors="replace").strip().splitlines()[-1:] + cmp.stderr.decode(errors="replace").strip().splitlines()[-1:]


def realfiles_payload(path):
    """The bytes of a JPEG or JPEG 2000 file extract wrote, less the APP2 ICC_PROFILE segments it adds after
    SOI when the document keeps the profile in the colour space (pdfimages writes the stream alone)."""
    data = open(path, "rb").read()
    if data[:2] != b"\xff\xd8":
        return data
    at = 2
    while data[at:at + 2] == b"\xff\xe2" and data[at + 4:at + 16] == b"ICC_PROFILE\0":
        at += 2 + int.from_bytes(data[at + 2:at + 4], "big")
    return data[:2] + data[at:]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default="build")
    ap.add_argument("--work", default="/tmp/zorare-producers")
    ap.add_argument("--files", type=int, default=120)
    ap.add_argument("--out", default="producertrial.json")
    args = ap.parse_args()
    tool = os.path.abspath(os.path.join(args.build, "tools/zorare/zorare"))
    os.makedirs(args.work, exist_ok=True)
    files = realfiles.gather(args.work)
    step = max(1, len(files) // args.files)
    files = files[::step][: args.files]
    results = []
    docs = os.path.join(args.work, "docs")
    os.makedirs(docs, exist_ok=True)
    for n, path in enumerate(files):
        made = []
        for name, cmd in producers(path):
            out = os.path.join(docs, "%04d-%s.pdf" % (n, name))
            if run([c.replace("$I", path).replace("$O", out) for c in cmd]).returncode == 0 and os.path.exists(out):
                made.append((name, out))
        for name, cmd in rewrites():
            if made:
                base = made[0][1]
                out = os.path.join(docs, "%04d-%s-%s.pdf" % (n, made[0][0], name))
                if run([c.replace("$I", base).replace("$O", out) for c in cmd]).returncode == 0 and os.path.exists(out):
                    made.append((made[0][0] + "+" + name, out))
        for producer, pdf in made:
            for page, entries in listed(pdf).items():
                drawn = [e for e in entries if e[0] == "image"]
                if len(drawn) != 1:
                    continue
                verdict, why = judge_page(tool, pdf, page, drawn[0], os.path.join(args.work, "page"))
                results.append({"file": path, "producer": producer, "pdf": pdf, "page": page, "image": drawn[0],
                                "verdict": verdict, "why": why})
    json.dump(results, open(args.out, "w"), indent=1)
    verdicts = collections.Counter(r["verdict"] for r in results)
    judged = sum(verdicts.values()) - verdicts["not judged"]
    right = verdicts["right"] + verdicts["right-pikepdf"]
    print("%d single-image pages of %d documents from %d files: %s" % (
        len(results), len({r["pdf"] for r in results}), len(files), dict(verdicts)))
    print("right: %d of %d judged (%.1f %%)" % (right, judged, 100.0 * right / max(judged, 1)))
    by = collections.defaultdict(collections.Counter)
    for r in results:
        by[r["producer"]][r["verdict"]] += 1
    for p in sorted(by):
        print("  %-24s %s" % (p, dict(by[p])))
    for r in results:
        if r["verdict"] in ("wrong", "refused", "not judged"):
            print("%s: %s page %d %s: %s" % (r["verdict"], os.path.basename(r["pdf"]), r["page"], r["image"], " ".join(r["why"])[:200]))


if __name__ == "__main__":
    main()
