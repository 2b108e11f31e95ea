#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages Veltrano needs that are not there yet.
set -euo pipefail

packages=(
  cmake make g++ pkg-config
  libimgui-dev libglfw3-dev libgl-dev libgl1-mesa-dri libsdl2-dev libgtk-3-dev
  libgtest-dev libbenchmark-dev libgmp-dev libmpfr-dev libcli11-dev nlohmann-json3-dev
  libfftw3-dev libsndfile1-dev
  libx11-dev xvfb xauth xdotool x11-xserver-utils imagemagick clang libclang-rt-dev
  locales perl python3
  fonts-dejavu-core librsvg2-bin desktop-file-utils appstream man-db dpkg-dev file lintian
  shared-mime-info xdg-utils libglib2.0-bin
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installazione pacchetti mancanti: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
"${sudo_cmd[@]}" apt-get update
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
