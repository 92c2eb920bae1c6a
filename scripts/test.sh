#!/usr/bin/env bash
# Sets up, builds with warnings as errors and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh -DZORARE_WERROR=ON
cd build
ctest --output-on-failure -j"$(nproc)"
