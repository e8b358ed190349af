#!/usr/bin/env bash
# Prints how long the program takes from its start to its first window on the screen (the
# splash), for one or more builds, taking turns run by run so that every build sees the
# same load on the machine.
#   bench/first_window.sh RUNS BUILD_DIR...
# Each run starts the program in demo mode in a fresh folder of its own on a virtual
# screen of its own (Xvfb) and looks for a visible window titled "Kelvane 3" every few
# milliseconds (xdotool). Prints each build's median, lowest and highest in milliseconds.
set -euo pipefail
runs="$1"; shift
work="$(mktemp -d /tmp/kv-first-window.XXXXXX)"
xvfb=""
cleanup() { [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
display=":$((70 + RANDOM % 100))"
Xvfb "$display" -screen 0 1366x768x24 -nolisten tcp > /dev/null 2>&1 &
xvfb=$!
sleep 1
export DISPLAY="$display" QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY

one_run() {  # BUILD_DIR -> prints milliseconds to the first window
  local bin="$1/bin" dir="$work/run"
  rm -rf "$dir"; mkdir -p "$dir"
  cp "$bin/Kelvane3" "$dir/"
  [ -f "$bin/22KHz_sample.wav" ] && cp "$bin/22KHz_sample.wav" "$dir/"
  { printf '"%s"\r\n0\r\n#FALSE#\r\n10\r\n' "$dir/ra3.ini"; for _ in $(seq 1 10); do printf '""\r\n'; done; } > "$dir/RA3.CFG"
  local start now pid
  start=$(date +%s%N)
  "$dir/Kelvane3" > "$dir/out" 2>&1 &
  pid=$!
  local shown=""
  for _ in $(seq 1 3000); do
    if xdotool search --onlyvisible --name 'Kelvane 3' > /dev/null 2>&1; then shown=1; break; fi
  done
  now=$(date +%s%N)
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  [ -n "$shown" ] || { echo "no window" >&2; echo 99999; return; }
  echo $(( (now - start) / 1000000 ))
}

declare -A times
for i in $(seq 1 "$runs"); do
  for b in "$@"; do
    times[$b]+="$(one_run "$b") "
  done
done
for b in "$@"; do
  sorted=$(printf '%s\n' ${times[$b]} | sort -n)
  n=$(echo "$sorted" | wc -l)
  median=$(echo "$sorted" | sed -n "$(( (n + 1) / 2 ))p")
  printf '%s: %d runs, first window after %s ms (median), %s..%s ms\n' "$b" "$n" "$median" \
    "$(echo "$sorted" | head -1)" "$(echo "$sorted" | tail -1)"
done
