#!/usr/bin/env bash
# Compares the CPU time of two builds of the program, run at the same time so that both
# see the same load on the machine (runs one after the other differ by up to a factor of
# two on a shared machine; two runs side by side differ by a few per cent).
#   bench/cpu_side_by_side.sh BASE_BUILD NEW_BUILD [pairs] [seconds] [simulator options...]
# KV_MODE picks program_cpu.sh's mode (default live; record and play under a sound server);
# KV_BASE_MODE, when set, the base's (e.g. the same build recording beside it playing).
# Each pair starts both programs, each with its own simulator, through program_cpu.sh;
# the order of starting alternates from pair to pair. Prints each pair's CPU seconds and
# the new build's time as a share of the base's: per pair, the median and the sums.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
base="$1"; new="$2"; pairs="${3:-10}"; secs="${4:-20}"
mode="${KV_MODE:-live}"
base_mode="${KV_BASE_MODE:-$mode}"
shift 4 || shift $#
out="$(mktemp -d /tmp/kv-sbs.XXXXXX)"
trap 'rm -rf "$out"' EXIT
used() { grep -o 'cpu_seconds=[0-9.]*' "$1" | cut -d= -f2; }
ratios=(); sum_b=0; sum_n=0
for i in $(seq 1 "$pairs"); do
  if [ $((i % 2)) -eq 1 ]; then
    KV_BUILD_DIR="$base" "$here/program_cpu.sh" "$secs" "$base_mode" "$@" > "$out/b" 2>&1 &
    KV_BUILD_DIR="$new" "$here/program_cpu.sh" "$secs" "$mode" "$@" > "$out/n" 2>&1 &
  else
    KV_BUILD_DIR="$new" "$here/program_cpu.sh" "$secs" "$mode" "$@" > "$out/n" 2>&1 &
    KV_BUILD_DIR="$base" "$here/program_cpu.sh" "$secs" "$base_mode" "$@" > "$out/b" 2>&1 &
  fi
  wait
  b=$(used "$out/b"); n=$(used "$out/n")
  r=$(echo "scale=4; $n / $b" | bc)
  ratios+=("$r")
  sum_b=$(echo "$sum_b + $b" | bc); sum_n=$(echo "$sum_n + $n" | bc)
  printf 'pair %2d  base %6.3f s  new %6.3f s  new/base %.3f\n' "$i" "$b" "$n" "$r"
done
median=$(printf '%s\n' "${ratios[@]}" | sort -n | awk '{a[NR]=$1} END {if (NR % 2) print a[(NR+1)/2]; else printf "%.4f\n", (a[NR/2] + a[NR/2+1]) / 2}')
printf 'mode %s (base: %s), ' "$mode" "$base_mode"
printf 'pairs %d of %d s: base %.3f s, new %.3f s in all; new/base: sums %.3f, median of pairs %.3f\n' \
  "$pairs" "$secs" "$sum_b" "$sum_n" "$(echo "scale=4; $sum_n / $sum_b" | bc)" "$median"
