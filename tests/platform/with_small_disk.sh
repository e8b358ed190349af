#!/usr/bin/env bash
# Runs a command with a small file system of its own that it can fill up: a tmpfs mounted
# at a fresh folder in a private mount namespace, named to the command by KV_SMALL_DISK.
# Nothing is visible outside the command, and the mount ends with it.
#
# Usage: with_small_disk.sh [--size 200k] [--no-root] command [args...]
#   --size     the file system's size (tmpfs size= option), 200k by default
#   --no-root  run the command without root's power to override access rights (as an
#              ordinary user mapped to the caller), so a read-only folder refuses writes
#
# The mount is made by "unshare -rm" (a user and mount namespace: works as root and as an
# ordinary user where user namespaces are allowed), else, as root, by "unshare -m".
# Exits 77 (reported as skipped) only when no way to mount exists; otherwise the
# command's exit status is returned.
set -u
skip=77

if [ -z "${KV_SMALL_DISK_INNER:-}" ]; then
  if ! command -v unshare >/dev/null; then
    echo "with_small_disk.sh: no unshare command: cannot mount a small file system" >&2
    exit $skip
  fi
  export KV_SMALL_DISK_INNER=1
  if unshare -rm true 2>/dev/null; then
    exec unshare -rm bash "$0" "$@"
  elif [ "$(id -u)" -eq 0 ] && unshare -m true 2>/dev/null; then
    exec unshare -m bash "$0" "$@"
  fi
  echo "with_small_disk.sh: neither user nor mount namespaces are available: cannot mount a small file system" >&2
  exit $skip
fi

size=200k
no_root=0
while [ $# -gt 0 ]; do
  case "$1" in
    --size) size="$2"; shift 2 ;;
    --no-root) no_root=1; shift ;;
    *) break ;;
  esac
done
if [ $# -lt 1 ]; then
  echo "usage: $0 [--size 200k] [--no-root] command [args...]" >&2
  exit 2
fi

disk=$(mktemp -d "${TMPDIR:-/tmp}/kvdisk.XXXXXX")
if ! mount -t tmpfs -o "size=$size,mode=0777" kvdisk "$disk"; then
  echo "with_small_disk.sh: mounting a tmpfs failed" >&2
  rmdir "$disk"
  exit $skip
fi
export KV_SMALL_DISK="$disk"
cleanup() {
  umount "$disk" 2>/dev/null
  rmdir "$disk" 2>/dev/null
}
trap cleanup EXIT

if [ $no_root -eq 1 ] && [ "$(id -u)" -eq 0 ]; then
  # The same user outside, but an ordinary one inside: access rights hold for it.
  unshare -U --map-user=1000 --map-group=1000 "$@"
else
  "$@"
fi
status=$?
exit $status
