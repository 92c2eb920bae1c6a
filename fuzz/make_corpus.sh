#!/usr/bin/env bash
# Makes the fuzz targets' seed corpora: the seeds of fuzz_corpus_gen (the
# driver's own documents, hand-made documents, decoder data, writer records)
# and small documents of tiff2pdf and img2pdf. Every seed is stored as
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
