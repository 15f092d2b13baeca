#!/usr/bin/env bash
# Set-up for a Debian 12 machine: installs the Debian packages that the build,
# the program and the tests need (only those that are missing), then
# configures and builds into build/. Run as root, or with sudo available.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  cmake g++ make pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libgl-dev
  mdbtools-dev libglib2.0-dev libfontconfig-dev libminizip-dev zlib1g-dev
  fonts-wqy-zenhei qt6-translations-l10n
  clang-format clang-tidy clang xvfb xauth xdotool
)
for option in "$@"; do
  case "$option" in
    # Only for making screenshots of the window (scripts/screenshots.sh).
    --with-screenshot-tools) packages+=(imagemagick) ;;
    # Only for the benchmarks (scripts/bench): the floors and the window watcher.
    --with-bench-tools) packages+=(mdbtools libfreexl-dev libx11-dev libxdamage-dev libxtst-dev) ;;
    # Only for the fuzz targets (scripts/fuzz) and the probe's mutation run.
    --with-fuzz-tools) packages+=(clang libclang-rt-14-dev python3) ;;
    # Only for remaking the .xlsx fixtures (tests/data/xlsx/gen_xlsx_fixtures.py).
    --with-fixture-tools) packages+=(python3-openpyxl libreoffice-calc-nogui) ;;
    *) echo "setup.sh: unknown option $option" >&2; exit 2 ;;
  esac
done

scripts/install-packages.sh "${packages[@]}"

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --parallel "$(nproc)"
