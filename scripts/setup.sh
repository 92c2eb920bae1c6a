#!/usr/bin/env bash
# Installs what the build needs (Debian 12 packages), then configures and
# builds the project into build/ (or $BUILD_DIR), with JOBS (the number of
# cores) parallel jobs. Extra arguments go to cmake's configure step.
#   scripts/setup.sh [CMAKE ARGS]            everything: the tests, their tools, the benchmark
#   scripts/setup.sh --example [CMAKE ARGS]  only what scripts/example.sh runs: the zorare
#                                            tool, the driver and the tag library, and the
#                                            poppler tools it checks with
set -euo pipefail
cd "$(dirname "$0")/.."

example=0
if [ "${1:-}" = "--example" ]; then
  example=1
  shift
fi

# What the tool, the driver and the tag library need to build.
packages=(
  build-essential cmake pkg-config
  libtiff-dev libjpeg-dev libpng-dev libnetpbm-dev libcurl4-openssl-dev zlib1g-dev nettle-dev
  poppler-utils
)
# What the tests and the benchmark need besides.
[ "$example" -eq 1 ] || packages+=(
  libgtest-dev libgmock-dev libbenchmark-dev
  qpdf libtiff-tools img2pdf libjpeg-turbo-progs
  python3-pikepdf mupdf-tools
  imagemagick ghostscript libopenjp2-tools netpbm python3-pil python3-reportlab
  python3 time file
  clang libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "setup: installing ${missing[*]}" >&2
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

build_dir="${BUILD_DIR:-build}"
if [ "$example" -eq 1 ]; then
  # A build folder that already has the tests keeps them and their build
  # type; a new one is built Quick (lightly optimised, no debug data) and as
  # a unity build with all of a target's sources in one chunk, which reads
  # the standard headers once per target; together they compile in about a
  # quarter of the time.
  tests=OFF type=Quick unity=(-DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=0)
  if grep -q '^ZORARE_TESTS:BOOL=ON' "$build_dir/CMakeCache.txt" 2>/dev/null; then
    tests=ON type=RelWithDebInfo unity=(-DCMAKE_UNITY_BUILD=OFF)
  fi
  cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=$type "${unity[@]}" -DZORARE_TESTS=$tests "$@" >/dev/null
  cmake --build "$build_dir" -j"${JOBS:-$(nproc)}" --target zorare
else
  cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZORARE_TESTS=ON "$@" >/dev/null
  cmake --build "$build_dir" -j"${JOBS:-$(nproc)}"
fi
