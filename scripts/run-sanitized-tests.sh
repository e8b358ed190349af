#!/usr/bin/env bash
# Builds everything under AddressSanitizer and UndefinedBehaviorSanitizer into ./build-asan
# (or $KV_BUILD_DIR) and runs every test through CTest, as run-tests.sh does.
# Address and leak reports, from a test or from a program a test starts (the window
# program, the simulator), are written to files in <build>/sanitizer-logs; undefined-
# behaviour reports go to the output of the process (this runtime has no log file for
# them) and stop it. The run fails when a test fails or when any report was written to
# a file or to a test's output (Testing/Temporary/LastTest.log); the reports are printed.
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
# An address report goes to <logs>/asan.<pid>, so one from a child process whose output
# a test does not show is still seen. An undefined-behaviour report stops the process,
# as an address report does. Leaks inside system libraries are listed, with the reason,
# in scripts/lsan-suppressions.txt.
export ASAN_OPTIONS="log_path=$logs/asan"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$here/scripts/lsan-suppressions.txt:print_suppressions=0"

cd "$build"
status=0
ctest --output-on-failure --timeout 1200 -j1 "$@" || status=$?

found=0
if compgen -G "$logs/*" > /dev/null; then
  echo "=== sanitizer reports ($logs) ==="
  for f in "$logs"/*; do
    echo "--- $f"
    cat "$f"
  done
  found=1
fi
# The tests' whole output, the passing tests' too.
pattern='runtime error:|ERROR: (AddressSanitizer|LeakSanitizer)'
if grep -E -q "$pattern" Testing/Temporary/LastTest.log 2>/dev/null; then
  echo "=== sanitizer reports in the tests' output ==="
  grep -E -B2 -A30 "$pattern" Testing/Temporary/LastTest.log
  found=1
fi
if [ $found -eq 0 ]; then
  echo "No sanitizer report."
else
  status=1
fi
exit $status
