#!/usr/bin/env python3
"""Documents for the open benchmark (bench/open_run.py): image pages in a
page tree of any size (flat, as qpdf writes it, or nested ten to a node),
their objects at offsets of a classic table or in object streams with a
cross-reference stream; and the costly shapes a reader must read or refuse
at a bounded cost (huge trees and dictionaries, decompression bombs of
content, repairs of junk, long chains of updates, damaged object streams).

    bench/shapes.py pages N flat|nested classic|objstm OUT
    bench/shapes.py shape NAME OUT      (bench/shapes.py list: the names)
    bench/shapes.py seeds FOLDER        small versions for the read fuzz target

Standard library only. Every page draws the same 16 x 16 CCITT G4 image
through the same content stream, so that a document's size grows with its
page tree alone.
"""

import os
import sys
import zlib

# A 16 x 16 white G4 image (any data do: the reader delivers them as stored).
IMAGE = bytes([0x26, 0xA0, 0x11, 0x00, 0x10, 0x01])
CONTENT = b"q 612 0 0 792 0 0 cm /Im1 Do Q"


class Writer:
    """A PDF file written front to back, the offset of every object kept."""

    def __init__(self, path):
        self.f = open(path, "wb", buffering=1 << 20)
        self.at = 0
        self.offsets = {}
        self.put(b"%PDF-1.5\n%\xe2\xe3\xcf\xd3\n")

    def put(self, data):
        self.f.write(data)
        self.at += len(data)

    def obj(self, n, body):
        self.offsets[n] = self.at
        self.put(b"%d 0 obj\n%s\nendobj\n" % (n, body))

    def stream(self, n, dict_text, data):
        self.offsets[n] = self.at
        self.put(b"%d 0 obj\n<<%s/Length %d>>\nstream\n" % (n, dict_text, len(data)))
        self.put(data)
        self.put(b"\nendstream\nendobj\n")

    def table(self, size, trailer, prev=None):
        """A classic table of objects 0 to size - 1 at their offsets."""
        at = self.at
        lines = [b"xref\n0 %d\n0000000000 65535 f \n" % size]
        for n in range(1, size):
            o = self.offsets.get(n)
            lines.append(b"%010d 00000 n \n" % o if o is not None else b"0000000000 00000 f \n")
        self.put(b"".join(lines))
        extra = b"/Prev %d" % prev if prev is not None else b""
        self.put(b"trailer\n<<%s/Size %d%s>>\nstartxref\n%d\n%%%%EOF\n" % (trailer, size, extra, at))
        return at

    def close(self):
        self.f.close()


def xref_stream(w, n, entries, size, trailer, prev=None):
    """A cross-reference stream (object n) of entries {number: (type, f2, f3)}."""
    at = w.at
    entries = dict(entries)
    entries[n] = (1, at, 0)
    numbers = sorted(entries)
    rows, index, run_start, last = [], [], None, None
    for k in numbers:
        if last is None or k != last + 1:
            if run_start is not None:
                index += [run_start, last - run_start + 1]
            run_start = k
        last = k
        t, f2, f3 = entries[k]
        rows.append(bytes([t]) + f2.to_bytes(4, "big") + f3.to_bytes(2, "big"))
    index += [run_start, last - run_start + 1]
    data = zlib.compress(b"".join(rows), 6)
    extra = b"/Prev %d" % prev if prev is not None else b""
    idx = b" ".join(b"%d" % v for v in index)
    w.offsets[n] = at
    w.put(b"%d 0 obj\n<</Type/XRef/Size %d/W[1 4 2]/Index[%s]/Filter/FlateDecode%s%s/Length %d>>\nstream\n"
          % (n, max(size, n + 1), idx, trailer, extra, len(data)))
    w.put(data)
    w.put(b"\nendstream\nendobj\nstartxref\n%d\n%%%%EOF\n" % at)
    return at


