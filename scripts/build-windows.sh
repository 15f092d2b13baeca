#!/usr/bin/env bash
# Cross-builds the Windows x86-64 program, probe and tests with Debian 12's
# MinGW-w64 (posix threads) into build-win64/, and packs
# dist/lumacard-settings-win64.zip.
#
#   scripts/build-windows.sh [SDK]
#
# SDK: the SDK tarball, or a folder holding it unpacked (default:
# ../shared/win64-sdk/lumacard-win64-sdk.tar.xz beside the repository).
# MDBTOOLS_SOURCE: the mdbtools 1.0.1 source tarball (default: sources/ beside
# the SDK tarball). Run the tests afterwards with scripts/test-windows.sh.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
cd "$repo"
build="$repo/build-win64"
sdk_arg="${1:-$repo/../shared/win64-sdk/lumacard-win64-sdk.tar.xz}"
jobs=$(($(nproc) < 6 ? $(nproc) : 6))

how_to_make_the_sdk() {
  cat >&2 <<EOF
Make the SDK on a Debian 12 machine (as root, with a deb-src entry for bookworm in
apt's sources and an apt-get update after adding it; about 8 minutes on 7 cores):
  ../shared/win64-sdk/build-sdk.sh /opt/lumacard-win64-sdk
  tar cJf lumacard-win64-sdk.tar.xz -C /opt lumacard-win64-sdk
then run: scripts/build-windows.sh path/to/lumacard-win64-sdk.tar.xz
EOF
}
if [[ ! -e "$sdk_arg" ]]; then
  echo "No Windows SDK at $sdk_arg." >&2
  how_to_make_the_sdk
  exit 1
fi

scripts/install-packages.sh cmake ninja-build pkg-config xz-utils zip python3 \
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix \
  qt6-base-dev qt6-base-dev-tools qt6-translations-l10n

mkdir -p "$build"

# Unpacks a tarball into a folder of build-win64 unless the same one is already there.
unpack() { # tarball folder-name
  local stamp="$build/$2.stamp" id
  id="$(stat -c '%s %Y' "$(readlink -f "$1")") $(readlink -f "$1")"
  if [[ ! -d "$build/$2" || "$(cat "$stamp" 2>/dev/null)" != "$id" ]]; then
    rm -rf "${build:?}/$2"
    tar xf "$1" -C "$build"
    [[ -d "$build/$2" ]] || { echo "$1 does not hold $2/" >&2; exit 1; }
    echo "$id" >"$stamp"
  fi
}

if [[ -d "$sdk_arg" ]]; then
  sdk="$(cd "$sdk_arg" && pwd)"
  sdk_sources="$sdk/../sources"
else
  unpack "$sdk_arg" lumacard-win64-sdk
  sdk="$build/lumacard-win64-sdk"
  sdk_sources="$(dirname "$(readlink -f "$sdk_arg")")/sources"
fi
[[ -f "$sdk/mingw64.cmake" ]] || { echo "$sdk is no Windows SDK (no mingw64.cmake)" >&2; exit 1; }
python3 windows/check-sdk-binaries.py "$sdk" || {
  echo "The SDK's Windows binaries are damaged." >&2
  how_to_make_the_sdk
  exit 1
}

mdbtools="${MDBTOOLS_SOURCE:-$sdk_sources/mdbtools-1.0.1.tar.gz}"
[[ -f "$mdbtools" ]] || { echo "No mdbtools source at $mdbtools (set MDBTOOLS_SOURCE)" >&2; exit 1; }
unpack "$mdbtools" mdbtools-1.0.1

# The toolchain: the SDK's, searching our own libraries too, with pkg-config
# seeing only the Windows libraries.
deps="$build/deps"
cat >"$build/toolchain.cmake" <<EOF
include("$sdk/mingw64.cmake")
list(APPEND CMAKE_FIND_ROOT_PATH "$sdk" "$deps")
set(ENV{PKG_CONFIG_LIBDIR} "$deps/lib/pkgconfig:$sdk/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(PKG_CONFIG_ARGN --define-prefix)
set(CMAKE_CROSSCOMPILING_EMULATOR "$repo/scripts/wine-run.sh")
EOF

cmake -S windows/libmdb -B "$build/libmdb" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$build/toolchain.cmake" -DCMAKE_INSTALL_PREFIX="$deps" \
  -DMDBTOOLS_SOURCE="$build/mdbtools-1.0.1" >/dev/null
cmake --build "$build/libmdb" --parallel "$jobs"
cmake --install "$build/libmdb" >/dev/null

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$build/toolchain.cmake" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake >/dev/null
cmake --build "$build" --parallel "$jobs"

windows/package.sh "$build" "$sdk" "$deps" "$mdbtools"
