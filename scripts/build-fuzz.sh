#!/usr/bin/env bash
# Builds every libFuzzer target (and only those) with clang into ./build-fuzz (or
# $KV_FUZZ_BUILD_DIR). The test script runs it, so a change that breaks a fuzz target
# fails there; scripts/run-fuzz.sh runs one of them.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${KV_FUZZ_BUILD_DIR:-$here/build-fuzz}"
if [ ! -f "$build/CMakeCache.txt" ]; then
  launcher=()
  command -v ccache > /dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "${launcher[@]}" \
    -DKV_BUILD_FUZZ=ON -DKV_BUILD_TESTS=OFF -DKV_BUILD_BENCH=OFF \
    > "$build.configure.log" 2>&1 || { cat "$build.configure.log"; exit 1; }
  rm -f "$build.configure.log"
fi
cmake --build "$build" -j"$(nproc)" --target fuzz_all
