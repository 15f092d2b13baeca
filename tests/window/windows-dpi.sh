#!/usr/bin/env bash
# Runs tst_scaledstart under Wine in a real window of the Windows platform at Windows' own
# scaling of 200 % (LogPixels 192 in the Wine prefix), and sets the prefix back to 100 %.
# Every Wine program started meanwhile sees that scaling: ctest runs this test alone.
#   windows-dpi.sh WINE_RUN TEST_EXE [test functions...]
set -euo pipefail
wine_run=$1
test_exe=$2
shift 2
dpi() { "$wine_run" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null; }
dpi 192
trap 'dpi 96' EXIT
QT_QPA_PLATFORM=windows LUMACARD_TEST_SCREEN_SCALE=2 "$wine_run" "$test_exe" "$@"
