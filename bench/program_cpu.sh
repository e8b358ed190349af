#!/usr/bin/env bash
# Prints the CPU share of the running program over a stretch of time.
#   bench/program_cpu.sh [seconds] [demo|live|unplugged|record|play] [simulator options...]
# demo: no instrument (port 0 remembered). live: the simulator on port 1. unplugged: as
# live, then the simulator exits after start-up (the program keeps trying the port).
# record: as live, recording from the start (--record). play: as live, playing a pair of
# a minute's sound and data (one record per 20 ms), loaded and played from the keyboard
# (Ctrl+O, the path, Enter, Ctrl+P) on a screen of its own (Xvfb, xdotool). record and
# play need a sound server (run under tests/platform/with_pulse.sh).
# Environment: KV_BUILD_DIR (default ./build), KV_INI (an ini file to use, e.g. graph and
# analogue clock on), QT_QPA_PLATFORM (default offscreen), KV_SCREEN=1 (run on a screen of
# its own in any mode, as play always does, so other modes compare with play).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bin="${KV_BUILD_DIR:-$here/build}/bin"
secs="${1:-20}"; mode="${2:-demo}"; shift 2 || true
work="$(mktemp -d /tmp/kv-cpu.XXXXXX)"
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done; rm -rf "$work"; }
trap cleanup EXIT
cp "$bin/Kelvane3" "$work/"
[ -f "$bin/22KHz_sample.wav" ] && cp "$bin/22KHz_sample.wav" "$work/"
[ -n "${KV_INI:-}" ] && cp "$KV_INI" "$work/ra3.ini"
port=0
if [ "$mode" != demo ]; then
  "$bin/kv-simulator" --link "$work/sim" --sent-log "$work/sent.log" "$@" > "$work/sim.out" 2>&1 &
  pids+=($!)
  for _ in $(seq 1 50); do [ -e "$work/sim" ] && break; sleep 0.1; done
  echo "1=$work/sim" > "$work/ports.map"
  port=1
fi
{ printf '"%s"\r\n%s\r\n#FALSE#\r\n10\r\n' "$work/ra3.ini" "$port"; for _ in $(seq 1 10); do printf '""\r\n'; done; } > "$work/RA3.CFG"
args=()
[ "$mode" = record ] && args+=(--record)
if [ "$mode" = play ]; then
  # The pair: a minute of a quiet 440 Hz tone and a record every 20 ms.
  python3 - "$work/bench" <<'PY'
import math, struct, sys, wave
base = sys.argv[1]
rate, secs = 22050, 60
with wave.open(base + ".wav", "wb") as w:
    w.setnchannels(1); w.setsampwidth(2); w.setframerate(rate)
    w.writeframes(b"".join(struct.pack("<h", int(3000 * math.sin(2 * math.pi * 440 * i / rate)))
                           for i in range(rate * secs)))
with open(base + ".kvd", "wb") as f:
    f.write(bytes(12))
    for i in range(secs * 50 - 5):
        f.write(struct.pack("<iii", 30000 + (i * 37) % 500, 20 * i, 80))
PY
fi
if [ "$mode" = play ] || [ "${KV_SCREEN:-0}" = 1 ]; then
  Xvfb -displayfd 3 -screen 0 1366x768x24 -nolisten tcp 3> "$work/display" > /dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 1 50); do [ -s "$work/display" ] && break; sleep 0.1; done
  export DISPLAY=":$(cat "$work/display")" QT_QPA_PLATFORM=xcb
fi
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
"$work/Kelvane3" "${args[@]}" > "$work/prog.out" 2>&1 &
prog=$!; pids+=($prog)
sleep 8   # start-up: detection takes about 4.5 s, the splash 1.1 s
if [ "$mode" = unplugged ]; then
  kill "${pids[0]}"; sleep 1
fi
if [ "$mode" = play ]; then
  win=$(xdotool search --sync --onlyvisible --pid "$prog" 2>/dev/null | head -1)
  xdotool windowfocus --sync "$win"; xdotool key ctrl+o; sleep 1.5
  xdotool type --delay 5 "$work/bench.kvd"; xdotool key Return; sleep 1
  xdotool windowfocus --sync "$win"; xdotool key ctrl+p; sleep 1
  if ! pactl list sink-inputs 2>/dev/null | grep -q "application.process.id = \"$prog\""; then
    echo "program_cpu.sh: the pair does not play (no playback stream on the sound server)" >&2
    exit 1
  fi
fi
tck=$(getconf CLK_TCK)
# Time on the CPU of all the program's threads in nanoseconds (finer than the ticks of
# /proc/PID/stat, which count in hundredths of a second).
# Summed and printed as a whole number of nanoseconds with no cap: mawk's printf "%d"
# stops at 2^31-1 (2.15 s of CPU).
cpu_ns() { cat /proc/$prog/task/*/schedstat 2>/dev/null | awk '{n += $1} END {printf "%.0f", n}'; }
read -r u0 s0 < <(awk '{print $14, $15}' /proc/$prog/stat)
n0=$(cpu_ns)
t0=$(date +%s.%N)
sleep "$secs"
read -r u1 s1 < <(awk '{print $14, $15}' /proc/$prog/stat)
n1=$(cpu_ns)
t1=$(date +%s.%N)
share=$(echo "scale=2; 100 * ($u1 + $s1 - $u0 - $s0) / $tck / ($t1 - $t0)" | bc)
fine=$(echo "scale=3; 100 * ($n1 - $n0) / 1000000000 / ($t1 - $t0)" | bc)
# CPU seconds used in the stretch: less sensitive to other programs on the machine than
# the share of the wall-clock time.
used=$(echo "scale=3; ($n1 - $n0) / 1000000000" | bc)
echo "mode=$mode seconds=$secs cpu_share=${share}% of one core (scheduler time: ${fine}%) cpu_seconds=${used}"
