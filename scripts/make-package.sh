#!/usr/bin/env bash
# Installs what is missing, builds only what the package holds (the program, the
# simulator, the template sound file, the icon, the manual pages, the changelog) into
# ./build (or $KV_BUILD_DIR) and writes the Debian package there. Prints its path.
#   scripts/make-package.sh        then, as root: apt install ./build/kelvane3_*.deb
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
export KV_BUILD_DIR="${KV_BUILD_DIR:-$here/build}"
# A build folder configured before the package's target existed learns it here.
[ ! -f "$KV_BUILD_DIR/CMakeCache.txt" ] || cmake "$KV_BUILD_DIR" > /dev/null
"$here/scripts/build.sh" kv_package_files
cd "$KV_BUILD_DIR"
cpack -G DEB > cpack.log 2>&1 || { cat cpack.log; echo "cpack failed"; exit 1; }
deb="$(ls -t "$KV_BUILD_DIR"/kelvane3_*.deb | head -n1)"
echo "Wrote $deb"
