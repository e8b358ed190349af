#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test through CTest, then
# builds every fuzz target with clang (scripts/build-fuzz.sh; they are run separately by
# scripts/run-fuzz.sh). Exits non-zero when any test fails or a fuzz target does not build.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
export KV_BUILD_DIR="${KV_BUILD_DIR:-$here/build}"
"$here/scripts/build.sh"
"$here/scripts/install-test-tools.sh"
status=0
(cd "$KV_BUILD_DIR" && ctest --output-on-failure --timeout 600 -j1) || status=$?
"$here/scripts/build-fuzz.sh" || status=$?
exit "$status"

