#!/usr/bin/env bash
# Prints how long the program takes from its start to its first window (the splash) on a
# screen, over several runs. Run under tests/platform/with_pulse.sh, so a sound server is
# there to be set up, as on a desktop:
#   tests/platform/with_pulse.sh bench/first_window.sh BUILD/bin/Kelvane3 [RUNS] [BINARY2...]
# Each binary runs RUNS times (10 by default) in demo mode on a virtual screen (Xvfb),
# the binaries taking turns so a busy machine weighs on each alike, with a fresh home
# folder each time; the time is from the start of the process until a visible window
# titled "Kelvane 3" is found (xdotool, looked for every 5 ms). Prints each time and the
# median, minimum and maximum per binary. Needs Xvfb and xdotool.
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: $0 BINARY [RUNS] [BINARY2...]" >&2; exit 2; }
bins=("$1"); shift
runs=10
if [ $# -gt 0 ] && [[ "$1" =~ ^[0-9]+$ ]]; then runs=$1; shift; fi
bins+=("$@")

work=$(mktemp -d /tmp/kv-first-window.XXXXXX)
# Xvfb picks a free display and names it; it stays up between the runs (no reset).
Xvfb -displayfd 3 -noreset -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
cleanup() { kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
for _ in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.05; done
display=:$(head -1 "$work/display")
for _ in $(seq 1 100); do DISPLAY=$display xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.05; done

echo "cores: $(nproc), load average now: $(cut -d' ' -f1-3 /proc/loadavg), sound server: ${PULSE_SERVER:-none}"
declare -A times
for r in $(seq 1 "$runs"); do
  for b in "${!bins[@]}"; do
    bin=${bins[$b]}
    home="$work/home$r-$b"; mkdir -p "$home"
    start=$(date +%s%N)
    HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" DISPLAY=$display \
      QT_QPA_PLATFORM=xcb "$bin" --demo >"$work/out" 2>&1 &
    pid=$!
    shown=""
    for _ in $(seq 1 4000); do
      if DISPLAY=$display xdotool search --onlyvisible --name "^Kelvane 3$" >/dev/null 2>&1; then
        shown=$(date +%s%N); break
      fi
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.005
    done
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    [ -n "$shown" ] || { echo "$bin: no window (run $r)"; cat "$work/out"; exit 1; }
    times[$b]="${times[$b]:-} $(( (shown - start) / 1000000 ))"
  done
done
for b in "${!bins[@]}"; do
  sorted=$(printf '%s\n' ${times[$b]} | sort -n)
  median=$(echo "$sorted" | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}')
  echo "${bins[$b]}: first window after ms:${times[$b]}"
  echo "${bins[$b]}: median $median ms, min $(echo "$sorted" | head -1) ms, max $(echo "$sorted" | tail -1) ms over $runs runs"
done
