#!/usr/bin/env bash
# Runs clang-tidy (the checks of .clang-tidy) over the project's own sources, in
# parallel, with the compile commands of build/ and, for fuzz/, of a clang build in
# build-fuzz/ (configured only). Prints every finding once; fails on any.
#   scripts/clang-tidy.sh [FILE...]   (default: every source file of both builds)
# TIDY_JOBS: parallel runs (default: the number of processors).
# Needs what scripts/setup.sh installs.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
jobs=${TIDY_JOBS:-$(nproc)}

# The moc and resource files that the sources include must exist.
cmake -S . -B build >/dev/null
cmake --build build --parallel "$jobs" --target all bench >/dev/null
CC=clang CXX=clang++ cmake -S fuzz -B build-fuzz -DLUMACARD_FUZZ=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

# "FILE BUILD" a line: each source file once, with the build whose compile commands
# hold it (build/ first); the files generated into the builds are not the project's own.
sources() {
  local build
  for build in build build-fuzz; do
    grep -o '"file": "[^"]*"' "$build/compile_commands.json" |
      sed 's/^"file": "\(.*\)"$/\1/' | grep -vF "$repo/build" | sed "s|\$| $build|"
  done | sort -s -u -k1,1
}
pairs=$(sources)
if (($#)); then
  wanted=""
  for file in "$@"; do
    line=$(while IFS= read -r pair; do
      if [[ "${pair% *}" -ef "$file" ]]; then echo "$pair"; fi
    done <<<"$pairs")
    [[ -n "$line" ]] || { echo "clang-tidy.sh: $file is in neither build" >&2; exit 2; }
    wanted+="$line"$'\n'
  done
  pairs=${wanted%$'\n'}
fi

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
# The project's headers are checked where a source includes them, not those generated
# into the builds. -Wno-error: the compile commands' -Werror would turn the compiler's
# warnings (clang's set, not the GCC set the project builds with) into findings.
root=$(sed 's/[][\.*^$+?(){}|]/\\&/g' <<<"$repo")
headers="^$root/(app|bench|datasource|fuzz|mapping|photo|resources|settings|tests|windows)/"
export out headers
tidy_one() {
  local file=${1% *} build=${1##* } log
  log=$(mktemp "$out/XXXXXX.log")
  clang-tidy -p "$build" --quiet --warnings-as-errors='*' --extra-arg=-Wno-error \
    --header-filter="$headers" "$file" >"$log" 2>&1 || echo "$log" >>"$out/failed"
}
export -f tidy_one
start=$SECONDS
xargs -d '\n' -P "$jobs" -n 1 bash -c 'tidy_one "$1"' _ <<<"$pairs"

count=$(wc -l <<<"$pairs")
if [[ ! -s "$out/failed" ]]; then
  echo "clang-tidy: no findings in $count files ($((SECONDS - start)) s)"
  exit 0
fi
finding='^/.*:[0-9]+:[0-9]+: (warning|error): '
# A finding in a header shows up once for every source that includes it, under the
# include path it was reached by.
findings=$(cat "$out"/*.log | grep -E "$finding" | sed -E ':a; s|/[^/]+/\.\./|/|; ta' |
  sort -u || true)
printf '%s\n' "$findings" | sed "s|^$repo/||"
# A run that failed without a finding: clang-tidy's own error.
while IFS= read -r log; do
  grep -qE "$finding" "$log" || cat "$log"
done <"$out/failed"
echo
echo "clang-tidy: $(grep -c . <<<"$findings") findings in $count files ($((SECONDS - start)) s)"
exit 1
