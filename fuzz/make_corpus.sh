#!/usr/bin/env bash
# Makes the fuzz targets' seed corpora: the seeds of fuzz_corpus_gen (the
# driver's own documents, hand-made documents, decoder data, writer records),
# small documents of tiff2pdf and img2pdf, and small versions of the costly
# shapes of bench/shapes.py. Every seed is stored as
# fuzz/corpus/<target>/<its SHA-1>; inputs already there stay. (The driver's
# documents carry their creation time, so a second run adds them again.)
#   fuzz/make_corpus.sh [BUILD_DIR]    (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"

[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" >/dev/null
cmake --build "$build" --target fuzz_corpus_gen -j"$(nproc)" >/dev/null

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$build/fuzz/fuzz_corpus_gen" "$work/seeds"
fuzz/make_codec_seeds.sh "$work/seeds/codecs"

# Other producers' documents, from small images made here.
mkdir -p "$work/images" "$work/seeds/read"
python3 - "$work/images" <<'EOF'
import sys
out = sys.argv[1]
w, h = 48, 32
bits = bytearray()
for y in range(h):
    row = 0
    for x in range(w):
        row = row << 1 | ((x // 6 + y // 4) % 2)
    bits += row.to_bytes(w // 8, "big")
open(out + "/bilevel.pbm", "wb").write(b"P4\n%d %d\n" % (w, h) + bits)
open(out + "/grey.pgm", "wb").write(b"P5\n%d %d\n255\n" % (w, h) + bytes((x * 5 + y * 3) % 256 for y in range(h) for x in range(w)))
open(out + "/colour.ppm", "wb").write(b"P6\n%d %d\n255\n" % (w, h) + bytes(v for y in range(h) for x in range(w) for v in (x * 5 % 256, y * 8 % 256, (x + y) * 3 % 256)))
EOF
i="$work/images"
ppm2tiff -c g4 -R 200 "$i/bilevel.pbm" "$i/g4.tif"
ppm2tiff -c lzw "$i/grey.pgm" "$i/lzw-grey.tif"
ppm2tiff -c lzw "$i/colour.ppm" "$i/lzw-colour.tif"
ppm2tiff -c jpeg "$i/colour.ppm" "$i/jpeg-colour.tif"
for t in g4 lzw-grey lzw-colour jpeg-colour; do
  tiff2pdf -o "$work/seeds/read/tiff2pdf-$t" "$i/$t.tif"
done
cjpeg -quality 50 -grayscale "$i/grey.pgm" > "$i/grey.jpg"
cjpeg -quality 50 "$i/colour.ppm" > "$i/colour.jpg"
img2pdf -o "$work/seeds/read/img2pdf-jpeg" "$i/grey.jpg" "$i/colour.jpg"
# Flate content streams and Flate images: img2pdf's default engine (PNG
# predictors, /BlackIs1), tiff2pdf -z, and ImageMagick through its EPDF coder.
pnmtopng "$i/colour.ppm" > "$i/colour.png"
pnmtopng "$i/bilevel.pbm" > "$i/bilevel.png"
img2pdf -o "$work/seeds/read/img2pdf-png" "$i/colour.png"
img2pdf -o "$work/seeds/read/img2pdf-bilevel-tiff" "$i/g4.tif"
tiff2pdf -z -o "$work/seeds/read/tiff2pdf-z" "$i/lzw-colour.tif"
convert "$i/grey.pgm" -compress Zip "EPDF:$work/seeds/read/magick-zip"

# The driver's two-page document in the structures other writers give it:
# object and cross-reference streams, linearized, Flate content streams; and
# damaged or updated by hand: shifted offsets, a lost or wrong startxref, no
# table at all, an incremental update with a classic section.
base="$work/seeds/read/driver-g4-two-pages"
keep="--decode-level=none --compress-streams=n"
qpdf $keep --object-streams=generate "$base" "$work/seeds/read/qpdf-objstm"
qpdf $keep --linearize "$base" "$work/seeds/read/qpdf-linearized"
qpdf $keep --linearize --object-streams=generate "$base" "$work/seeds/read/qpdf-linearized-objstm"
qpdf --decode-level=none --compress-streams=y --object-streams=generate "$base" "$work/seeds/read/qpdf-objstm-flate"
# Encrypted with the empty user password (RC4 of 40 bits, AES-128 with
# object and cross-reference streams, AES-256 with Flate content), and with
# the user password "user" that the read target gives with some inputs.
r="$work/seeds/read"
qpdf --allow-weak-crypto $keep --encrypt '' owner 40 -- "$base" "$r/encrypted-rc4-40"
qpdf $keep --object-streams=generate --encrypt '' owner 128 --use-aes=y -- "$base" "$r/encrypted-aes128-objstm"
qpdf --decode-level=none --object-streams=generate --encrypt '' owner 256 -- "$r/tiff2pdf-z" "$r/encrypted-aes256-flate"
qpdf --allow-weak-crypto $keep --encrypt user owner 128 --use-aes=n -- "$r/img2pdf-jpeg" "$r/encrypted-rc4-128-user"
qpdf $keep --encrypt user owner 256 -- "$r/tiff2pdf-g4" "$r/encrypted-aes256-user"
python3 - "$base" "$work/seeds/read" <<'EOF'
import re, sys
doc = open(sys.argv[1], "rb").read()
out = sys.argv[2] + "/"
def put(name, data):
    open(out + name, "wb").write(data)
put("damaged-shifted-offsets", doc.replace(b"%PDF-1.1\n", b"%PDF-1.1\n%shifted\n", 1))
at = doc.rfind(b"startxref")
put("damaged-no-startxref", doc[:at] + doc[at + 10:])
put("damaged-wrong-startxref", doc[:at] + b"startxref\n17\n%%EOF\n")
put("damaged-no-xref", doc[:doc.rfind(b"xref\n0 ")] + b"%%EOF\n")
prev = int(doc[at + 10:].split()[0])
kids = [k.strip() + b" R" for k in re.search(rb"/Kids \[([^\]]*)\]", doc).group(1).split(b"R") if k.strip()]
size = int(re.search(rb"/Size (\d+)", doc[prev:]).group(1))
tree = len(doc)
update = b"3 0 obj\n<</Type/Pages/Count %d/Kids[%s]>>\nendobj\n" % (len(kids), b" ".join(reversed(kids)))
xref = tree + len(update)
update += b"xref\n0 1\n0000000000 65535 f \n3 1\n%010d 00000 n \n" % tree
update += b"trailer\n<</Size %d/Root 2 0 R/Info 1 0 R/Prev %d>>\nstartxref\n%d\n%%%%EOF\n" % (size, prev, xref)
put("update-classic", doc + update)
EOF

# The shapes whose cost the reader bounds (huge trees, long chains of
# updates, repairs of junk, damaged object streams, content bombs), small
# enough for the target, and numbers that ask for checked arithmetic.
python3 bench/shapes.py seeds "$work/seeds/read"

added=0
for dir in "$work/seeds"/*/; do
  target="$(basename "$dir")"
  mkdir -p "fuzz/corpus/$target"
  for f in "$dir"*; do
    sum="$(sha1sum "$f" | cut -d' ' -f1)"
    if [ ! -e "fuzz/corpus/$target/$sum" ]; then
      cp "$f" "fuzz/corpus/$target/$sum"
      added=$((added + 1))
    fi
  done
done
echo "make_corpus: $added new seeds in fuzz/corpus/"
