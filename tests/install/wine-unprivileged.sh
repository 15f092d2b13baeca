#!/usr/bin/env bash
# Runs a test program of the Windows build under Wine as a user who may not create files
# in the folder C:\Program Files (x86)\拍照程序 (named to the program in
# LUMACARD_UNWRITABLE_FOLDER), as most users meet the capture program's folder under
# Program Files. The folder holds an empty lumacard.ini that the user may rewrite in place,
# so that a test can give it the content of each case. Wine leaves access to the Unix
# permissions, and root may write anything: as root, the program runs as user nobody in a
# Wine prefix of that user's own (build-win64/wineprefix-nobody), with the folder owned by
# root; as another user, in the usual prefix, with the folder read-only. Runs of it take
# turns (ctest's RESOURCE_LOCK unprivileged-user), since the folder is one.
#   tests/install/wine-unprivileged.sh PROGRAM.exe [ARGUMENTS...]
set -euo pipefail
repo="$(cd "$(dirname "$0")/../.." && pwd)"
build="$repo/build-win64"
program="$1"
shift

if [[ $(id -u) -eq 0 ]]; then
  prefix="$build/wineprefix-nobody"
  mkdir -p "$prefix"
  chown nobody:nogroup "$prefix"
  as_user=(runuser -u nobody -- env HOME="$prefix" WINEPREFIX="$prefix")
else
  prefix="${WINEPREFIX:-$build/wineprefix}"
  as_user=(env WINEPREFIX="$prefix")
fi
# The locale that wine-run.sh makes when the system lacks one, made by this user.
"$repo/scripts/wine-run.sh" --version >/dev/null
"${as_user[@]}" "$repo/scripts/wine-run.sh" wineboot -i </dev/null >/dev/null 2>&1
trap '"${as_user[@]}" wineserver -k 2>/dev/null || true' EXIT

folder="$prefix/drive_c/Program Files (x86)/拍照程序"
mkdir -p "$folder"
chmod u+w "$folder"
find "$folder" -mindepth 1 -delete
: >"$folder/lumacard.ini"
if [[ $(id -u) -eq 0 ]]; then
  chown root:root "$folder"
  chmod 755 "$folder"
  chown nobody:nogroup "$folder/lumacard.ini"
else
  chmod 555 "$folder"
fi
"${as_user[@]}" LUMACARD_UNWRITABLE_FOLDER='C:\Program Files (x86)\拍照程序' \
  "$repo/scripts/wine-run.sh" "$program" "$@"
