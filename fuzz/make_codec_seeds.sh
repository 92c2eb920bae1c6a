#!/usr/bin/env bash
# Makes the seeds of the codecs target (fuzz_codecs.cpp) into a folder:
# CCITT data that libtiff writes in each variant, the JBIG2 samples' streams
# (tests/data/jbig2), and data to decrypt and expand; each is the target's
# header and the data. Called by fuzz/make_corpus.sh.
#   fuzz/make_codec_seeds.sh FOLDER
set -euo pipefail
cd "$(dirname "$0")/.."
mkdir -p "$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 - "$work" "$1" <<'PY'
import struct, subprocess, sys
from PIL import Image
work, out = sys.argv[1], sys.argv[2]

def seed(name, data):
    open("%s/%s" % (out, name), "wb").write(data)

# CCITT: a 64 x 32 bilevel page in each variant libtiff writes (Pillow saves
# through libtiff). Header: part 0, /K, flags (1 /EndOfLine, 2
# /EncodedByteAlign), /Columns, width less /Columns plus 8, height less 1, /Rows.
w, h = 64, 32
page = Image.new("1", (w, h), 1)
for y in range(h):
    for x in range(w):
        if (x * x + 3 * y) % 23 < 6 or x in (20, 21) or y == 9:
            page.putpixel((x, y), 0)
variants = {  # name: (compression, T4Options, /K byte, flags)
    "g4": ("group4", None, 0, 0),
    "g3-1d-eol": ("group3", 0, 1, 1),
    "g3-2d-fill": ("group3", 5, 2, 3),
    "mh-aligned": ("tiff_ccitt", None, 1, 2),
}
for name, (compression, options, k, flags) in variants.items():
    path = "%s/%s.tif" % (work, name)
    page.save(path, compression=compression, **({"tiffinfo": {292: options}} if options is not None else {}))
    tif = Image.open(path)
    offset, count = tif.tag_v2[273][0], tif.tag_v2[279][0]
    strip = open(path, "rb").read()[offset:offset + count]
    seed("fax-" + name, bytes([0, k, flags]) + struct.pack(">H", w) + bytes([8, h - 1]) + struct.pack(">H", 0) + strip)

# JBIG2: the samples' page streams, with and without their globals.
# Header: part 1, the globals' length.
def stream(pdf, number, how):
    return subprocess.run(["qpdf", "--show-object=%d" % number, how, "tests/data/jbig2/" + pdf],
                          check=True, capture_output=True).stdout
for name, pdf, number, globals_number in (("generic", "jbig2_generic.pdf", 5, 0),
                                          ("symbols", "jbig2_symbols_globals.pdf", 5, 4)):
    globals_data = stream(pdf, globals_number, "--filtered-stream-data") if globals_number else b""
    seed("jbig2-" + name, bytes([1]) + struct.pack(">H", len(globals_data)) + globals_data +
         stream(pdf, number, "--raw-stream-data"))

# Decryption: each method over 80 bytes, in pieces of 5. Colour: 2-bit
# indices over a palette of four components.
for method in range(4):
    seed("decrypt-%d" % method, bytes([2, method | 0x44]) + bytes(range(80)))
seed("colour-indexed", bytes([3, 1, 3, 16]) + bytes(range(256)) * 4 + bytes([0x1B, 0xE4]) * 16)
PY
