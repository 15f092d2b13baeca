#!/usr/bin/env bash
# Runs a Windows program of the cross build under Wine as a Chinese Windows
# would: ANSI code page 936 (from LC_ALL=zh_CN.UTF-8), in the Wine prefix of
# build-win64/, without Wine's debug output and without its offers to install
# Mono or Gecko.
#   scripts/wine-run.sh PROGRAM.exe [ARGUMENTS...]
# WINEPREFIX, WINEDEBUG and WINEDLLOVERRIDES may be set to other values.
# Qt's messages and Qt Test's output go to the standard channels, not to the
# debugger channel that a program without a console window would use. The
# program's output is shown when it has ended.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
build="$repo/build-win64"

# glibc takes only a compiled locale; one of our own when the system lacks it.
if ! locale -a 2>/dev/null | grep -qix 'zh_CN.utf-\?8'; then
  export LOCPATH="$build/locale"
  if [[ ! -d "$LOCPATH/zh_CN.UTF-8" ]]; then
    mkdir -p "$LOCPATH"
    localedef -i zh_CN -f UTF-8 "$LOCPATH/zh_CN.UTF-8" 2>/dev/null ||
      [[ -d "$LOCPATH/zh_CN.UTF-8" ]] || { echo "localedef failed for zh_CN.UTF-8" >&2; exit 1; }
  fi
fi
export WINEPREFIX="${WINEPREFIX:-$build/wineprefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=;winemenubuilder.exe=d}"
# Wine hands QT_* variables to Windows programs only under the name WINEQT_*.
export QT_FORCE_STDERR_LOGGING="${QT_FORCE_STDERR_LOGGING:-1}"
while IFS='=' read -r name _; do
  [[ "$name" == QT_* ]] && export "WINE$name=${!name}"
done < <(env)
# Wine's background processes (services, the desktop, the console host) outlive
# the program and keep the channels they were started with. The program's output
# is therefore relayed through files, so that whoever reads this script's output
# sees its end when the program ends.
relay="$(mktemp -d)"
trap 'rm -rf "$relay"' EXIT
status=0
env LC_ALL=zh_CN.UTF-8 wine "$@" >"$relay/out" 2>"$relay/err" || status=$?
cat "$relay/out"
cat "$relay/err" >&2
exit "$status"
