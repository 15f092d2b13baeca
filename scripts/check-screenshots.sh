#!/usr/bin/env bash
# Takes docs/field-samples.png (the list of 组合框4 with the sample values of each field)
# and docs/photo-name-check.png (the dialog of the check on OK) of the running program on a
# virtual X display, with the roster of tests/data/text in a program folder of its own.
# Needs Xvfb, xdotool and ImageMagick's import: scripts/setup.sh --with-screenshot-tools
# Usage: scripts/check-screenshots.sh [build folder]        (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
caption='lumacard.ini设置程序'
# Inside the window: the second tab, the arrow of 组合框4, its third item, the OK button.
second_tab=(130 10)
box_arrow=(370 277)
third_item=(320 318)
ok_button=(353 495)

for tool in Xvfb xdotool import iconv; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/setup.sh --with-screenshot-tools)" >&2; exit 1; }
done
for program in lumacard-settings lumacard-probe; do
  [[ -x $build/$program ]] || { echo "no $build/$program; build it first" >&2; exit 1; }
done
mkdir -p docs

folder=$(mktemp -d)
display_file=$(mktemp)
xvfb_pid=""
app_pid=""
# A killed process's status would end the script under set -e before the rest is cleaned up.
cleanup() {
  if [[ -n $app_pid ]]; then kill "$app_pid" 2>/dev/null; wait "$app_pid" 2>/dev/null || true; fi
  if [[ -n $xvfb_pid ]]; then kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$folder" "$display_file"
}
trap cleanup EXIT

cp "$build/lumacard-settings" "$build/lumacard-probe" "$folder/"
cp tests/data/text/gen_roster_gbk.csv "$folder/roster.csv"
printf '[database]\r\ndbname=roster.csv\r\n[display]\r\ndisplay3=班级\r\n[search]\r\nsearchname1=学号\r\n' |
  iconv -f UTF-8 -t GBK >"$folder/lumacard.ini"

# Waits up to $1 tenths of a second for the command after it to succeed.
wait_for() {
  local tries=$1; shift
  for ((i = 0; i < tries; ++i)); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}

# A display of our own, whatever number is free.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$display_file" 2>/dev/null &
xvfb_pid=$!
wait_for 100 test -s "$display_file" || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n 1 "$display_file")"

QT_QPA_PLATFORM=xcb "$folder/lumacard-settings" >/dev/null 2>&1 &
app_pid=$!
wait_for 150 xdotool search --onlyvisible --name "$caption" || { echo "the window did not appear" >&2; exit 1; }
window=$(xdotool search --onlyvisible --name "$caption" | head -n 1)

# Takes the part of the screen that the window covers.
shoot() {
  local x y width height
  eval "$(xdotool getwindowgeometry --shell "$window")"
  x=$X y=$Y width=$WIDTH height=$HEIGHT
  sleep 0.7 # let it paint
  import -window root -crop "${width}x${height}+${x}+${y}" +repage "$1"
  echo "$1"
}

click() {
  xdotool mousemove --window "$window" "$1" "$2" click 1
}

click "${second_tab[@]}"
sleep 1
click "${box_arrow[@]}"
shoot docs/field-samples.png
click "${third_item[@]}"
sleep 0.3
click "${ok_button[@]}"
shoot docs/photo-name-check.png
xdotool key Escape
