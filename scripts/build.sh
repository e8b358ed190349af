#!/usr/bin/env bash
# Builds into ./build (or $KV_BUILD_DIR): the targets named as arguments, or everything
# (the program, the simulator, the tests and the benchmarks) when none is named.
#   scripts/build.sh                                     everything
#   scripts/build.sh Kelvane3 kv-simulator kv_template_wav   only those
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/install-deps.sh"
build="${KV_BUILD_DIR:-$here/build}"
# Configured once; a later build (the tests' after the demo's) reuses the folder as it is.
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo > "$build.configure.log" 2>&1 ||
    { cat "$build.configure.log"; exit 1; }
  rm -f "$build.configure.log"
fi
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build "$build" -j"$(nproc)" "${targets[@]}"
