#!/usr/bin/env bash
# The Debian package as a user gets it: built with cpack from the build folder, checked
# by lintian (no error may remain), unpacked into a scratch root (dpkg-deb -x; the
# machine's own /usr is left alone, and no library path is needed: the program links only
# Debian's libraries, Qt's and EDFlib), its desktop entry and metainfo validated, its manual pages
# rendered, and the installed program started: --version, then from the desktop entry's
# command line and with --demo on a virtual screen of its own, each closed the way a user
# or the session manager closes it, and last on the packaged simulator, as the manual
# page says, recording live readings. The per-user folder gets the session and settings;
# the installed folders get nothing.
#   deb_package_test.sh BUILD_DIR VERSION
set -euo pipefail
build="$1"
version="$2"
work="$(mktemp -d /tmp/kv-deb-test.XXXXXX)"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }
step() { echo "--- $*"; }

step "cpack -G DEB"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/pkg" > "$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack"; }
deb="$(ls "$work"/pkg/*.deb)"
echo "package: $(basename "$deb")"
dpkg-deb -f "$deb" Package Version Depends | sed 's/^/  /'
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version is not $version"
# Fields are read whole before they are searched: with pipefail, a grep -q that stops at
# its match would fail the pipeline when dpkg-deb is still writing a long field.
field() { dpkg-deb -f "$deb" "$1"; }
grep -q libqt6widgets6 <<<"$(field Depends)" || fail "Depends names no Qt library"
grep -q libedf1 <<<"$(field Depends)" || fail "Depends does not name EDFlib (libedf1), which the EDF+ export uses"
grep -q 'in the dialout group' <<<"$(field Description)" || fail "the description does not mention the dialout group"
maintainer="$(dpkg-deb -f "$deb" Maintainer)"
# A name and an address on a domain (not "localhost"), as KV_MAINTAINER gives them.
name_address='^[^<]+ <[^@ ]+@[^@ ]+\.[a-z]+>$'
[[ "$maintainer" =~ $name_address ]] ||
  fail "Maintainer '$maintainer' is not 'Name <address@domain>'"
grep -q '^https://' <<<"$(field Homepage)" || fail "no Homepage field"

step "lintian"
# Root is warned against, not refused: the warning line is dropped. Errors (E:) fail
# the test; warnings and notes are shown.
lintian --display-info --pedantic "$deb" 2>&1 | grep -v 'running with root privileges' > "$work/lintian.txt" || true
sed 's/^/  /' "$work/lintian.txt"
grep -q '^E: ' "$work/lintian.txt" && fail "lintian reports errors"
echo "  errors: 0, warnings: $(grep -c '^W: ' "$work/lintian.txt" || true), notes: $(grep -c '^[IPX]: ' "$work/lintian.txt" || true)"

step "dpkg-deb -x into a scratch root"
root="$work/root"
dpkg-deb -x "$deb" "$root"
for f in usr/bin/Kelvane3 usr/bin/kelvane3-simulator usr/share/kelvane3/22KHz_sample.wav \
         usr/share/kelvane3/user-guide.html usr/share/kelvane3/main-window.png \
         usr/share/man/man1/Kelvane3.1.gz usr/share/man/man1/kelvane3-simulator.1.gz \
         usr/share/doc/kelvane3/copyright usr/share/doc/kelvane3/changelog.gz \
         usr/share/applications/com.kelvane.Kelvane3.desktop \
         usr/share/metainfo/com.kelvane.Kelvane3.metainfo.xml \
         usr/share/icons/hicolor/scalable/apps/kelvane3.svg \
         usr/share/icons/hicolor/16x16/apps/kelvane3.png usr/share/icons/hicolor/48x48/apps/kelvane3.png \
         usr/share/icons/hicolor/256x256/apps/kelvane3.png; do
  [ -s "$root/$f" ] || fail "the package lacks /$f"
done
# Every picture the installed guide shows lies beside it.
for img in $(grep -o '<img src="[^"]*"' "$root/usr/share/kelvane3/user-guide.html" | sed 's/<img src="//; s/"$//'); do
  [ -s "$root/usr/share/kelvane3/$img" ] || fail "the guide shows $img, which the package lacks"
