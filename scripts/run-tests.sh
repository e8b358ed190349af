#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test through CTest.
# Exits non-zero when any test fails.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
export KV_BUILD_DIR="${KV_BUILD_DIR:-$here/build}"
"$here/scripts/build.sh"
cd "$KV_BUILD_DIR"
ctest --output-on-failure --timeout 600 -j1