def object_stream(w, n, objects):
    """An object stream (object n) holding [(number, body)]."""
    head, parts, at = [], [], 0
    for number, body in objects:
        head.append(b"%d %d" % (number, at))
        parts.append(body)
        at += len(body) + 1
    head_text = b" ".join(head) + b"\n"
    data = zlib.compress(head_text + b"\n".join(parts) + b"\n", 6)
    w.stream(n, b"/Type/ObjStm/N %d/First %d/Filter/FlateDecode" % (len(objects), len(head_text)), data)


def tree_nodes(pages, first_node, fan):
    """The nodes of a tree over page objects (fan 0: one node holds them all):
    [(node number, parent or None, kids)], root first; the parent of every
    page and node; the next free object number."""
    level, number, levels = list(pages), first_node, []
    while True:
        if fan == 0 or len(level) <= fan:
            groups = [level]
        else:
            groups = [level[i:i + fan] for i in range(0, len(level), fan)]
        nodes = [(number + i, g) for i, g in enumerate(groups)]
        number += len(groups)
        levels.append(nodes)
        if len(groups) == 1:
            break
        level = [n for n, _ in nodes]
    parent_of = {k: n for nodes in levels for n, kids in nodes for k in kids}
    ordered = [(n, parent_of.get(n), kids) for nodes in reversed(levels) for n, kids in nodes]
    return ordered, parent_of, number


def count_below(nodes, pages):
    counts = {p: 1 for p in pages}
    for number, _, kids in reversed(nodes):
        counts[number] = sum(counts[k] for k in kids)
    return counts


def pages_document(path, n, tree, storage):
    """n image pages; tree "flat" (one node) or "nested" (ten kids a node);
    storage "classic" (a table) or "objstm" (pages and nodes in object
    streams of 100 objects, a cross-reference stream)."""
    w = Writer(path)
    # 1 catalog, 2 resources, 3 content stream, 4 image, then pages, then nodes.
    first_page = 5
    pages = list(range(first_page, first_page + n))
    fan = 0 if tree == "flat" else 10
    nodes, parent_of, next_number = tree_nodes(pages, first_page + n, fan)
    root = nodes[0][0]
    counts = count_below(nodes, pages)
    bodies = {1: b"<</Type/Catalog/Pages %d 0 R>>" % root,
              2: b"<</XObject<</Im1 4 0 R>>>>"}
    for p in pages:
        bodies[p] = b"<</Type/Page/Parent %d 0 R/MediaBox[0 0 612 792]/Resources 2 0 R/Contents 3 0 R>>" % parent_of[p]
    for number, parent, kids in nodes:
        up = b"/Parent %d 0 R" % parent if parent else b""
        bodies[number] = b"<</Type/Pages%s/Count %d/Kids[%s]>>" % (
            up, counts[number], b" ".join(b"%d 0 R" % k for k in kids))
    w.stream(3, b"", CONTENT)
    w.stream(4, b"/Type/XObject/Subtype/Image/Width 16/Height 16/BitsPerComponent 1/ColorSpace/DeviceGray"
                b"/Filter/CCITTFaxDecode/DecodeParms<</K -1/Columns 16>>", IMAGE)
    if storage == "classic":
        for number in sorted(bodies):
            w.obj(number, bodies[number])
        w.table(next_number, b"/Root 1 0 R")
    else:
        entries = {3: (1, w.offsets[3], 0), 4: (1, w.offsets[4], 0)}
        numbers = sorted(bodies)
        stream_number = next_number
        for i in range(0, len(numbers), 100):
            chunk = numbers[i:i + 100]
            object_stream(w, stream_number, [(k, bodies[k]) for k in chunk])
            entries[stream_number] = (1, w.offsets[stream_number], 0)
            for j, k in enumerate(chunk):
                entries[k] = (2, stream_number, j)
            stream_number += 1
        xref_stream(w, stream_number, entries, stream_number + 1, b"/Root 1 0 R")
    w.close()


# ---- Costly shapes ----------------------------------------------------------

