#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into ./build-fuzz (or $KV_FUZZ_BUILD_DIR) and runs
# one of them for a while, starting from its seeds in fuzz/corpus/<target> (when there are
# any). What the run finds new goes to <build>/corpus/<target>, a crashing input to
# <build>/crash-*; the seeds in the source tree are only read.
#   scripts/run-fuzz.sh fuzz_stream          three minutes
#   scripts/run-fuzz.sh fuzz_meter 600       ten minutes
#   scripts/run-fuzz.sh fuzz_wav 60 -jobs=2  more arguments go to the fuzzer
set -euo pipefail
if [ $# -lt 1 ]; then
  echo "usage: $0 target [seconds] [fuzzer arguments...]   (targets: fuzz/CMakeLists.txt)" >&2
  exit 2
fi
target=$1
seconds=${2:-180}
shift $(( $# >= 2 ? 2 : 1 ))
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${KV_FUZZ_BUILD_DIR:-$here/build-fuzz}"

KV_FUZZ_BUILD_DIR="$build" "$here/scripts/build-fuzz.sh"

corpus="$build/corpus/$target"
mkdir -p "$corpus"
seeds=()
[ -d "$here/fuzz/corpus/$target" ] && seeds=("$here/fuzz/corpus/$target")
cd "$build"
exec "$build/bin/$target" -max_total_time="$seconds" -print_final_stats=1 "$@" "$corpus" "${seeds[@]}"
