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
# Then the capture program's VirtualStore copy of lumacard.ini is made, newer and
# with other settings: the program loads it and says so in the line on the first
# page, and after OK both files hold the same settings as the API reads them, each
# with its other program's key. Last, the package is run by user nobody from a copy
# under Program Files (x86) of that user's own Wine prefix that root owns, as a user
# who is no administrator meets it: the line on the first page differs again, OK
# asks whether to save as administrator, the real elevated run (which Wine starts
# without elevation, as the same user) cannot write either and says so, and the
# window stays until Cancel, lumacard.ini as it was.
#   scripts/test-windows-package.sh [--screenshots]
# --screenshots also writes docs/windows-page1.png, docs/windows-page2.png,
# docs/windows-photo-name-check.png, docs/windows-page1-virtualstore.png,
# docs/windows-page1-protected.png and docs/windows-save-as-administrator.png.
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
#   use_song_face PREFIX COMMAND...   (COMMAND runs a Windows program in PREFIX)
use_song_face() {
  local fonts="$1/drive_c/windows/Fonts"
  shift
  [[ -f "$fonts/uming.ttc" ]] && return
  local debs="$build/debs" sudo=""
  mkdir -p "$debs"
  [[ $(id -u) -ne 0 ]] && sudo="sudo"
  ls "$debs"/fonts-arphic-uming_*.deb >/dev/null 2>&1 ||
    (cd "$debs" && { apt-get download fonts-arphic-uming || { $sudo apt-get update &&
      apt-get download fonts-arphic-uming; }; } >/dev/null 2>&1) ||
    { echo "cannot fetch the Debian package fonts-arphic-uming" >&2; exit 1; }
  dpkg-deb --fsys-tarfile "$debs"/fonts-arphic-uming_*.deb |
    tar xO ./usr/share/fonts/truetype/arphic/uming.ttc >"$fonts/uming.ttc"
  for face in 宋体 SimSun NSimSun; do
    "$@" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$face" /t REG_SZ \
      /d "AR PL UMing CN" /f >/dev/null
  done
}
use_song_face "$WINEPREFIX" run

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

# The prefix user's VirtualStore folder of the package's folder; none before the copy is made.
local_app_data="$(run cmd /c 'echo %LOCALAPPDATA%' | tr -d '\r')"
[[ "$local_app_data" == C:\\* ]] || { echo "no LOCALAPPDATA in the prefix: $local_app_data" >&2; exit 1; }
store="$WINEPREFIX/drive_c/$(tr '\\' / <<<"${local_app_data:3}")/VirtualStore/${capture_folder//\\//}"
copy="$local_app_data\\VirtualStore\\$capture_folder\\lumacard.ini"
rm -rf "$store"

hex() { [[ -z "$1" ]] && { echo -; return; }; printf '%s' "$1" | od -An -v -tx1 | tr -d ' \n'; }
unhex() { [[ "$1" == - ]] || printf "$(sed 's/../\\x&/g' <<<"$1")"; }
# Runs the API peer on commands (lines) for the file (a Windows path; lumacard.ini of the
# package unless told).
peer() {
  { echo "file $(hex "${1:-C:\\$capture_folder\\lumacard.ini}")"; cat; } | run "$peer" | tr -d '\r'
}

keys=(reg/logo database/dbname photo/photo_width photo/photo_height photo/video_width
  photo/video_height search/searchname1 search/searchname2 search/searchname3
  display/display1 display/display2 display/display3 display/display4 display/display5
  display/display6 display/display7 display/display8 display/display9 display/display10
  photo/标记字段 photo/照片标记距底端距离 photo/照片标记距左边距离 photo/照片字体大小
  photo/照片字体颜色 photo/照片字体名称 photo/照片文本背景颜色 photo/插值算法)
values=("阳光照相馆" "数据\\学生名单.mdb" 358 441 640 480 姓名 学号 身份证号 学号 姓名 班级 姓名
  性别 "出生 日期" 民族 籍贯 专业 备注 学号 15 -3 24 255 微软雅黑 -16777216 6)
typed="Studio 7"

# Writes the keys with values (and the other program's key with its value) through the API.
#   write_keys FILE OTHER VALUE...
write_keys() {
  local file=$1 other=$2
  shift 2
  local given=("$@")
  {
    echo "write $(hex 其他程序) $(hex 名称) $(hex "$other")"
    for i in "${!keys[@]}"; do
      echo "write $(hex "${keys[i]%%/*}") $(hex "${keys[i]#*/}") $(hex "${given[i]}")"
    done
  } | peer "$file" | grep -vx ok | grep -v '^acp ' && { echo "the API could not write $file" >&2; exit 1; }
  return 0
}
# Whether the API reads every key of the file as expected, and the other program's key.
#   read_keys FILE OTHER VALUE...
read_keys() {
  local file=$1 other=$2 failed=0 got
  shift 2
  local expected=("$@") read
  mapfile -t read < <(for k in "${keys[@]}"; do echo "read $(hex "${k%%/*}") $(hex "${k#*/}")"; done |
    peer "$file" | grep -v '^acp ')
  for i in "${!keys[@]}"; do
    got="$(unhex "${read[i]:-missing}")"
    if [[ "${read[i]:-missing}" == missing || "$got" != "${expected[i]}" ]]; then
      echo "$file: ${keys[i]}: the API reads '${got}', expected '${expected[i]}'" >&2
      failed=1
    fi
  done
  got="$(unhex "$(echo "read $(hex 其他程序) $(hex 名称)" | peer "$file" | grep -v '^acp ')")"
  [[ "$got" == "$other" ]] || { echo "$file: another program's key reads '$got'" >&2; failed=1; }
  return "$failed"
}
write_keys "C:\\$capture_folder\\lumacard.ini" 保留 "${values[@]}"

