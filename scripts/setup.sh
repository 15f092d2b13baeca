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
# Only for looking at the window and making screenshots (scripts/screenshots.sh).
if [[ "${1:-}" == "--with-screenshot-tools" ]]; then
  packages+=(xvfb xauth imagemagick xdotool)
fi

scripts/install-packages.sh "${packages[@]}"

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --parallel "$(nproc)"
