#!/usr/bin/env bash
# The Windows package as a user gets it: the folder of dist/lumacard-settings-win64.zip
# is copied into a capture program's folder with a Chinese name under
# C:\Program Files (x86) of the Wine prefix, an Access database is put in a folder
# of it, the capture program's side (the Win32 profile API,
# build-win64/lumacard-capturereader.exe) writes lumacard.ini there naming that
# database relative to the folder, and the program starts under Wine on a
# virtual display from another working directory. A title is typed, the second
# page is opened (the probe beside the program reads the database's tables),
# OK is pressed, the check before saving says that the sizes pass their limits,
# a mark distance is negative and the table lacks the chosen fields, and is
# answered with "仍然保存", and the API must read back every key as it was
# written, with the typed title. Then the program runs as its own elevated
# writer (without elevation, which Wine lacks): it replaces lumacard.ini with a
# settings file it is given, and refuses a file that is none.
#   scripts/test-windows-package.sh [--screenshots]
# --screenshots also writes docs/windows-page1.png, docs/windows-page2.png and
# docs/windows-photo-name-check.png.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
build="$repo/build-win64"
zip="$repo/dist/lumacard-settings-win64.zip"
peer="$build/lumacard-capturereader.exe"
screenshots=false
[[ "${1:-}" == --screenshots ]] && screenshots=true
for f in "$zip" "$peer"; do
  [[ -f "$f" ]] || { echo "missing $f: run scripts/build-windows.sh" >&2; exit 1; }
done
"$repo/scripts/install-packages.sh" wine wine64 locales xvfb xauth xdotool imagemagick unzip x11-utils
if [[ -z "${DISPLAY:-}" ]]; then
  exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi

export WINEPREFIX="${WINEPREFIX:-$build/wineprefix}"
run() { "$repo/scripts/wine-run.sh" "$@"; }
wineserver -p </dev/null >/dev/null 2>&1 || true # (one may be running already)
trap 'wineserver -k 2>/dev/null || true' EXIT
run wineboot -i </dev/null >/dev/null 2>&1

# Wine has no 宋体, the form's face. In its place a Song face from Debian whose
# height is one em, as 宋体's is: WenQuanYi Zen Hei's Windows metrics make a
# 12-pixel caption 16 pixels high, too high for the notices' fixed boxes.
fonts="$WINEPREFIX/drive_c/windows/Fonts"
if [[ ! -f "$fonts/uming.ttc" ]]; then
  debs="$build/debs"
  mkdir -p "$debs"
  sudo=""
  [[ $(id -u) -ne 0 ]] && sudo="sudo"
  (cd "$debs" && { apt-get download fonts-arphic-uming || { $sudo apt-get update &&
    apt-get download fonts-arphic-uming; }; } >/dev/null 2>&1) ||
    { echo "cannot fetch the Debian package fonts-arphic-uming" >&2; exit 1; }
  dpkg-deb --fsys-tarfile "$debs"/fonts-arphic-uming_*.deb |
    tar xO ./usr/share/fonts/truetype/arphic/uming.ttc >"$fonts/uming.ttc"
  for face in 宋体 SimSun NSimSun; do
    run reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$face" /t REG_SZ \
      /d "AR PL UMing CN" /f >/dev/null
  done
fi

work="$build/package-test"
rm -rf "$work"
mkdir -p "$work/elsewhere"
unzip -q "$zip" -d "$work"
capture_folder='Program Files (x86)\证照拍摄'
folder="$WINEPREFIX/drive_c/${capture_folder//\\//}"
rm -rf "$folder"
mkdir -p "$folder"
cp -r "$work/lumacard-settings/." "$folder/"
ini="$folder/lumacard.ini"
program="C:\\$capture_folder\\lumacard-settings.exe"
mkdir -p "$folder/数据"
cp "$repo/tests/data/mdb/V2003_no-password.mdb" "$folder/数据/学生名单.mdb"

