#!/usr/bin/env bash
# Builds everything under AddressSanitizer and UndefinedBehaviorSanitizer into ./build-asan
# (or $KV_BUILD_DIR) and runs every test through CTest, as run-tests.sh does.
# Every report, from a test or from a program a test starts (the window program, the
# simulator), is written to a file in <build>/sanitizer-logs; the run fails when a test
# fails or when any report was written, and the reports are printed.
#   scripts/run-sanitized-tests.sh              build, then run every test
#   scripts/run-sanitized-tests.sh -R stream    build, then pass the arguments on to ctest
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${KV_BUILD_DIR:-$here/build-asan}"
flags="-fsanitize=address,undefined -fno-omit-frame-pointer"

"$here/scripts/install-deps.sh"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
    > "$build.configure.log" 2>&1 || { cat "$build.configure.log"; exit 1; }
  rm -f "$build.configure.log"
elif ! grep -q -- "-fsanitize=address,undefined" "$build/CMakeCache.txt"; then
  echo "$build is not a sanitizer build (give another KV_BUILD_DIR)" >&2
  exit 1
fi
cmake --build "$build" -j"$(nproc)"

logs="$build/sanitizer-logs"
rm -rf "$logs"
mkdir -p "$logs"
# A report goes to <logs>/<tool>.<pid>, so one from a child process whose output a test
# does not show is still seen. An undefined-behaviour report stops the process, as an
# address report does.
export ASAN_OPTIONS="log_path=$logs/asan:abort_on_error=0:detect_stack_use_after_return=0${KV_ASAN_OPTIONS:+:$KV_ASAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:log_path=$logs/ubsan"

cd "$build"
status=0
ctest --output-on-failure --timeout 1200 -j1 "$@" || status=$?

if compgen -G "$logs/*" > /dev/null; then
  echo "=== sanitizer reports ($logs) ==="
  for f in "$logs"/*; do
    echo "--- $f"
    cat "$f"
  done
  status=1
else
  echo "No sanitizer report."
fi
exit $status