caption='lumacard.ini设置程序'
fail() {
  import -window root "$work/failure.png" 2>/dev/null || true
  echo "$1 (screen: $work/failure.png)" >&2
  exit 1
}
# Starts the program through COMMAND... (a way to run a Windows program) from another
# working directory, and waits for its window ($window; the run is $running).
start_window() {
  (cd "$work/elsewhere" && "$@" "$program" </dev/null >"$work/program.log" 2>&1) &
  running=$!
  window=""
  for ((i = 0; i < 300; ++i)); do
    window=$(xdotool search --onlyvisible --name "$caption" 2>/dev/null | head -n 1) && [[ -n "$window" ]] && break
    sleep 0.1
  done
  [[ -n "$window" ]] || fail "the window did not appear"
  sleep 2 # let it paint
}
# The first visible window named by the pattern, waited for up to 8 s ("" when none).
dialog_named() {
  local found=""
  for ((i = 0; i < 80; ++i)); do
    found=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1) && [[ -n "$found" ]] && break
    sleep 0.1
  done
  echo "$found"
}
# Sends the key to the dialog until it is gone (a key sent while it is still being mapped
# can be lost).
press_until_gone() {
  for ((try = 0; try < 5; ++try)); do
    sleep 0.5
    xdotool key --window "$1" "$2" 2>/dev/null || true
    for ((i = 0; i < 20; ++i)); do
      xdotool search --onlyvisible --name . 2>/dev/null | grep -qx "$1" || return 0
      sleep 0.1
    done
  done
  fail "the dialog did not take $2"
}
wait_for_end() {
  for ((i = 0; i < 100; ++i)); do
    kill -0 "$running" 2>/dev/null || return 0
    sleep 0.1
  done
  kill "$running"
  fail "the program did not end on $1"
}

