#!/usr/bin/env bash
# Runs a command against a private PulseAudio server: a null sink "kvnull" (the default
# output) and a 440 Hz sine source "kvsine" (the default input). The server lives in its
# own runtime folder under a temporary directory and is stopped when the command ends.
# Usage: with_pulse.sh command [args...]    The command's exit status is returned.
set -u
if [ $# -lt 1 ]; then
  echo "usage: $0 command [args...]" >&2
  exit 2
fi
if ! command -v pulseaudio >/dev/null || ! command -v pactl >/dev/null; then
  echo "with_pulse.sh: pulseaudio and pactl are needed (scripts/install-deps.sh)" >&2
  exit 1
fi

dir=$(mktemp -d "${TMPDIR:-/tmp}/kvpulse.XXXXXX")
export XDG_RUNTIME_DIR="$dir/run"
export PULSE_RUNTIME_PATH="$dir/run/pulse"
export PULSE_STATE_PATH="$dir/state"
export PULSE_CONFIG_PATH="$dir/config"
export HOME="$dir/home"
mkdir -p "$PULSE_RUNTIME_PATH" "$PULSE_STATE_PATH" "$PULSE_CONFIG_PATH" "$HOME"
chmod 700 "$XDG_RUNTIME_DIR"
sock="$PULSE_RUNTIME_PATH/native"

# The server's process id is kept in a file: a test that ends the server and starts it
# again (pulse_server.sh) writes the new one there.
export KV_PULSE_DIR="$dir"
export KV_PULSE_PID_FILE="$dir/server.pid"
export KV_PULSE_SERVER_SCRIPT="$(cd "$(dirname "$0")" && pwd)/pulse_server.sh"
bash "$KV_PULSE_SERVER_SCRIPT" &
server=$!
echo "$server" > "$KV_PULSE_PID_FILE"

cleanup() {
  pid=$(cat "$KV_PULSE_PID_FILE" 2>/dev/null || echo "$server")
  kill "$pid" 2>/dev/null
  kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  # A server started again by the test is not our child: wait for it to be gone.
  for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  rm -rf "$dir"
}
trap cleanup EXIT

export PULSE_SERVER="unix:$sock"
ready=0
for _ in $(seq 1 100); do
  if pactl info >/dev/null 2>&1; then ready=1; break; fi
  if ! kill -0 "$server" 2>/dev/null; then break; fi
  sleep 0.1
done
if [ $ready -ne 1 ]; then
  echo "with_pulse.sh: the PulseAudio server did not start" >&2
  cat "$dir/pulse.log" >&2 2>/dev/null
  exit 1
fi

"$@"
status=$?
exit $status
