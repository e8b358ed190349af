#!/usr/bin/env bash
# One copy of the program per files folder: a second copy started on the folder says which
# folder is in use and by which process and ends with a non-zero status, touching nothing;
# the first runs on. A copy killed with SIGKILL leaves its lock behind, and the next copy
# takes it over. The exports need no lock.
#   folder_lock_test.sh PROGRAM
set -u
program="$1"
work="$(mktemp -d)"
pids=()
cleanup() { for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null; done; rm -rf "$work"; }
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }
export QT_QPA_PLATFORM=offscreen KV_NO_AUDIO=1

dir="$work/prog"
mkdir -p "$dir"
cp "$program" "$dir/Kelvane3"
# A session file beside the program keeps all the program's files there.
printf '' > "$dir/RA3.CFG"
start_first() {
  "$dir/Kelvane3" --demo 2> "$work/first.err" &
  first=$!
  pids+=("$first")
  for _ in $(seq 1 100); do [ -s "$dir/RA3.CFG" ] && break; sleep 0.05; done
  [ -s "$dir/RA3.CFG" ] || fail "the first copy did not start"
  sleep 0.5
}
start_first
# A working file of the first copy's that the second must not touch.
printf 'take' > "$dir/tmp.kvd"
before="$(ls -la --time-style=full-iso "$dir" | grep -v ' \.$\| \.\.$')"

status=0
timeout 10 "$dir/Kelvane3" --demo 2> "$work/second.err" || status=$?
echo "second copy: status $status: $(cat "$work/second.err")"
[ "$status" -ne 0 ] && [ "$status" -ne 124 ] || fail "the second copy did not end at once with a non-zero status"
grep -q "in use by another copy of Kelvane 3 (process $first" "$work/second.err" || fail "the message does not name the process"
grep -qF "$dir" "$work/second.err" || fail "the message does not name the folder"
kill -0 "$first" 2>/dev/null || fail "the first copy ended"
after="$(ls -la --time-style=full-iso "$dir" | grep -v ' \.$\| \.\.$')"
[ "$before" = "$after" ] || fail "the second copy changed the folder: $(diff <(echo "$before") <(echo "$after"))"

# An export runs beside a running copy.
printf '\0\0\0\0\0\0\0\0\0\0\0\0' > "$work/empty.kvd"
if ! "$dir/Kelvane3" --summary "$work/empty.kvd" > "$work/summary.out" 2> "$work/summary.err"; then
  grep -q "in use" "$work/summary.err" && fail "an export was refused for the lock"
fi

# Killed: the lock stays behind, and the next copy takes it over.
kill -9 "$first"
wait "$first" 2>/dev/null
[ -e "$dir/.kelvane3.lock" ] || fail "no lock file was left behind by the killed copy"
start_first
kill -0 "$first" 2>/dev/null || fail "the copy after a crash did not start: $(cat "$work/first.err")"
kill -TERM "$first"
wait "$first"
echo "the copy after a crash ran and ended with status $?"
[ -e "$dir/.kelvane3.lock" ] && fail "the lock was not released at the end"
echo PASS
