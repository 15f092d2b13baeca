#!/usr/bin/env bash
# Takes the pictures of the check on OK from the running program on a virtual X display, with
# the roster of tests/data/text in a program folder of its own and settings that the capture
# program would stumble on:
#   docs/field-samples.png   the list of 组合框4 with the sample values of each field
#   docs/missing-field.png   the search page with the mark of a box whose field the table lacks
#   docs/photo-day-check.png the dialog of the check on OK, with several kinds of findings
#   docs/csv-offer.png       Next with an .xlsx workbook: the offer to save its table as .csv
#                            (with the LibreOffice workbook of tests/data/xlsx in another
#                            program folder, where the table is then saved)
#   docs/encoding-question.png  Next with a UTF-8 .csv (Excel's "CSV UTF-8"): the question
#                            whether to convert it to GBK (in a third program folder, where
#                            Enter then converts it)
# Needs Xvfb, xdotool and ImageMagick's import: scripts/setup.sh --with-screenshot-tools
# Usage: scripts/check-screenshots.sh [build folder]        (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
# Inside the window: the second tab, the arrow of 组合框4, its third item, 组合框8 (显示项 2),
# the OK button.
second_tab=(130 10)
box_arrow=(370 277)
third_item=(320 318)
display_box=(400 376)
ok_button=(353 495)
next_button=(334 487)

for tool in Xvfb xdotool import iconv; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/setup.sh --with-screenshot-tools)" >&2; exit 1; }
done
for program in lumacard-settings lumacard-probe; do
  [[ -x $build/$program ]] || { echo "no $build/$program; build it first" >&2; exit 1; }
done
mkdir -p docs

source scripts/screenshot-lib.sh
folder=$(mktemp -d)
workbook_folder=$(mktemp -d)
text_folder=$(mktemp -d)
trap 'stop_all; rm -rf "$folder" "$workbook_folder" "$text_folder"' EXIT

cp "$build/lumacard-settings" "$build/lumacard-probe" "$folder/"
cp tests/data/text/gen_roster_gbk.csv "$folder/roster.csv"
# A video wider than the capture program shows, a photo height that is no whole number, a
# display field the roster lacks; the roster's own rows bring the rest.
printf '%s\r\n' '[database]' 'dbname=roster.csv' '[photo]' 'video_width=800' 'photo_height=41.5' \
  '[display]' 'display3=班级' 'display5=电话' '[search]' 'searchname1=学号' |
  iconv -f UTF-8 -t GBK >"$folder/lumacard.ini"

start_display
start_program "$folder/lumacard-settings"

click() {
  xdotool mousemove --window "$window" "$1" "$2" click 1
}

click "${second_tab[@]}"
sleep 1
xdotool mousemove --window "$window" "${display_box[@]}"
sleep 1.5 # the tooltip
shoot docs/missing-field.png
click "${box_arrow[@]}"
shoot docs/field-samples.png
click "${third_item[@]}"
sleep 0.3
click "${ok_button[@]}"
shoot docs/photo-day-check.png
xdotool key Escape

# In a program folder of its own with the database FIXTURE as NAME: Next, and the dialog that
# brings up shot into PICTURE, then answered with Enter.
#   next_in FOLDER FIXTURE NAME PICTURE
next_in() {
  kill "$app_pid" 2>/dev/null; wait "$app_pid" 2>/dev/null || true
  cp "$build/lumacard-settings" "$build/lumacard-probe" "$1/"
  cp "$2" "$1/$3"
  printf '[database]\r\ndbname=%s\r\n' "$3" | iconv -f UTF-8 -t GBK >"$1/lumacard.ini"
  start_program "$1/lumacard-settings"
  click "${next_button[@]}"
  sleep 1
  shoot "$4"
  xdotool key Return
}

# The workbook: the offer; Enter saves the table beside it.
next_in "$workbook_folder" tests/data/xlsx/lo_roster.xlsx 名单.xlsx docs/csv-offer.png
wait_for 50 test -s "$workbook_folder/名单.csv" || { echo "the table was not saved as .csv" >&2; exit 1; }
cmp -s tests/data/xlsx/lo_roster.xlsx "$workbook_folder/名单.xlsx" || { echo "the workbook changed" >&2; exit 1; }

# The UTF-8 list: the question; Enter converts it to the GBK form of the same list.
next_in "$text_folder" tests/data/text/gen_class_utf8bom.csv 名单.csv docs/encoding-question.png
wait_for 50 cmp -s tests/data/text/gen_class_gbk.csv "$text_folder/名单.csv" ||
  { echo "the list was not converted to GBK" >&2; exit 1; }
