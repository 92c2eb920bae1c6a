#!/usr/bin/env bash
# Installs the build into a temporary prefix, builds the tiny host of host/
# outside the tree against it (with find_package, or with pkg-config as a
# Makefile would), runs it on a fresh document and checks the document with
# qpdf and pdfimages. Exit 77 (skipped) when the host says the driver cannot
# create documents yet.
#
# Usage: install_host.sh cmake|pkgconfig CMAKE BUILD_DIR HOST_SOURCE_DIR CC VERSION --sanitize=[LIST]
# A tree built with sanitizers gets a host built with the same ones: the
# sanitizer runtime must come first in the process that loads the module.
set -euo pipefail
mode=$1 cmake=$2 build=$3 hostsrc=$4 cc=$5 version=$6 sanitize=${7#--sanitize=}
flags=()
[ -z "$sanitize" ] || flags=(-fsanitize="$sanitize" -fno-omit-frame-pointer)

work=$(mktemp -d "${TMPDIR:-/tmp}/zorare-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

fail() {
  echo "FAILED: $*" >&2
  exit 1
}
# Runs a command quietly; shows its output when it fails.
quiet() {
  "$@" >"$work/step.log" 2>&1 || { cat "$work/step.log" >&2; fail "$*"; }
}

quiet "$cmake" --install "$build" --prefix "$prefix"

case $mode in
cmake)
  quiet "$cmake" -S "$hostsrc" -B "$work/host" -DCMAKE_C_COMPILER="$cc" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_C_FLAGS="${flags[*]}" -DCMAKE_EXE_LINKER_FLAGS="${flags[*]}"
  found=$(sed -n 's/^zorare_DIR:PATH=//p' "$work/host/CMakeCache.txt")
  [[ $found == "$prefix"/* ]] || fail "find_package(zorare) found '$found', not the package in $prefix"
  quiet "$cmake" --build "$work/host"
  ;;
pkgconfig)
  pc=$(find "$prefix" -name zorare.pc)
  [ -n "$pc" ] || fail "no zorare.pc installed under $prefix"
  export PKG_CONFIG_PATH=$(dirname "$pc")
  [ "$(pkg-config --modversion zorare)" = "$version" ] || fail "pkg-config reports version $(pkg-config --modversion zorare)"
  driverdir=$(pkg-config --variable=driverdir zorare)
  libdir=$(pkg-config --variable=libdir zorare)
  [ -f "$driverdir/ZORARE.TMJ" ] || fail "driverdir '$driverdir' holds no ZORARE.TMJ"
  mkdir -p "$work/host"
  # shellcheck disable=SC2046 # the flags are words
  quiet "$cc" -std=c11 -Wall -Wextra -Wpedantic -Werror "${flags[@]}" $(pkg-config --cflags zorare) \
    -DZORARE_DRIVER_PATH="\"$driverdir/ZORARE.TMJ\"" "$hostsrc/host.c" -o "$work/host/zorare-host" \
    $(pkg-config --libs zorare) -ldl -Wl,-rpath,"$libdir"
  ;;
*)
  fail "unknown mode $mode"
  ;;
esac

cd "$work"
status=0
./host/zorare-host one-page.pdf || status=$?
[ "$status" -eq 0 ] || exit "$status"

# The same page encrypted by qpdf, read with its user password.
if command -v qpdf >/dev/null; then
  quiet qpdf --encrypt secret owner 256 -- one-page.pdf locked.pdf
  ./host/zorare-host one-page.pdf locked.pdf secret || fail "the host cannot read the encrypted copy"
fi

# What the installed driver wrote, seen by real tools.
if command -v qpdf >/dev/null; then
  quiet qpdf --check one-page.pdf
fi
if command -v pdfimages >/dev/null; then
  pdfimages -list one-page.pdf >"$work/images.txt" 2>&1 || { cat "$work/images.txt"; fail "pdfimages -list"; }
  # page num type width height color comp bpc enc
  awk 'NR > 2 { n++; if ($1 != 1 || $3 != "image" || $4 != 8 || $5 != 8 || $6 != "gray" || $8 != 1 || $9 != "ccitt") bad = 1 }
       END { exit !(n == 1 && !bad) }' "$work/images.txt" || { cat "$work/images.txt"; fail "pdfimages does not see one 8 x 8 CCITT image"; }
fi
echo "PASSED: $mode host against the package installed in a temporary prefix"
