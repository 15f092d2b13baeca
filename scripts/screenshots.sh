#!/usr/bin/env bash
# Takes docs/page1.png (basic settings page) and docs/page2.png (search and display page)
# of the running program on a virtual X display.
# Needs Xvfb, xdotool and ImageMagick's import: scripts/setup.sh --with-screenshot-tools
# Usage: scripts/screenshots.sh [program]        (default: build/lumacard-settings)
set -euo pipefail
cd "$(dirname "$0")/.."

program=${1:-build/lumacard-settings}
display=:99
caption='lumacard.ini设置程序'
# Inside the window: a point on the second tab ("搜索与显示设置").
second_tab_x=130
second_tab_y=10

for tool in Xvfb xdotool import; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/setup.sh --with-screenshot-tools)" >&2; exit 1; }
done
[[ -x $program ]] || { echo "no program at $program; build it first" >&2; exit 1; }
mkdir -p docs

xvfb_pid=""
app_pid=""
# A killed process's status would end the script under set -e before Xvfb is ended.
cleanup() {
  if [[ -n $app_pid ]]; then kill "$app_pid" 2>/dev/null; wait "$app_pid" 2>/dev/null || true; fi
  if [[ -n $xvfb_pid ]]; then kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null || true; fi
}
trap cleanup EXIT

# Waits up to $1 tenths of a second for the command after it to succeed.
wait_for() {
  local tries=$1; shift
  for ((i = 0; i < tries; ++i)); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}

Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp -ac >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY=$display
wait_for 100 xdotool getdisplaygeometry || { echo "Xvfb did not start" >&2; exit 1; }

QT_QPA_PLATFORM=xcb "$program" >/dev/null 2>&1 &
app_pid=$!
wait_for 150 xdotool search --onlyvisible --name "$caption" || { echo "the window did not appear" >&2; exit 1; }
window=$(xdotool search --onlyvisible --name "$caption" | head -n 1)

# Takes the part of the screen that the window covers.
shoot() {
  local x y width height
  eval "$(xdotool getwindowgeometry --shell "$window")"
  x=$X y=$Y width=$WIDTH height=$HEIGHT
  sleep 0.5 # let it paint
  import -window root -crop "${width}x${height}+${x}+${y}" +repage "$1"
  echo "$1"
}

shoot docs/page1.png
xdotool mousemove --window "$window" "$second_tab_x" "$second_tab_y" click 1
shoot docs/page2.png
