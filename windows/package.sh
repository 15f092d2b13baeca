#!/usr/bin/env bash
# Puts the Windows runtime beside the cross-built programs in BUILD (so that the
# programs and tests run there under Wine) and packs dist/lumacard-settings-win64.zip:
# one folder with the program, the probe and their runtime folder, which holds the DLLs
# and plugins they load, Qt's Chinese texts, the licence texts of every library inside
# and a README.txt.
# Called by scripts/build-windows.sh:
#   windows/package.sh BUILD SDK DEPS MDBTOOLS_TARBALL
# (the win-iconv source tarball, for its licence text, is looked for beside MDBTOOLS_TARBALL)
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
build="$1" sdk="$2" deps="$3" mdbtools_tarball="$4"
mingw_gcc=/usr/lib/gcc/x86_64-w64-mingw32/12-posix
mingw_lib=/usr/x86_64-w64-mingw32/lib
triplet=x86_64-w64-mingw32

runtime=(
  "$sdk/bin/Qt6Core.dll" "$sdk/bin/Qt6Gui.dll" "$sdk/bin/Qt6Widgets.dll"
  "$deps/bin/libmdb-3.dll"
  "$mingw_gcc/libstdc++-6.dll" "$mingw_gcc/libgcc_s_seh-1.dll" "$mingw_lib/libwinpthread-1.dll"
)
plugins=(platforms/qwindows.dll styles/qwindowsvistastyle.dll imageformats/qjpeg.dll)
translation=/usr/share/qt6/translations/qtbase_zh_CN.qm

# Beside the test programs of the build (which have no manifest): what they load, Qt
# Test and the headless platform plugins.
cp -u "${runtime[@]}" "$sdk/bin/Qt6Test.dll" "$build/"
for p in "${plugins[@]}" platforms/qoffscreen.dll platforms/qminimal.dll; do
  mkdir -p "$build/$(dirname "$p")"
  cp -u "$sdk/plugins/$p" "$build/$p"
done

# The programs' own folder, beside them in the build as in the package: the private
# assembly of the DLLs they import (its manifest lists them), and the plugins and
# translations that the program's compiled-in qt.conf leads Qt to.
source "$build/runtime-assembly.sh"
make_runtime_folder() { # folder
  rm -rf "$1"
  mkdir -p "$1/translations"
  cp "${runtime[@]}" "$1/"
  for p in "${plugins[@]}"; do
    mkdir -p "$1/plugins/$(dirname "$p")"
    cp "$sdk/plugins/$p" "$1/plugins/$p"
  done
  cp "$translation" "$1/translations/"
  {
    echo '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
    echo '<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0">'
    echo "  <assemblyIdentity type=\"win32\" name=\"$runtime_assembly\"" \
      "version=\"$runtime_assembly_version\" processorArchitecture=\"$runtime_assembly_architecture\"/>"
    for dll in "${runtime[@]}"; do
      echo "  <file name=\"$(basename "$dll")\"/>"
    done
    echo '</assembly>'
  } >"$1/$runtime_assembly.manifest"
}
make_runtime_folder "$build/$runtime_assembly"

# The package.
stage="$build/package"
folder="$stage/lumacard-settings"
own="$folder/$runtime_assembly"
rm -rf "$stage"
mkdir -p "$folder"
cp "$build/lumacard-settings.exe" "$build/lumacard-probe.exe" "$folder/"
make_runtime_folder "$own"
mkdir -p "$own/licenses"

# Every DLL a shipped file loads is in the assembly or part of Windows.
system_dlls=(kernel32 user32 gdi32 shell32 ole32 oleaut32 advapi32 msvcrt authz mpr netapi32
  userenv version winmm ws2_32 d3d9 d3d11 dxgi dwrite comdlg32 dwmapi imm32 shcore shlwapi
  wtsapi32 uxtheme)
missing=0
while IFS= read -r -d '' file; do
  for dll in $("$triplet-objdump" -p "$file" | awk '/DLL Name:/ {print $3}'); do
    lower="${dll,,}"
    [[ "$lower" == api-ms-win-* ]] && continue
    # (Not through grep -q: under pipefail, printf cut off by the ended grep fails at times.)
    [[ " ${system_dlls[*]} " == *" ${lower%.dll} "* ]] && continue
    [[ -n "$(find "$own" -maxdepth 1 -iname "$dll")" ]] && continue
    echo "${file#"$folder/"} needs $dll, which is not in the package" >&2
    missing=1
  done
done < <(find "$folder" \( -name '*.exe' -o -name '*.dll' \) -print0)
((missing == 0)) || exit 1

