#!/usr/bin/env bash
# Installs the Debian packages the build, the demo and the tests need, when any is missing.
set -euo pipefail
pkgs=(build-essential cmake pkg-config git
      qt6-base-dev qt6-serialport-dev qt6-multimedia-dev libqt6opengl6-dev libpulse-dev
      libgl-dev libxkbcommon-dev
      libgtest-dev libbenchmark-dev clang
      xvfb xauth xdotool x11-apps imagemagick
      desktop-file-utils appstream dpkg-dev fakeroot lintian man-db
      pulseaudio pulseaudio-utils
      qt6-qpa-plugins fonts-dejavu-core bc python3
      libedf-dev zlib1g-dev poppler-utils libqt6sql6-sqlite)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
