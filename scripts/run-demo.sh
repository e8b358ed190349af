#!/usr/bin/env bash
# Installs what is missing, builds only what the demo needs (the program, the simulator
# and the template sound file), starts the instrument simulator on a pseudo-terminal and
# starts Kelvane 3 on it, so live readings show without hardware. The program gets the
# simulator as its device for this run only (--device): "RA3.CFG", the settings and
# "ports.map" stay as they were. Without a desktop it starts a virtual screen (Xvfb) on
# a free display number. Everything it started ends with the program (Exit, or Ctrl+C).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
export KV_BUILD_DIR="${KV_BUILD_DIR:-$here/build}"
echo "Building the program, the simulator and the template sound file into $KV_BUILD_DIR ..."
"$here/scripts/build.sh" Kelvane3 kv-simulator kv_template_wav > "$KV_BUILD_DIR.demo-build.log" 2>&1 ||
  { tail -n 40 "$KV_BUILD_DIR.demo-build.log"; echo "The build failed (whole log: $KV_BUILD_DIR.demo-build.log)"; exit 1; }
rm -f "$KV_BUILD_DIR.demo-build.log"
bin="$KV_BUILD_DIR/bin"

run_dir="$(mktemp -d /tmp/kelvane-demo.XXXXXX)"
link="$run_dir/kelvane-sim"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$run_dir"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Libraries warn without a login session's runtime folder; give them a private one.
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  export XDG_RUNTIME_DIR="$run_dir/runtime"
  mkdir -m 700 "$XDG_RUNTIME_DIR"
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  # Xvfb picks a free display number itself and reports it.
  Xvfb -displayfd 3 -screen 0 1600x1000x24 3>"$run_dir/display" >"$run_dir/xvfb.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 1 100); do [ -s "$run_dir/display" ] && break; sleep 0.05; done
  [ -s "$run_dir/display" ] || { echo "The virtual screen did not start"; cat "$run_dir/xvfb.log"; exit 1; }
  export DISPLAY=":$(head -n1 "$run_dir/display")"
  echo "Started a virtual screen on $DISPLAY (screenshot: DISPLAY=$DISPLAY import -window root shot.png)"
fi

# The simulated instrument, streaming 50 readings a second.
"$bin/kv-simulator" --link "$link" --log "$run_dir/simulator.log" --scenario "${KV_SCENARIO:-drift}" \
  > "$run_dir/simulator.out" 2>&1 &
pids+=($!)
for _ in $(seq 1 100); do [ -e "$link" ] && break; sleep 0.05; done
[ -e "$link" ] || { echo "The simulator did not start"; cat "$run_dir/simulator.out"; exit 1; }
echo "Started the simulated instrument on $link (its log: $run_dir/simulator.log, removed at the end)"
echo "Files: program, simulator and template in $bin; settings and session (RA3.CFG, ra3.ini, tmp.kvd) in $bin"
echo "Starting Kelvane 3 on the simulator (port 1 for this run); close its window or press Ctrl+C to end the demo"

status=0
"$bin/Kelvane3" --device "$link" "$@" || status=$?
exit "$status"
