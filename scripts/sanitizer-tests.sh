#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer into build-asan/
# and runs every test there. Fails on a failing test and on any sanitizer report, also one
# from a child process whose error output nobody reads (lumacard-probe, test helpers):
# each process writes its reports to build-asan/sanitizer-reports/, printed at the end.
# Needs what scripts/setup.sh installs.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build-asan
reports=$PWD/$build/sanitizer-reports

cmake -S . -B "$build" -DSANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --parallel "$(nproc)"

# intercept_tls_get_addr=0: LeakSanitizer's record of the dynamic TLS of libraries that
# plugins load (libjpeg's, through Qt's JPEG plugin) gets a bogus entry at exit, on which its
# tracer crashes; without the interception it scans the threads without that record.
export ASAN_OPTIONS="intercept_tls_get_addr=0:halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1:log_path=$reports/asan"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:log_path=$reports/ubsan"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan-suppressions.txt:print_suppressions=0"

shopt -s nullglob
# LeakSanitizer notes a thread that exited while it stopped the process; that line alone is
# no finding. Its tracer itself sometimes crashes while it stops a process at exit ("Tracer
# caught signal 11"), and the process then ends with an error although nothing leaked: that
# is no finding either, but the leak check of that run did not happen, so the tests run
# again (at most three runs in all).
notes=(-e '^==[0-9]*==Unable to get registers from thread [0-9]*\.$' -e '^$')
crash='^Tracer caught signal [0-9]*: '
tracer=(-e "$crash" -e '^==[0-9]*==LeakSanitizer has encountered a fatal error\.$' -e '^==[0-9]*==HINT: ')
for run in 1 2 3; do
  rm -rf "$reports"
  mkdir -p "$reports"
  status=0
  ctest --test-dir "$build" --output-on-failure || status=$?

  found=()
  tracerCrashed=false
  for report in "$reports"/*; do
    if grep -qv "${notes[@]}" "${tracer[@]}" "$report"; then
      found+=("$report")
    elif grep -q -e "$crash" "$report"; then
      tracerCrashed=true
      echo "note: $(basename "$report"): LeakSanitizer's tracer crashed ($(head -n 1 "$report"))"
    elif [[ -s $report ]]; then
      echo "note: $(basename "$report"): $(head -n 1 "$report")"
    fi
  done
  if ((${#found[@]})); then
    echo "Sanitizer reports (${#found[@]}):"
    for report in "${found[@]}"; do
      echo "==== $report"
      cat "$report"
    done
    exit 1
  fi
  $tracerCrashed || exit "$status"
  echo "LeakSanitizer's tracer crashed in run $run: the tests run again."
done
echo "LeakSanitizer's tracer crashed in every run: its leak checks did not happen." >&2
exit 1
