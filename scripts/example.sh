#!/usr/bin/env bash
# The main job on a built-in example: sets up and builds, then loads the
# driver as a host does and shows what it offers.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
./build/zorare-testhost
