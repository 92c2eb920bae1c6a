#!/usr/bin/env bash
# Reads the same documents through two builds of the driver and compares
# what each gave, line by line (zorare-readlog): every page's tags, its data
# (a checksum of two readings) and end status, and every read and seek the
# driver made. The documents: the read fuzz corpus, the producers' corpus,
# and documents the zorare tool makes of its sample pages, one page and all
# pages at once.
#   scripts/compare-reads.sh OLD_MODULE [NEW_MODULE] [BUILD_DIR]
# NEW_MODULE defaults to the build's ZORARE.TMJ, BUILD_DIR to build. Prints
# one line per document that differs, the full comparison in
# $BUILD_DIR/compare-reads/, and exits 1 when any differs.
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# -ge 1 ] || { echo "usage: scripts/compare-reads.sh OLD_MODULE [NEW_MODULE] [BUILD_DIR]" >&2; exit 2; }
old="$(realpath "$1")"
build="${3:-build}"
new="$(realpath "${2:-$build/ZORARE.TMJ}")"
readlog="$build/zorare-readlog"
zorare="$build/tools/zorare/zorare"
work="$build/compare-reads"
rm -rf "$work"
mkdir -p "$work/docs" "$work/old" "$work/new"

# The tool's sample documents: one page each and all pages in one.
"$zorare" -q sample "$work/samples"
"$zorare" -q make --driver "$old" "$work/docs/samples-all.pdf" "$work"/samples/*
for input in "$work"/samples/*; do
  "$zorare" -q make --driver "$old" "$work/docs/sample-$(basename "$input").pdf" "$input"
done
docs=("$work"/docs/*.pdf fuzz/corpus/read/* tests/data/producers/pdf/*.pdf)

differ=0
for doc in "${docs[@]}"; do
  name="$(echo "$doc" | tr '/' '_')"
  "$readlog" "$old" "$doc" >"$work/old/$name" 2>&1 || true
  "$readlog" "$new" "$doc" >"$work/new/$name" 2>&1 || true
  if ! cmp -s "$work/old/$name" "$work/new/$name"; then
    differ=$((differ + 1))
    echo "differs: $doc"
  fi
done
echo "compare-reads: ${#docs[@]} documents, $differ differ (see $work/old and $work/new)"
[ "$differ" -eq 0 ]
