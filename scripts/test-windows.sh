#!/usr/bin/env bash
# Runs the cross-built test suites of build-win64/ (scripts/build-windows.sh)
# under Wine, as on a Chinese Windows (code page 936). The suites draw off screen;
# an X display (Xvfb when none is set) is there for whatever Windows itself would
# show, such as a crash report window, which then holds up and fails its test.
#   scripts/test-windows.sh [ctest arguments...]
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
build="$repo/build-win64"
[[ -f "$build/CTestTestfile.cmake" ]] || { echo "No Windows build: run scripts/build-windows.sh" >&2; exit 1; }

scripts_dir="$repo/scripts"
"$scripts_dir/install-packages.sh" wine wine64 locales xvfb xauth
if [[ -z "${DISPLAY:-}" ]]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi

export WINEPREFIX="${WINEPREFIX:-$build/wineprefix}"
# One Wine session for all suites, started with its background services away
# from the suites' output channels; it ends with this script.
wineserver -p </dev/null >/dev/null 2>&1 || true # (one may be running already)
trap 'wineserver -k 2>/dev/null || true' EXIT
"$scripts_dir/wine-run.sh" wineboot -i </dev/null >/dev/null 2>&1
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" "$@"
