#!/usr/bin/env bash
# Installs what is missing, builds, starts the instrument simulator on a pseudo-terminal
# and starts Kelvane 3 connected to it, so live readings show without hardware.
# Without a desktop (no DISPLAY), a virtual screen (Xvfb :77) is started for it.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
export KV_BUILD_DIR="${KV_BUILD_DIR:-$here/build}"
"$here/scripts/build.sh"
bin="$KV_BUILD_DIR/bin"

run_dir="$(mktemp -d /tmp/kelvane-demo.XXXXXX)"
link="$run_dir/kelvane-sim"
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$run_dir"; }
trap cleanup EXIT INT TERM

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No desktop found: starting a virtual screen on :77 (take a screenshot with: DISPLAY=:77 import -window root shot.png)"
  Xvfb :77 -screen 0 1600x1000x24 >/dev/null 2>&1 &
  pids+=($!)
  export DISPLAY=:77
  sleep 1
fi

# The simulated instrument, streaming 50 readings a second.
"$bin/kv-simulator" --link "$link" --log "$run_dir/simulator.log" --scenario "${KV_SCENARIO:-drift}" > "$run_dir/simulator.out" 2>&1 &
pids+=($!)
for _ in $(seq 1 50); do [ -e "$link" ] && break; sleep 0.1; done
[ -e "$link" ] || { echo "The simulator did not start"; cat "$run_dir/simulator.out"; exit 1; }

# Port 1 of the program is the simulator; a first start remembers port 1.
echo "1=$link" > "$bin/ports.map"
if [ ! -f "$bin/RA3.CFG" ] || [ "$(sed -n 2p "$bin/RA3.CFG" | tr -d '\r')" = "0" ]; then
  printf '"%s"\r\n1\r\n#FALSE#\r\n10\r\n' "$bin/ra3.ini" > "$bin/RA3.CFG"
  for _ in $(seq 1 10); do printf '""\r\n' >> "$bin/RA3.CFG"; done
fi

echo "Starting Kelvane 3 (simulator on $link)"
"$bin/Kelvane3"
