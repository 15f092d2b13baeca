# What the scripts that show the window share; sourced by scripts/screenshots.sh,
# scripts/check-screenshots.sh and scripts/bench.
# start_display [SCREEN]: a virtual display of our own, on whatever number is free
# (SCREEN as Xvfb takes it, default 1024x768x24);
# start_program PROGRAM: runs it there and waits for its window (in $window);
# shoot FILE: the part of the screen that the window covers. Everything started
# ends with the script.

caption='lumacard.ini设置程序' # the window's title
xvfb_pid=""
app_pid=""
display_file=$(mktemp)

# A killed process's status would end the script under set -e before the rest is cleaned up.
stop_all() {
  if [[ -n $app_pid ]]; then kill "$app_pid" 2>/dev/null; wait "$app_pid" 2>/dev/null || true; fi
  if [[ -n $xvfb_pid ]]; then kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null || true; fi
  rm -f "$display_file"
}
trap stop_all EXIT

# Waits up to $1 tenths of a second for the command after it to succeed.
wait_for() {
  local tries=$1; shift
  for ((i = 0; i < tries; ++i)); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}

start_display() {
  Xvfb -displayfd 3 -screen 0 "${1:-1024x768x24}" -nolisten tcp 3>"$display_file" 2>/dev/null &
  xvfb_pid=$!
  wait_for 100 test -s "$display_file" || { echo "Xvfb did not start" >&2; exit 1; }
  export DISPLAY=":$(head -n 1 "$display_file")"
}

start_program() {
  QT_QPA_PLATFORM=xcb "$1" >/dev/null 2>&1 &
  app_pid=$!
  wait_for 150 xdotool search --onlyvisible --name "$caption" ||
    { echo "the window did not appear" >&2; exit 1; }
  window=$(xdotool search --onlyvisible --name "$caption" | head -n 1)
}

shoot() {
  local x y width height
  eval "$(xdotool getwindowgeometry --shell "$window")"
  x=$X y=$Y width=$WIDTH height=$HEIGHT
  sleep 0.7 # let it paint
  import -window root -crop "${width}x${height}+${x}+${y}" +repage "$1"
  echo "$1"
}