hex() { [[ -z "$1" ]] && { echo -; return; }; printf '%s' "$1" | od -An -v -tx1 | tr -d ' \n'; }
unhex() { [[ "$1" == - ]] || printf "$(sed 's/../\\x&/g' <<<"$1")"; }
# Runs the API peer on commands (lines) for lumacard.ini of the package.
peer() { { echo "file $(hex "C:\\$capture_folder\\lumacard.ini")"; cat; } | run "$peer" | tr -d '\r'; }

keys=(reg/logo database/dbname photo/photo_width photo/photo_height photo/video_width
  photo/video_height search/searchname1 search/searchname2 search/searchname3
  display/display1 display/display2 display/display3 display/display4 display/display5
  display/display6 display/display7 display/display8 display/display9 display/display10
  photo/标记字段 photo/照片标记距底端距离 photo/照片标记距左边距离 photo/照片字体大小
  photo/照片字体颜色 photo/照片字体名称 photo/照片文本背景颜色 photo/插值算法)
values=("阳光照相馆" "数据\\学生名单.mdb" 358 441 640 480 姓名 学号 身份证号 学号 姓名 班级 姓名
  性别 "出生 日期" 民族 籍贯 专业 备注 学号 15 -3 24 255 微软雅黑 -16777216 6)
typed="Studio 7"

{
  echo "write $(hex 其他程序) $(hex 名称) $(hex 保留)"
  for i in "${!keys[@]}"; do
    echo "write $(hex "${keys[i]%%/*}") $(hex "${keys[i]#*/}") $(hex "${values[i]}")"
  done
} | peer | grep -vx ok | grep -v '^acp ' && { echo "the API could not write $ini" >&2; exit 1; }

cd "$work/elsewhere"
run "$program" </dev/null >"$work/program.log" 2>&1 &
running=$!
caption='lumacard.ini设置程序'
for ((i = 0; i < 300; ++i)); do
  window=$(xdotool search --onlyvisible --name "$caption" 2>/dev/null | head -n 1) && [[ -n "$window" ]] && break
  sleep 0.1
done
[[ -n "${window:-}" ]] || { echo "the window did not appear" >&2; exit 1; }
sleep 2 # let it paint

# The window's icon, as Wine hands it to X, is the program file's: the 32-pixel picture of
# resources/lumacard-settings.ico (both drawn on white to compare).
xprop -id "$window" -notype -f _NET_WM_ICON 32c '=$0+\n' _NET_WM_ICON | tr ',=' '\n\n' |
  awk 'NR == 2 {w = $1} NR == 3 {h = $1} NR > 3 && NR <= 3 + w * h && w == 32 && h == 32 {
    if (NR == 4) print "P3 32 32 255"
    a = int($1 / 16777216) % 256
    printf "%d %d %d\n", (int($1 / 65536) % 256 * a + 255 * (255 - a)) / 255,
      (int($1 / 256) % 256 * a + 255 * (255 - a)) / 255, ($1 % 256 * a + 255 * (255 - a)) / 255
  }' >"$work/window-icon.ppm"
convert "$repo/resources/lumacard-settings.ico[3]" -background white -flatten "$work/icon.ppm"
# (compare's exit status tells only that the two differ at all.)
difference=$({ compare -metric RMSE "$work/window-icon.ppm" "$work/icon.ppm" null: 2>&1 || true; } |
  sed -n 's/.*(\(.*\))/\1/p')
awk -v d="${difference:-1}" 'BEGIN {exit !(d < 0.02)}' ||
  { echo "the window's icon is not the program's (difference ${difference:-unknown})" >&2; exit 1; }

shoot() {
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$window")"
  import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$1"
  echo "$1"
}
click() { xdotool mousemove --window "$window" "$1" "$2" click 1; sleep 0.5; }

$screenshots && shoot "$repo/docs/windows-page1.png"
click 487 100 # the title box
xdotool key ctrl+a type "$typed"
click 130 10 # the second tab; the password prompt of the Access database comes first
for ((i = 0; i < 50; ++i)); do
  prompt=$(xdotool search --onlyvisible --name . 2>/dev/null | grep -vx "$window" | head -n 1) &&
    [[ -n "$prompt" ]] && break
  sleep 0.1
