#!/usr/bin/env bash
# The main job on built-in samples: sets up and builds, writes sample TIFF and
# JPEG pages, puts them into one PDF with zorare, lists its pages, extracts
# every page again, checks the round trip (the same stored bytes for pages
# passed through, the same pixels for the page that was recompressed), and
# renders the first page to a PNG to look at. Everything lands in out/example/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --example
zorare="${BUILD_DIR:-build}/tools/zorare/zorare"
out=out/example
rm -rf "$out"
mkdir -p "$out"

echo "== zorare sample: TIFF and JPEG pages to start from"
"$zorare" sample "$out/input"
inputs=("$out"/input/*)

echo "== zorare make: one PDF of every page"
"$zorare" make "$out/example.pdf" "${inputs[@]}"

echo "== zorare info"
"$zorare" info "$out/example.pdf"

echo "== zorare extract: every page back, undecoded"
"$zorare" extract "$out/example.pdf" "$out/pages"
pages=("$out"/pages/*)

echo "== the round trip"
mkdir -p "$out/shown"
# Uncompressed TIFF: ten times faster to write than PNG, and the pixels are
# the same.
pdfimages -tiff "$out/example.pdf" "$out/shown/page"
shown=("$out"/shown/*)
[ "${#pages[@]}" -eq "${#inputs[@]}" ] || { echo "example: ${#inputs[@]} inputs but ${#pages[@]} pages" >&2; exit 1; }
for i in "${!inputs[@]}"; do
  input="${inputs[$i]}" page="${pages[$i]}"
  case "$input" in
    *strips*) # recompressed by make: the pixels must be the same, in the PDF and extracted
      "$zorare" -q compare "$input" "$page"
      "$zorare" -q compare "$input" "${shown[$i]}"
      echo "page $((i + 1)): $(basename "$input"): recompressed, same pixels in the PDF and in $(basename "$page")" ;;
    *)        # passed through: the very bytes that went in come back
      "$zorare" -q compare --bytes "$input" "$page"
      "$zorare" -q compare "$input" "${shown[$i]}"
      echo "page $((i + 1)): $(basename "$input"): same stored bytes in $(basename "$page"), same pixels in the PDF" ;;
  esac
done

pdftoppm -png -r 40 -f 1 -l 1 -singlefile "$out/example.pdf" "$out/first-page"
echo
echo "The document:    $out/example.pdf"
echo "Its pages again: $out/pages/"
echo "The first page:  $out/first-page.png"
