#!/usr/bin/env bash
# Takes docs/page1.png (basic settings page) and docs/page2.png (search and display page)
# of the running program on a virtual X display.
# Needs Xvfb, xdotool and ImageMagick's import: scripts/setup.sh --with-screenshot-tools
# Usage: scripts/screenshots.sh [program]        (default: build/lumacard-settings)
set -euo pipefail
cd "$(dirname "$0")/.."

program=${1:-build/lumacard-settings}
# Inside the window: a point on the second tab ("搜索与显示设置").
second_tab_x=130
second_tab_y=10

for tool in Xvfb xdotool import; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/setup.sh --with-screenshot-tools)" >&2; exit 1; }
done
[[ -x $program ]] || { echo "no program at $program; build it first" >&2; exit 1; }
mkdir -p docs

source scripts/screenshot-lib.sh
start_display
start_program "$program"

shoot docs/page1.png
xdotool mousemove --window "$window" "$second_tab_x" "$second_tab_y" click 1
shoot docs/page2.png