def simple_page_doc(path, page_extra=b"", resources=b"<</XObject<</Im1 5 0 R>>>>", content=None,
                    content_dict=b"", more=(), image=True):
    """Catalog 1, tree 2, page 3, content 4, image 5, then more [(n, body) or (n, dict, data)]."""
    w = Writer(path)
    w.obj(1, b"<</Type/Catalog/Pages 2 0 R>>")
    w.obj(2, b"<</Type/Pages/Count 1/Kids[3 0 R]>>")
    w.obj(3, b"<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Resources %s/Contents 4 0 R%s>>" % (resources, page_extra))
    w.stream(4, content_dict, CONTENT if content is None else content)
    if image:
        w.stream(5, b"/Type/XObject/Subtype/Image/Width 16/Height 16/BitsPerComponent 1/ColorSpace/DeviceGray"
                    b"/Filter/CCITTFaxDecode/DecodeParms<</K -1/Columns 16>>", IMAGE)
    size = 6
    for item in more:
        if len(item) == 2:
            w.obj(item[0], item[1])
        else:
            w.stream(item[0], item[1], item[2])
        size = max(size, item[0] + 1)
    w.table(size, b"/Root 1 0 R")
    w.close()


def shape_do_million(path, thousands=9500):
    # 9.5 million Do of the names of a 100-entry XObject dictionary held in an
    # object of its own (66.5 MB of content, just under the limit of one stream).
    names = [b"%c%c" % (97 + i // 26, 97 + i % 26) for i in range(100)]
    entries = b"".join(b"/%s 5 0 R" % n for n in names)
    ops = b"".join(b"/%s Do\n" % names[i % 100] for i in range(1000))
    content = zlib.compress(ops * thousands, 9)
    simple_page_doc(path, resources=b"<</XObject 6 0 R>>", content=content,
                    content_dict=b"/Filter/FlateDecode", more=[(6, b"<<%s>>" % entries)])


def shape_objstm_thrash(path, n=3000, fillers=200):
    # 3,000 pages spread over three object streams of 12 MB each, page i in stream i mod 3.
    w = Writer(path)
    pages = list(range(10, 10 + n))
    streams = {0: [], 1: [], 2: []}
    for i, p in enumerate(pages):
        streams[i % 3].append((p, b"<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Resources 6 0 R/Contents 4 0 R>>"))
    filler = b"(" + b"x" * 60000 + b")"
    next_filler = 10 + n
    for s in streams.values():
        for _ in range(fillers):  # 200 strings of 60,000 bytes: 12 MB
            s.append((next_filler, filler))
            next_filler += 1
    entries = {}
    w.stream(4, b"", CONTENT)
    w.stream(5, b"/Type/XObject/Subtype/Image/Width 16/Height 16/BitsPerComponent 1/ColorSpace/DeviceGray"
                b"/Filter/CCITTFaxDecode/DecodeParms<</K -1/Columns 16>>", IMAGE)
    w.obj(6, b"<</XObject<</Im1 5 0 R>>>>")
    w.obj(1, b"<</Type/Catalog/Pages 2 0 R>>")
    w.obj(2, b"<</Type/Pages/Count %d/Kids[%s]>>" % (n, b" ".join(b"%d 0 R" % p for p in pages)))
    for k in (1, 2, 4, 5, 6):
        entries[k] = (1, w.offsets[k], 0)
    number = next_filler
    for s in streams.values():
        object_stream(w, number, s)
        entries[number] = (1, w.offsets[number], 0)
        for j, (k, _) in enumerate(s):
            entries[k] = (2, number, j)
        number += 1
    xref_stream(w, number, entries, number + 1, b"/Root 1 0 R")
    w.close()


def shape_trailer_words(path, count=1250000):
    # A lost startxref, and after the table a stream of 1.25 million "trailer"
    # words, which the repair finds after the real trailer.
    simple_page_doc(path)
    with open(path, "r+b") as f:
        data = f.read()
        f.seek(data.rfind(b"startxref\n"))
        f.write(b"startxrex\n")
        f.seek(0, 2)
        words = b"trailer\n" * count
        f.write(b"6 0 obj\n<</Length %d>>\nstream\n%s\nendstream\nendobj\n" % (len(words), words))


def shape_junk(path, size=200 * 1024 * 1024):
    # Junk of "n 0 obj" headers, no catalog, no table: refused.
    with open(path, "wb") as f:
        f.write(b"%PDF-1.4\n")
        block = b"".join(b"%d 0 obj " % (i * 7919 % 8000000 + 1) for i in range(100000))
        f.write((block * (size // len(block) + 1))[:size])


def shape_huge_page_dict(path, arrays=7, values=1000000):
    # A page dictionary of 7 million values (nested arrays of a million each).
    arrays = b" ".join(b"[" + b"0 " * values + b"]" for _ in range(arrays))
    simple_page_doc(path, page_extra=b"/Junk[%s]" % arrays)


def shape_open_trailer(path, nuls=100 * 1024 * 1024):
    # An older section whose trailer never closes: a hexadecimal string runs
    # on into 100 MB of NUL bytes (white space inside it) up to the objects.
    w = Writer(path)
    w.obj(1, b"<</Type/Catalog/Pages 2 0 R>>")
    early = w.at
    w.put(b"xref\n0 2\n0000000000 65535 f \n%010d 00000 n \ntrailer\n<</Size 2/Foo <" % w.offsets[1])
    w.put(b"\0" * nuls)
    w.put(b">>\n")
    w.obj(2, b"<</Type/Pages/Count 1/Kids[3 0 R]>>")
    w.obj(3, b"<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Resources<</XObject<</Im1 5 0 R>>>>/Contents 4 0 R>>")
    w.stream(4, b"", CONTENT)
    w.stream(5, b"/Type/XObject/Subtype/Image/Width 16/Height 16/BitsPerComponent 1/ColorSpace/DeviceGray"
                b"/Filter/CCITTFaxDecode/DecodeParms<</K -1/Columns 16>>", IMAGE)
    w.table(6, b"/Root 1 0 R", prev=early)
    w.close()


def shape_resources_copies(path, names=50000, images=200):
    # 200 images drawn under resources that hold a 50,000-name array.
    names = b"".join(b"/n%d " % i for i in range(names))
    content = b"".join(b"q 1 0 0 1 %d 0 cm /Im1 Do Q\n" % i for i in range(images))
    simple_page_doc(path, resources=b"<</XObject<</Im1 5 0 R>>/Junk[%s]>>" % names, content=content)


def shape_form_bombs(path, forms=16, kilobytes=60 * 1024):
    # 16 Form XObjects, each 60 MB of content decoded from a little Flate.
    count = forms
    forms = b"".join(b"/F%d %d 0 R" % (i, 10 + i) for i in range(count))
    content = b"".join(b"/F%d Do\n" % i for i in range(count)) + b"q 612 0 0 792 0 0 cm /Im1 Do Q"
    bomb = zlib.compress(b"q Q\n" * (kilobytes * 256), 9)
    more = [(10 + i, b"/Type/XObject/Subtype/Form/BBox[0 0 1 1]/Filter/FlateDecode", bomb) for i in range(count)]
    simple_page_doc(path, resources=b"<</XObject<</Im1 5 0 R%s>>>>" % forms, content=content, more=more)


def shape_form_repeats(path, kilobytes=60 * 1024, draws=256):
    # One Form XObject of 60 MB of content, drawn 256 times.
    content = b"/F Do\n" * draws + b"q 612 0 0 792 0 0 cm /Im1 Do Q"
    bomb = zlib.compress(b"q Q\n" * (kilobytes * 256), 9)
    simple_page_doc(path, resources=b"<</XObject<</Im1 5 0 R/F 10 0 R>>>>", content=content,
                    more=[(10, b"/Type/XObject/Subtype/Form/BBox[0 0 1 1]/Filter/FlateDecode", bomb)])


def shape_bad_objstm(path, count=300, megabytes=16):
    # 300 kids in an object stream whose table points past its 16 MiB of data.
    w = Writer(path)
    kids = list(range(10, 10 + count))
    w.obj(1, b"<</Type/Catalog/Pages 2 0 R>>")
    w.obj(2, b"<</Type/Pages/Count %d/Kids[%s]>>" % (count, b" ".join(b"%d 0 R" % k for k in kids)))
    size = megabytes * 1024 * 1024
    head = b" ".join(b"%d %d" % (k, size + 1024 * 1024 + i) for i, k in enumerate(kids)) + b"\n"
    data = zlib.compress(head + b" " * (size - len(head) - 1), 9)
    w.stream(3, b"/Type/ObjStm/N %d/First %d/Filter/FlateDecode" % (count, len(head)), data)
    entries = {1: (1, w.offsets[1], 0), 2: (1, w.offsets[2], 0), 3: (1, w.offsets[3], 0)}
    for i, k in enumerate(kids):
        entries[k] = (2, 3, i)
    xref_stream(w, 400, entries, 401, b"/Root 1 0 R")
    w.close()


def shape_unclosed_objects(path, kids=5000):
    # Kids whose objects never close: each a literal string that runs on to
    # the end of the document.
    w = Writer(path)
    numbers = list(range(3, 3 + kids))
    w.obj(1, b"<</Type/Catalog/Pages 2 0 R>>")
    w.obj(2, b"<</Type/Pages/Count %d/Kids[%s]>>" % (kids, b" ".join(b"%d 0 R" % k for k in numbers)))
    for k in numbers:
        w.offsets[k] = w.at
        w.put(b"%d 0 obj\n(" % k)
    w.table(3 + kids, b"/Root 1 0 R")
    w.close()


def shape_free_chain(path, sections=8, entries=8388000):
    # Eight cross-reference streams of 8.4 million free entries each, chained by /Prev.
    w = Writer(path)
    w.obj(1, b"<</Type/Catalog/Pages 2 0 R>>")
    w.obj(2, b"<</Type/Pages/Count 1/Kids[3 0 R]>>")
    w.obj(3, b"<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Resources<</XObject<</Im1 5 0 R>>>>/Contents 4 0 R>>")
    w.stream(4, b"", CONTENT)
    w.stream(5, b"/Type/XObject/Subtype/Image/Width 16/Height 16/BitsPerComponent 1/ColorSpace/DeviceGray"
                b"/Filter/CCITTFaxDecode/DecodeParms<</K -1/Columns 16>>", IMAGE)
    free = zlib.compress(b"\0" * entries, 9)
    prev = None
    for i in range(sections):
        n = 8388600 - i
        at = w.at
        extra = b"/Prev %d" % prev if prev is not None else b""
        w.put(b"%d 0 obj\n<</Type/XRef/Size 8388607/W[1 0 0]/Index[6 %d]/Filter/FlateDecode%s/Length %d>>\nstream\n"
              % (n, entries, extra, len(free)))
        w.put(free)
        w.put(b"\nendstream\nendobj\n")
        prev = at
    # The newest section: the real objects, then the chain of free ones.
    entries = {k: (1, w.offsets[k], 0) for k in (1, 2, 3, 4, 5)}
    xref_stream(w, 8388601, entries, 8388607, b"/Root 1 0 R", prev=prev)
    w.close()


def shape_big_table(path, size=8388607):
    # A classic table of 8,388,607 entries (168 MB of text), four objects in use.
    w = Writer(path)
    w.obj(1, b"<</Type/Catalog/Pages 2 0 R>>")
    w.obj(2, b"<</Type/Pages/Count 1/Kids[3 0 R]>>")
    w.obj(3, b"<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Resources<</XObject<</Im1 5 0 R>>>>/Contents 4 0 R>>")
    w.stream(4, b"", CONTENT)
    w.stream(5, b"/Type/XObject/Subtype/Image/Width 16/Height 16/BitsPerComponent 1/ColorSpace/DeviceGray"
                b"/Filter/CCITTFaxDecode/DecodeParms<</K -1/Columns 16>>", IMAGE)
    at = w.at
    w.put(b"xref\n0 %d\n0000000000 65535 f \n" % size)
    w.put(b"".join(b"%010d 00000 n \n" % w.offsets[k] for k in range(1, 6)))
    line = b"0000000000 00000 f \n"
    left = size - 6
    while left > 0:
        k = min(left, 100000)
        w.put(line * k)
        left -= k
    w.put(b"trailer\n<</Size %d/Root 1 0 R>>\nstartxref\n%d\n%%%%EOF\n" % (size, at))
    w.close()


def updates_document(path, sections, objstm):
    """A one-page document updated sections - 1 times: the first update gives
    the page tree a second page; every later one writes a new page tree of one
    page, physically later, until the last, which points the tree back at the
    two-page version (as a revert does). Update order: two pages; physical
    order: one."""
    w = Writer(path)
    page = b"<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Resources<</XObject<</Im1 5 0 R>>>>/Contents 4 0 R>>"
    w.obj(1, b"<</Type/Catalog/Pages 2 0 R>>")
    w.obj(2, b"<</Type/Pages/Count 1/Kids[3 0 R]>>")
    w.obj(3, page)
    w.stream(4, b"", CONTENT)
    w.stream(5, b"/Type/XObject/Subtype/Image/Width 16/Height 16/BitsPerComponent 1/ColorSpace/DeviceGray"
                b"/Filter/CCITTFaxDecode/DecodeParms<</K -1/Columns 16>>", IMAGE)
    w.obj(6, page)

    def section(defs, prev):
        if objstm:
            return xref_stream(w, 7, {k: (1, o, 0) for k, o in defs.items()}, 8, b"/Root 1 0 R", prev=prev)
        at = w.at
        rows = b"".join(b"%d 1\n%010d 00000 n \n" % (k, o) for k, o in sorted(defs.items()))
        w.put(b"xref\n0 1\n0000000000 65535 f \n" + rows)
        extra = b"/Prev %d" % prev if prev is not None else b""
        w.put(b"trailer\n<</Size 8/Root 1 0 R%s>>\nstartxref\n%d\n%%%%EOF\n" % (extra, at))
        return at

    prev = section({k: w.offsets[k] for k in range(1, 7)}, None)
    w.offsets[2] = w.at
    two = w.at
    w.put(b"2 0 obj\n<</Type/Pages/Count 2/Kids[3 0 R 6 0 R]>>\nendobj\n")
    prev = section({2: two}, prev)
    for i in range(sections - 2):
        at = w.at
        w.put(b"2 0 obj\n<</Type/Pages/Count 1/Kids[3 0 R]>>\nendobj\n")
        prev = section({2: at}, prev)
    section({2: two}, prev)
    w.close()


SHAPES = {
    "do-9.5M": shape_do_million,
    "objstm-3x12MB": shape_objstm_thrash,
    "trailer-1.25M": shape_trailer_words,
    "junk-200MB": shape_junk,
    "pagedict-7M": shape_huge_page_dict,
    "trailer-open": shape_open_trailer,
    "resources-200x50K": shape_resources_copies,
    "forms-16x60MB": shape_form_bombs,
    "form-256x60MB": shape_form_repeats,
    "objstm-bad-300": shape_bad_objstm,
    "unclosed-5000": shape_unclosed_objects,
    "free-chain-8x8.4M": shape_free_chain,
    "table-8.4M": shape_big_table,
    "updates-1100-revert": lambda p: updates_document(p, 1100, False),
    "updates-1100-objstm": lambda p: updates_document(p, 1100, True),
}


def seeds(folder):
    """Small versions of every shape (at most 16 KB, what the read fuzz
    target takes), and documents whose numbers ask for checked arithmetic."""
    os.makedirs(folder, exist_ok=True)
    small = {
        "pages-flat": lambda p: pages_document(p, 100, "flat", "classic"),
        "pages-nested-objstm": lambda p: pages_document(p, 300, "nested", "objstm"),
        "do-2K": lambda p: shape_do_million(p, 2),
        "objstm-3x1MB": lambda p: shape_objstm_thrash(p, 60, 16),
        "trailer-1000": lambda p: shape_trailer_words(p, 1000),
        "junk-4K": lambda p: shape_junk(p, 4 * 1024),
        "pagedict-6K": lambda p: shape_huge_page_dict(p, 2, 3000),
        "trailer-open-10K": lambda p: shape_open_trailer(p, 10 * 1024),
        "resources-2000x50": lambda p: shape_resources_copies(p, 2000, 50),
        "forms-4x16K": lambda p: shape_form_bombs(p, 4, 16),
        "form-300": lambda p: shape_form_repeats(p, 0, 300),
        "objstm-bad-100": lambda p: shape_bad_objstm(p, 100, 1),
        "unclosed-300": lambda p: shape_unclosed_objects(p, 300),
        "free-chain-4x20K": lambda p: shape_free_chain(p, 4, 20000),
        "table-600": lambda p: shape_big_table(p, 600),
        "updates-70": lambda p: updates_document(p, 70, False),
        "updates-50-objstm": lambda p: updates_document(p, 50, True),
    }
    image = (b"/Type/XObject/Subtype/Image/Width %s/Height %s/BitsPerComponent 8/ColorSpace %s", b"abcdefghijkl")
    numbers = {
        "width-2^40": lambda p: simple_page_doc(p, resources=b"<</XObject<</Im1 5 0 R/Im2 6 0 R>>>>",
                                                 content=b"/Im1 Do /Im2 Do",
                                                 more=[(6, image[0] % (b"1099511627776", b"1099511627776", b"/DeviceGray"),
                                                        image[1])]),
        "icc-n-2^32": lambda p: simple_page_doc(p, image=False, more=[
            (5, image[0] % (b"4", b"3", b"[/ICCBased 6 0 R]"), image[1]), (6, b"/N 4294967297", b"profile")]),
        "inline-icc-n-2^62": lambda p: simple_page_doc(p, image=False, resources=b"<</ColorSpace<</C[/ICCBased 6 0 R]>>>>",
                                                       content=b"q 4 0 0 3 0 0 cm BI /W 4 /H 3 /BPC 8 /CS /C ID abcdefghijkl EI Q",
                                                       more=[(6, b"/N 4611686018427387904", b"profile")]),
        "kid-2^31": _kid_doc,
        "contents-ref-ref": lambda p: simple_page_doc(p, page_extra=b"/Contents 6 0 R", more=[(6, b"4 0 R")]),
        "encrypt-dangling": lambda p: _trailer_doc(p, b"/Encrypt 99 0 R"),
    }
    for name, make in list(small.items()) + list(numbers.items()):
        path = os.path.join(folder, name + ".pdf")
        make(path)
        size = os.path.getsize(path)
        if size > 16384:
            sys.exit("bench/shapes.py: the seed %s has %d bytes, more than the read target takes" % (name, size))


def _kid_doc(path):
    # A kid whose number no object can have, beside a page: the tree again
    # in an update.
    simple_page_doc(path)
    with open(path, "rb") as f:
        data = f.read()
    start = data.rfind(b"startxref\n") + 10
    prev = int(data[start:data.find(b"\n", start)])
    at = len(data)
    node = b"2 0 obj\n<</Type/Pages/Count 2/Kids[2147483648 0 R 3 0 R]>>\nendobj\n"
    table = at + len(node)
    data += node + (b"xref\n0 1\n0000000000 65535 f \n2 1\n%010d 00000 n \n"
                    b"trailer\n<</Size 6/Root 1 0 R/Prev %d>>\nstartxref\n%d\n%%%%EOF\n" % (at, prev, table))
    with open(path, "wb") as f:
        f.write(data)


def _trailer_doc(path, keys):
    simple_page_doc(path)
    with open(path, "rb") as f:
        data = f.read()
    at = data.rfind(b"trailer\n<<") + 10
    with open(path, "wb") as f:
        f.write(data[:at] + keys + data[at:])


def main(argv):
    if len(argv) >= 5 and argv[0] == "pages":
        pages_document(argv[4], int(argv[1]), argv[2], argv[3])
    elif len(argv) == 3 and argv[0] == "shape" and argv[1] in SHAPES:
        SHAPES[argv[1]](argv[2])
    elif len(argv) == 2 and argv[0] == "seeds":
        seeds(argv[1])
    elif argv[:1] == ["list"]:
        print("\n".join(SHAPES))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv[1:])
