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

rm -rf "$reports"
mkdir -p "$reports"
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1:log_path=$reports/asan"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:log_path=$reports/ubsan"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan-suppressions.txt:print_suppressions=0"

status=0
ctest --test-dir "$build" --output-on-failure || status=$?

shopt -s nullglob
found=()
for report in "$reports"/*; do
  # LeakSanitizer notes a thread that exited while it stopped the process; that line
  # alone is no finding.
  if grep -qv -e '^==[0-9]*==Unable to get registers from thread [0-9]*\.$' -e '^$' "$report"; then
    found+=("$report")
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
  status=1
fi
exit "$status"