done
desktop="$root/usr/share/applications/com.kelvane.Kelvane3.desktop"

step "copyright and changelog"
copyright="$root/usr/share/doc/kelvane3/copyright"
[ "$(head -n1 "$copyright")" = "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] ||
  fail "the copyright file is not in Debian's machine-readable form"
grep -q '^License: Expat$' "$copyright" && grep -q 'Permission is hereby granted' "$copyright" ||
  fail "the copyright file lacks the licence text"
changelog="$(zcat "$root/usr/share/doc/kelvane3/changelog.gz")"
head -n1 <<<"$changelog" | grep -q "^kelvane3 ($version) " || fail "the changelog's first entry is not version $version"
grep -qF -- " -- $maintainer  " <<<"$changelog" || fail "the changelog is not signed by the Maintainer '$maintainer'"
echo "  $(head -n1 <<<"$changelog")"

step "man Kelvane3, man kelvane3-simulator"
for page in Kelvane3 kelvane3-simulator; do
  # As `man PAGE` finds it once installed; man's and groff's complaints go to stderr.
  text="$(MANWIDTH=80 man --warnings -M "$root/usr/share/man" "$page" 2>"$work/man.err" | col -b)" ||
    fail "man $page"
  [ ! -s "$work/man.err" ] || { cat "$work/man.err"; fail "man $page complains"; }
  grep -q "^NAME" <<<"$text" && grep -Eq "^[[:space:]]*$page[[:space:]]+- " <<<"$text" || fail "man $page: no NAME line for $page"
  # The commands that show live readings without the instrument, as the page gives them.
  grep -qF 'kelvane3-simulator --link ~/kelvane3-sim &' <<<"$text" &&
    grep -qF 'Kelvane3 --device ~/kelvane3-sim' <<<"$text" || fail "man $page lacks the simulator commands"
  echo "  $page: $(wc -l <<<"$text") lines"
done
# Every option of --help is on the page.
page_text="$(MANWIDTH=80 man -M "$root/usr/share/man" Kelvane3 2>/dev/null | col -b)"
for opt in $("$root/usr/bin/Kelvane3" --help | grep -o -- '--[a-z-]*' | sort -u); do
  grep -qF -- "$opt" <<<"$page_text" || fail "man Kelvane3 lacks $opt"
done

step "desktop-file-validate"
desktop-file-validate "$desktop" || fail "desktop entry"
step "appstreamcli validate"
appstreamcli validate --no-net --explain "$root/usr/share/metainfo/com.kelvane.Kelvane3.metainfo.xml" ||
  fail "metainfo"

# A user of their own: home, data folder and runtime folder in the scratch area.
export HOME="$work/home"
export XDG_DATA_HOME="$HOME/.local/share" XDG_CONFIG_HOME="$HOME/.config" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
export PATH="$root/usr/bin:$PATH"
export KV_NO_AUDIO=1
unset QT_QPA_PLATFORM
user_dir="$XDG_DATA_HOME/Kelvane 3"

step "Kelvane3 --version"
out="$(Kelvane3 --version)"
[ "$out" = "Kelvane 3 $version" ] || fail "--version said '$out'"
echo "  $out"

Xvfb -displayfd 3 -screen 0 1280x1024x24 3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.05; done
[ -s "$work/display" ] || { cat "$work/xvfb.log"; fail "Xvfb did not start"; }
export DISPLAY=":$(head -n1 "$work/display")"

# The main window's id, once it shows (the splash has the same title but is far lower).
main_window() {
  local w
  for w in $(xdotool search --onlyvisible --name '^Kelvane 3$' 2>/dev/null); do
    eval "$(xdotool getwindowgeometry --shell "$w")"
    [ "${HEIGHT:-0}" -ge 400 ] && { echo "$w"; return 0; }
  done
  return 0
}
# Starts the program and waits for its main window (in $win).
start_program() {
  "$@" > "$work/program.out" 2>&1 &
  program=$!
  for _ in $(seq 1 300); do
    win="$(main_window)"
    [ -n "$win" ] && return 0
    kill -0 "$program" 2>/dev/null || { cat "$work/program.out"; fail "the program ended before its window showed"; }
    sleep 0.1
  done
  fail "no window within 30 s"
}
# Waits for the program to end; fails unless it ends by itself with status 0.
expect_clean_end() {
  for _ in $(seq 1 100); do kill -0 "$program" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$program" 2>/dev/null && { kill -9 "$program"; fail "the program did not end"; }
  local status=0
  wait "$program" || status=$?
  cat "$work/program.out" | sed 's/^/  program: /'
  [ "$status" = 0 ] || fail "exit status $status"
}

step "the desktop entry's command, a first start of a new user (demo mode), closed by the session manager (SIGTERM)"
exec_line="$(sed -n 's/^Exec=//p' "$desktop")"
# shellcheck disable=SC2086
start_program $exec_line
echo "  window $win on $DISPLAY"
sleep 1
kill -TERM "$program"
expect_clean_end
[ -s "$user_dir/RA3.CFG" ] || fail "no RA3.CFG in the per-user folder '$user_dir'"
[ -s "$user_dir/ra3.ini" ] || fail "no ra3.ini in the per-user folder"
echo "  per-user folder: $(ls "$user_dir" | tr '\n' ' ')"

step "Kelvane3 --demo, closed with File > Exit"
start_program Kelvane3 --demo
xdotool windowfocus --sync "$win"
xdotool key alt+f
sleep 0.5
xdotool key x
expect_clean_end

step "kelvane3-simulator and Kelvane3 --device on it, as the manual page says: live readings"
# The program records what arrives (--record) and is ended by SIGTERM, which keeps the
# take; its export must hold the very readings the simulator sent, in order.
link="$HOME/kelvane3-sim"
kelvane3-simulator --link "$link" --scenario ramp --value 1000 --sent-log "$work/sent.log" \
  > "$work/simulator.out" 2>&1 &
simulator=$!
pids+=("$simulator")
for _ in $(seq 1 100); do grep -q "^READY $link" "$work/simulator.out" && break; sleep 0.1; done
grep -q "^READY $link" "$work/simulator.out" || { cat "$work/simulator.out"; fail "the simulator did not start"; }
start_program Kelvane3 --device "$link" --record
for _ in $(seq 1 200); do [ -e "$user_dir/tmp_take.unsaved" ] && break; sleep 0.1; done
[ -e "$user_dir/tmp_take.unsaved" ] || fail "no recording started on the simulator's readings"
sleep 3
kill -TERM "$program"
expect_clean_end
Kelvane3 --export-csv "$user_dir/tmp.kvd" "$work/take.csv" > "$work/export.out" 2>&1 ||
  { cat "$work/export.out"; fail "--export-csv of the take"; }
tail -n +2 "$work/take.csv" | cut -d, -f4 | tr -d '\r' > "$work/got.txt"
got=$(wc -l < "$work/got.txt")
[ "$got" -ge 100 ] || fail "only $got readings recorded in about 3 s"
from=$(grep -n -x -m1 "$(head -n1 "$work/got.txt")" "$work/sent.log" | cut -d: -f1)
[ -n "$from" ] || fail "the first recorded reading $(head -n1 "$work/got.txt") was never sent"
sed -n "${from},$((from + got - 1))p" "$work/sent.log" | diff -q - "$work/got.txt" > /dev/null ||
  fail "the recorded readings are not the ones the simulator sent, in order"
kill -TERM "$simulator"
wait "$simulator" || fail "the simulator did not end cleanly"
echo "  $got readings recorded, from $(head -n1 "$work/got.txt") to $(tail -n1 "$work/got.txt"), as sent"

# Nothing was written beside the installed program or its data.
extra="$(cd "$root" && find . -newer "$deb" -type f | sort)"
[ -z "$extra" ] || fail "files written into the installed folders: $extra"
echo "PASS"
