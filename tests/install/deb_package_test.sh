#!/usr/bin/env bash
# The Debian package as a user gets it: built with cpack from the build folder, unpacked
# into a scratch root (dpkg-deb -x; the machine's own /usr is left alone, and no library
# path is needed: the program links only Debian's libraries, Qt's and EDFlib), its desktop entry and
# metainfo validated, and the installed program started: --version, then from the desktop
# entry's command line and with --demo on a virtual screen of its own, each closed the
# way a user or the session manager closes it. The per-user folder gets the session and
# settings; the installed folders get nothing.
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
dpkg-deb -f "$deb" Depends | grep -q libqt6widgets6 || fail "Depends names no Qt library"
dpkg-deb -f "$deb" Depends | grep -q libedf1 || fail "Depends does not name EDFlib (libedf1), which the EDF+ export uses"
dpkg-deb -f "$deb" Description | grep -q 'in the dialout group' || fail "the description does not mention the dialout group"

step "dpkg-deb -x into a scratch root"
root="$work/root"
dpkg-deb -x "$deb" "$root"
for f in usr/bin/Kelvane3 usr/share/kelvane3/22KHz_sample.wav \
         usr/share/applications/com.kelvane.Kelvane3.desktop \
         usr/share/metainfo/com.kelvane.Kelvane3.metainfo.xml \
         usr/share/icons/hicolor/scalable/apps/kelvane3.svg \
         usr/share/icons/hicolor/16x16/apps/kelvane3.png usr/share/icons/hicolor/48x48/apps/kelvane3.png \
         usr/share/icons/hicolor/256x256/apps/kelvane3.png; do
  [ -s "$root/$f" ] || fail "the package lacks /$f"
done
desktop="$root/usr/share/applications/com.kelvane.Kelvane3.desktop"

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

# Nothing was written beside the installed program or its data.
extra="$(cd "$root" && find . -newer "$deb" -type f | sort)"
[ -z "$extra" ] || fail "files written into the installed folders: $extra"
echo "PASS"
