#!/usr/bin/env bash
# Set-up for a Debian 12 machine: installs the Debian packages that the build,
# the program and the tests need (only those that are missing), then
# configures and builds into build/. Run as root, or with sudo available.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  cmake g++ make pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libgl-dev
  mdbtools-dev libglib2.0-dev libfreexl-dev
  fonts-wqy-zenhei qt6-translations-l10n
)
for option in "$@"; do
  case $option in
    # Only for looking at the window and making screenshots (scripts/screenshots.sh).
    --with-screenshot-tools) packages+=(xvfb xauth imagemagick xdotool) ;;
    # Only for the fuzz targets (scripts/fuzz) and the probe's mutation run.
    --with-fuzz-tools) packages+=(clang libclang-rt-14-dev python3) ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  [[ $(id -u) -ne 0 ]] && sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --parallel "$(nproc)"