# Licence texts of the libraries inside: the static ones are looked for in the
# linked programs, so that the package follows what the readers link.
licenses="$own/licenses"
has_symbol() { "$triplet-nm" "$1" 2>/dev/null | awk -v s="$2" '$2 == "T" && $3 == s {f = 1} END {exit !f}'; }
version_of() { dpkg-query -W -f='${Version}' "$1" 2>/dev/null || echo unknown; }
qt_version=$(sed -n 's/.*PACKAGE_VERSION "\([0-9.]*\)".*/\1/p' \
  "$sdk/lib/cmake/Qt6/Qt6ConfigVersionImpl.cmake" 2>/dev/null | head -1)
{
  echo "Libraries in this package, their licences and where their source is"
  echo
  echo "Qt ${qt_version:-6} (Core, Gui, Widgets, platform/style/JPEG plugins): LGPL 3"
  echo "  licenses/Qt: LGPL-3, GPL-3, and the copyright notices of Debian's qt6-base"
  echo "  source: Debian 12 source package qt6-base ($(version_of libqt6core6))"
  echo "mdbtools 1.0.1, libmdb-3.dll: LGPL 2 or later (GNU Library General Public License)"
  echo "  licenses/libmdb: COPYING.LIB, and its complete source with the build files used"
  echo "  (source/): libmdb-3.dll can be replaced by a build of your own"
} >"$licenses/README.txt"
mkdir -p "$licenses/Qt" "$licenses/libmdb/source"
cp /usr/share/common-licenses/LGPL-3 "$licenses/Qt/LGPL-3.txt"
cp /usr/share/common-licenses/GPL-3 "$licenses/Qt/GPL-3.txt"
cp /usr/share/doc/libqt6core6/copyright "$licenses/Qt/copyright.txt"
tar xzf "$mdbtools_tarball" -O --wildcards '*/COPYING.LIB' >"$licenses/libmdb/COPYING.LIB.txt"
cp "$mdbtools_tarball" "$licenses/libmdb/source/"
cp "$repo"/windows/libmdb/* "$licenses/libmdb/source/"

iconv_in=()
for f in "$folder"/*.exe "$own"/*.dll; do
  has_symbol "$f" iconv_open && iconv_in+=("$(basename "$f")")
done
if ((${#iconv_in[@]})); then
  mkdir -p "$licenses/win-iconv"
  iconv_tarball=$(find "$(dirname "$mdbtools_tarball")" -maxdepth 1 -name 'win-iconv-*.tar.gz' | head -1)
  if [[ -n "$iconv_tarball" ]]; then
    tar xzf "$iconv_tarball" -O --wildcards '*/readme.txt' >"$licenses/win-iconv/readme.txt"
  else
    echo "win_iconv is placed in the public domain." >"$licenses/win-iconv/readme.txt"
  fi
  echo "win-iconv (static, in ${iconv_in[*]}): public domain" >>"$licenses/README.txt"
  echo "  licenses/win-iconv" >>"$licenses/README.txt"
fi
zlib_in=()
for f in "$folder"/*.exe "$folder"/*.dll; do
  has_symbol "$f" inflate && zlib_in+=("$(basename "$f")")
done
if ((${#zlib_in[@]})); then
  mkdir -p "$licenses/zlib"
  cp /usr/share/doc/zlib1g/copyright "$licenses/zlib/copyright.txt"
  echo "zlib 1.2.13 with its minizip (static, in ${zlib_in[*]}): zlib licence" >>"$licenses/README.txt"
  echo "  licenses/zlib; source: Debian 12 source package zlib" >>"$licenses/README.txt"
fi
mkdir -p "$licenses/MinGW-w64"
cp /usr/share/doc/gcc-mingw-w64-base/copyright "$licenses/MinGW-w64/gcc-runtime-copyright.txt"
cp /usr/share/doc/mingw-w64-common/copyright "$licenses/MinGW-w64/mingw-w64-copyright.txt"
{
  echo "GCC $(version_of gcc-mingw-w64-x86-64-posix-runtime) runtime (libstdc++-6.dll, libgcc_s_seh-1.dll):"
  echo "  GPL 3 with the GCC Runtime Library Exception; licenses/MinGW-w64"
  echo "mingw-w64 $(version_of mingw-w64-x86-64-dev) (libwinpthread-1.dll): MIT and ZPL 2.1;"
  echo "  licenses/MinGW-w64"
} >>"$licenses/README.txt"

find "$folder" \( -name '*.exe' -o -name '*.dll' \) -exec "$triplet-strip" --strip-unneeded {} +

# Texts for Windows: CR LF line ends; the Chinese README with a byte-order mark
# so that every Notepad shows it.
{ printf '\xef\xbb\xbf'; sed 's/$/\r/' "$repo/windows/README.txt"; } >"$own/README.txt"
find "$licenses" -name '*.txt' -exec sed -i 's/\r*$/\r/' {} +

# The package adds only names of its own to the folder it is copied into: lumacard-*
# files and the one runtime folder, which holds everything else.
for entry in "$folder"/* "$folder"/.[!.]*; do
  [[ -e "$entry" ]] || continue
  name="${entry##*/}"
  [[ "$name" == "$runtime_assembly" && -d "$entry" ]] && continue
  [[ "$name" == lumacard-* && -f "$entry" && "${name,,}" != *.dll ]] && continue
  echo "the package's top level holds $name, which is not a name of its own" >&2
  exit 1
done
# The assembly's manifest lists exactly the DLLs beside it.
listed=$(sed -n 's/.*<file name="\([^"]*\)".*/\1/p' "$own/$runtime_assembly.manifest" | sort)
present=$(find "$own" -maxdepth 1 -iname '*.dll' -printf '%f\n' | sort)
[[ "$listed" == "$present" ]] || {
  echo "$runtime_assembly.manifest lists: $listed; the folder holds: $present" >&2
  exit 1
}

mkdir -p "$repo/dist"
rm -f "$repo/dist/lumacard-settings-win64.zip"
(cd "$stage" && zip -qr -X "$repo/dist/lumacard-settings-win64.zip" lumacard-settings)
echo "dist/lumacard-settings-win64.zip: $(du -h "$repo/dist/lumacard-settings-win64.zip" | cut -f1)"