shoot() {
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$window")"
  import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$1"
  echo "$1"
}
click() { xdotool mousemove --window "$window" "$1" "$2" click 1; sleep 0.5; }
# The line at the top of the first page (标签_设置文件), as drawn.
shoot_line() {
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$window")"
  import -window root -crop "640x20+$((X + 18))+$((Y + 28))" +repage "$1"
}
# The line is drawn (in red as a warning, else in the page's dark text), whole (a line that
# does not fit ends with "…" at the edge), and not as in the other files.
check_line() {
  local file=$1 drawn
  shift
  drawn=($(convert "$file" -depth 8 txt:- | awk -F'[(),]' '
    NR > 1 && (($3 > 160 && $4 < 90 && $5 < 90) || $3 + $4 + $5 < 240) {
      n++; if ($1 > right) right = $1
    }
    END {print n + 0, right + 0}'))
  ((drawn[0] > 100)) || fail "no line on the first page ($file)"
  ((drawn[1] < 620)) || fail "the line on the first page reaches its end ($file)"
  for other in "$@"; do
    cmp -s <(convert "$file" rgb:-) <(convert "$other" rgb:-) &&
      fail "the first page says the same in $file as in $other"
  done
  return 0
}
# Types the title, opens the second page (the password prompt of the Access database comes
# first) and presses OK.
type_title_and_press_ok() {
  click 487 100 # the title box
  xdotool key ctrl+a type "$1"
  click 130 10 # the second tab
  for ((i = 0; i < 50; ++i)); do
    prompt=$(xdotool search --onlyvisible --name . 2>/dev/null | grep -vx "$window" | head -n 1) &&
      [[ -n "$prompt" ]] && break
    sleep 0.1
  done
  [[ -n "${prompt:-}" ]] || fail "no password prompt"
  xdotool key --window "$prompt" Return 2>/dev/null
  for ((i = 0; i < 100; ++i)); do
    xdotool search --onlyvisible --name . 2>/dev/null | grep -qx "$prompt" || break
    sleep 0.1
  done
  sleep 2 # the probe reads the tables and the fields
  $screenshots && [[ -n "${2:-}" ]] && { sleep 4; shoot "$2"; }
  # OK. The check before saving finds the video size past 560 x 420, the negative mark
  # distance and the chosen fields that Table1 lacks. The dialog is found by its title, since a progress dialog may show first while
  # the rows are read. A click that comes while the window still holds input back (a slow
  # machine still reading the fields) is dropped, so OK is clicked again while no check
  # dialog shows; once it shows, it is modal.
  check=""
  for ((try = 0; try < 4; ++try)); do
    click 354 500
    check=$(dialog_named '^拍照前检查$')
    [[ -n "$check" ]] && break
  done
  [[ -n "$check" ]] || fail "no check dialog"
  $screenshots && [[ -n "${3:-}" ]] && { sleep 1; shoot "$3"; }
  # Its "仍然保存(&S)" saves all the same.
  press_until_gone "$check" alt+s
}

start_window run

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

$screenshots && shoot "$repo/docs/windows-page1.png"
shoot_line "$work/line-writable.png"
check_line "$work/line-writable.png"
type_title_and_press_ok "$typed" "$repo/docs/windows-page2.png" "$repo/docs/windows-photo-name-check.png"
wait_for_end OK
read_keys "C:\\$capture_folder\\lumacard.ini" 保留 "$typed" "${values[@]:1}" || exit 1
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

# The VirtualStore copy, where Windows keeps what a virtualized capture program writes,
# written after the program folder's file, with other settings.
mkdir -p "$store"
touch -d '-10 minutes' "$ini"
copy_values=("副本里的标题" "${values[@]:1:1}" 500 600 "${values[@]:4:18}" 30 255 宋体 -16777216 3)
write_keys "$copy" 副本保留 "${copy_values[@]}"
start_window run
$screenshots && shoot "$repo/docs/windows-page1-virtualstore.png"
shoot_line "$work/line-virtualstore.png"
check_line "$work/line-virtualstore.png" "$work/line-writable.png"
typed="Studio 9"
type_title_and_press_ok "$typed"
wait_for_end OK
# Both files hold the copy's settings, as loaded, with the typed title; each keeps its own
# other program's key.
read_keys "$copy" 副本保留 "$typed" "${copy_values[@]:1}" || exit 1
read_keys "C:\\$capture_folder\\lumacard.ini" 保留 "$typed" "${copy_values[@]:1}" || exit 1
echo "The package loaded the VirtualStore copy written last; OK saved both with the same settings."

# A folder that the user may not write: the package in root's folder under Program Files
# (x86) of the Wine prefix of user nobody (Wine leaves access to the Unix permissions).
nobody_prefix="$build/wineprefix-nobody"
mkdir -p "$nobody_prefix"
chown nobody:nogroup "$nobody_prefix"
x_authority=()
if [[ -n "${XAUTHORITY:-}" ]]; then
  install -m 644 "$XAUTHORITY" "$work/xauthority"
  x_authority=(XAUTHORITY="$work/xauthority")
fi
nobody=(runuser -u nobody -- env HOME="$nobody_prefix" WINEPREFIX="$nobody_prefix" "${x_authority[@]}")
as_nobody=("${nobody[@]}" "$repo/scripts/wine-run.sh")
trap 'wineserver -k 2>/dev/null || true; "${nobody[@]}" wineserver -k 2>/dev/null || true' EXIT
# The locale that wine-run.sh makes when the system lacks one, made by root.
run --version >/dev/null
"${as_nobody[@]}" wineboot -i </dev/null >/dev/null 2>&1
use_song_face "$nobody_prefix" "${as_nobody[@]}"
protected="$nobody_prefix/drive_c/${capture_folder//\\//}"
rm -rf "$protected"
mkdir -p "$protected"
cp -r "$work/lumacard-settings/." "$folder/数据" "$ini" "$protected/"
chown -R root:root "$protected"
chmod -R go-w "$protected"
before="$(ls -A "$protected")"
start_window "${as_nobody[@]}"
$screenshots && shoot "$repo/docs/windows-page1-protected.png"
shoot_line "$work/line-protected.png"
check_line "$work/line-protected.png" "$work/line-writable.png" "$work/line-virtualstore.png"
type_title_and_press_ok "Studio 10"
asked=$(dialog_named '^需要管理员权限$')
[[ -n "$asked" ]] || fail "OK did not offer to save as administrator"
$screenshots && { sleep 1; window=$asked shoot "$repo/docs/windows-save-as-administrator.png"; }
# The elevated run is this user's under Wine, and may not write the folder either.
press_until_gone "$asked" alt+a
failed=$(dialog_named '^保存失败$')
[[ -n "$failed" ]] || fail "no message after saving as administrator"
sleep 1
window=$failed shoot "$work/save-as-administrator-failed.png" >/dev/null
press_until_gone "$failed" Return
kill -0 "$running" 2>/dev/null || fail "the window closed although nothing was saved"
click 455 499 # Cancel
wait_for_end Cancel
cmp -s "$ini" "$protected/lumacard.ini" || { echo "lumacard.ini changed in $protected" >&2; exit 1; }
[[ "$(ls -A "$protected")" == "$before" ]] || { echo "files were left in $protected" >&2; exit 1; }
echo "An unwritable program folder is said on page 1; OK offers to save as administrator."