done
[[ -n "${prompt:-}" ]] || { import -window root "$work/failure.png"; echo "no password prompt" >&2; exit 1; }
xdotool key --window "$prompt" Return 2>/dev/null
for ((i = 0; i < 100; ++i)); do
  xdotool search --onlyvisible --name . 2>/dev/null | grep -qx "$prompt" || break
  sleep 0.1
done
sleep 2 # the probe reads the tables and the fields
$screenshots && { sleep 4; shoot "$repo/docs/windows-page2.png"; }
# OK. The check before saving finds the video size past 560 x 420, the negative mark
# distance and the chosen fields that Table1 lacks; its "仍然保存(&S)" saves all the same.
# The dialog is found by its title, since a progress dialog may show first while the rows
# are read. A click that comes while the
# window still holds input back (a slow machine still reading the fields) is dropped, so
# OK is clicked again while no check dialog shows; once it shows, it is modal.
for ((try = 0; try < 4; ++try)); do
  click 354 500
  for ((i = 0; i < 80; ++i)); do
    check=$(xdotool search --onlyvisible --name '^拍照前检查$' 2>/dev/null | head -n 1) &&
      [[ -n "$check" ]] && break 2
    sleep 0.1
  done
done
[[ -n "${check:-}" ]] || { import -window root "$work/failure.png"; echo "no check dialog" >&2; exit 1; }
$screenshots && { sleep 1; shoot "$repo/docs/windows-photo-name-check.png"; }
# A key sent while the dialog is still being mapped can be lost: press again until it ends.
for ((try = 0; try < 5; ++try)); do
  sleep 0.5
  xdotool key --window "$check" alt+s 2>/dev/null || true
  for ((i = 0; i < 20; ++i)); do
    kill -0 "$running" 2>/dev/null || break 2
    sleep 0.1
  done
done
for ((i = 0; i < 50; ++i)); do
  kill -0 "$running" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$running" 2>/dev/null; then
  import -window root "$work/failure.png"
  kill "$running"
  echo "the program did not end on OK (screen: $work/failure.png)" >&2
  exit 1
fi

failed=0
mapfile -t read < <(for k in "${keys[@]}"; do echo "read $(hex "${k%%/*}") $(hex "${k#*/}")"; done |
  peer | grep -v '^acp ')
expected=("$typed" "${values[@]:1}")
for i in "${!keys[@]}"; do
  got="$(unhex "${read[i]:-missing}")"
  if [[ "${read[i]:-missing}" == missing || "$got" != "${expected[i]}" ]]; then
    echo "${keys[i]}: the API reads '${got}', expected '${expected[i]}'" >&2
    failed=1
  fi
done
other="$(echo "read $(hex 其他程序) $(hex 名称)" | peer | grep -v '^acp ')"
[[ "$(unhex "$other")" == 保留 ]] || { echo "another program's key was lost" >&2; failed=1; }
((failed == 0)) || exit 1
echo "The unpacked package saved lumacard.ini; the Win32 API reads back every key as set."

# The writer: a settings file replaces lumacard.ini whole; anything else leaves it alone.
windows_path() { echo "Z:${1//\//\\}"; }
content="$work/新的设置.ini"
sed "s/^logo=$typed\r\$/logo=Studio 8\r/" "$ini" >"$content"
cmp -s "$content" "$ini" && { echo "no logo line in $ini" >&2; exit 1; }
status=0
run "$program" --write-settings "$(windows_path "$content")" </dev/null || status=$?
((status == 0)) || { echo "the writer ended with $status" >&2; exit 1; }
cmp -s "$content" "$ini" || { echo "the writer did not put the settings file in place" >&2; exit 1; }
[[ "$(unhex "$(echo "read $(hex reg) $(hex logo)" | peer | grep -v '^acp ')")" == "Studio 8" ]] ||
  { echo "the API does not read the writer's title" >&2; exit 1; }
status=0
run "$program" --write-settings "$(windows_path "$folder/lumacard-probe.exe")" </dev/null || status=$?
((status != 0)) || { echo "the writer took a program file as settings" >&2; exit 1; }
cmp -s "$content" "$ini" || { echo "the writer changed lumacard.ini on refusing" >&2; exit 1; }
echo "The package's writer replaced lumacard.ini with a settings file and refused a program file."
