#!/usr/bin/env bash
# Compiles a public header alone, in a file that includes nothing else, with
# the given compiler and language standard, warnings as errors. The other
# compiler family (gcc or clang) is tried too when it is installed, since
# hosts build with either.
#
# Usage: check_header.sh COMPILER STANDARD INCLUDE_DIR HEADER
#   STANDARD: c11, c++17, c++20
set -euo pipefail
compiler=$1 standard=$2 include=$3 header=$4

work=$(mktemp -d "${TMPDIR:-/tmp}/zorare-header.XXXXXX")
trap 'rm -rf "$work"' EXIT

case $standard in
c*+*) source=$work/only.cpp others=(g++ clang++) ;;
*) source=$work/only.c others=(gcc clang) ;;
esac
printf '#include <%s>\n' "$header" >"$source"

compilers=("$compiler")
for other in "${others[@]}"; do
  path=$(command -v "$other" || true)
  [ -n "$path" ] || continue
  [ "$(readlink -f "$path")" = "$(readlink -f "$(command -v "$compiler")")" ] || compilers+=("$path")
done

for c in "${compilers[@]}"; do
  if ! "$c" -std="$standard" -Wall -Wextra -Wpedantic -Werror -I"$include" -c "$source" -o "$work/only.o" 2>"$work/log"; then
    cat "$work/log" >&2
    echo "FAILED: $header alone as $standard with $c" >&2
    exit 1
  fi
  echo "ok: $header alone as $standard with $c"
done
