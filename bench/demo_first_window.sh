#!/usr/bin/env bash
# Prints how long the demo command takes from a fresh clone to its first window.
#   bench/demo_first_window.sh [--cache]
# Clones the checked-out commit into a temporary folder, runs scripts/run-demo.sh there
# without a desktop (so it starts its own virtual screen) and with the compiler cache
# off (--cache keeps it on), waits for a window titled "Kelvane 3" on that screen,
# prints the seconds and the CPU seconds spent, then ends the demo and removes the clone.
# Needs the packages already installed (scripts/install-deps.sh) and xdotool.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
[ "${1:-}" = --cache ] || export CCACHE_DISABLE=1
work="$(mktemp -d /tmp/kv-demo-time.XXXXXX)"
demo=""
cleanup() {
  [ -n "$demo" ] && { kill -TERM -- "-$demo" 2>/dev/null || kill "$demo" 2>/dev/null || true; wait "$demo" 2>/dev/null || true; }
  rm -rf "$work"
}
trap cleanup EXIT
git clone -q "$here" "$work/clone"
unset DISPLAY WAYLAND_DISPLAY
start=$(date +%s.%N)
set -m
"$work/clone/scripts/run-demo.sh" > "$work/demo.out" 2>&1 &
demo=$!
set +m
shown=""
for _ in $(seq 1 3000); do
  if ! kill -0 "$demo" 2>/dev/null; then echo "The demo ended before its window showed:"; cat "$work/demo.out"; exit 1; fi
  d=$(sed -n 's/^Started a virtual screen on \(:[0-9]*\).*/\1/p' "$work/demo.out")
  if [ -n "$d" ] && DISPLAY="$d" xdotool search --onlyvisible --name "^Kelvane 3$" >/dev/null 2>&1; then
    shown=$(date +%s.%N); break
  fi
  sleep 0.1
done
[ -n "$shown" ] || { echo "No window within 300 s"; cat "$work/demo.out"; exit 1; }
# The build's processes have ended by now; their CPU time is counted in the demo
# script's figures for waited-for children (fields 16 and 17 of its stat line).
build_cpu=$(awk -v hz="$(getconf CLK_TCK)" '{printf "%.1f", ($16+$17)/hz}' "/proc/$demo/stat")
echo "cores: $(nproc), load average now: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "compiler cache: $([ -n "${CCACHE_DISABLE:-}" ] && echo off || echo on)"
awk -v a="$start" -v b="$shown" 'BEGIN{printf "first window after %.1f s\n", b-a}'
echo "CPU spent by the build and set-up: $build_cpu s"
