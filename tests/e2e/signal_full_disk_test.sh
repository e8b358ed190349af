#!/usr/bin/env bash
# SIGTERM, SIGINT and SIGHUP on a full disk: the program's folder lies on a small file
# system of its own (with_small_disk.sh) that is filled while the program runs, so the
# session and settings files cannot be written at the exit. Nobody is there to answer a
# box: the program must end within 2 s, with status 0, and say on standard error what it
# could not write.
#   signal_full_disk_test.sh PROGRAM
set -u
program="$1"
disk="${KV_SMALL_DISK:?run under with_small_disk.sh}"
fail() { echo "FAIL: $*"; exit 1; }

for sig in TERM INT HUP; do
  dir="$disk/prog-$sig"
  mkdir -p "$dir"
  cp "$program" "$dir/Kelvane3" || fail "cannot copy the program"
  # A session file beside the program keeps all the program's files there.
  printf '' > "$dir/RA3.CFG"
  QT_QPA_PLATFORM=offscreen KV_NO_AUDIO=1 "$dir/Kelvane3" --demo 2> "$dir/stderr.txt" &
  pid=$!
  # The window is up once the session file has been written at the start.
  for _ in $(seq 1 100); do [ -s "$dir/RA3.CFG" ] && break; sleep 0.05; done
  [ -s "$dir/RA3.CFG" ] || fail "SIG$sig: the program did not start"
  sleep 1
  # Fill the disk, and take the session file's room away.
  rm -f "$dir/RA3.CFG"
  dd if=/dev/zero of="$disk/fill-$sig" bs=64k 2>/dev/null
  start=$(date +%s%N)
  kill -s "$sig" "$pid"
  status=0
  for _ in $(seq 1 40); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
  if kill -0 "$pid" 2>/dev/null; then
    kill -9 "$pid"
    fail "SIG$sig: the program was still running 2 s after the signal (a box waiting for a click?)"
  fi
  wait "$pid" || status=$?
  took_ms=$(( ($(date +%s%N) - start) / 1000000 ))
  echo "SIG$sig: ended after $took_ms ms with status $status; standard error:"
  sed 's/^/  /' "$dir/stderr.txt"
  [ "$status" -eq 0 ] || fail "SIG$sig: status $status"
  grep -q "Error Saving" "$dir/stderr.txt" || fail "SIG$sig: no line on standard error says what could not be saved"
  rm -f "$disk/fill-$sig"
  rm -rf "$dir"
done
echo "PASS"
