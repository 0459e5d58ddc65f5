#!/usr/bin/env bash
# Installs the Debian packages that building, playing and testing velt need, when missing.
set -euo pipefail
pkgs=(cmake g++ make pkg-config git
  libsdl2-dev libjpeg62-turbo-dev libogg-dev libvorbis-dev libmpg123-dev
  libfreetype-dev libfontconfig-dev fonts-ipafont
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev
  libpng-dev zlib1g-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  gettext xvfb xauth  # the English catalogue; the window tests' own X server
  libpixman-1-dev libspng-dev)  # the last two: baselines for the benchmarks only
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq "${missing[@]}"
fi
