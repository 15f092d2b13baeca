#!/usr/bin/env bash
# Runs the fuzz targets of the probe side side by side:
#   fuzz/run-probe-targets.sh [SECONDS]     (each target SECONDS, default 600)
# fuzz_probeprotocol: the readers of the probe's answers, one process;
# fuzz_probe: the probe as a whole on .mdb and .xls files, in $FUZZ_PROBE_JOBS (default 3)
# processes; it keeps going after a finding.
# Builds build-fuzz with clang when needed. The corpora grow in build-fuzz/corpus/<target>
# (seeded from fuzz/corpus/), findings land in build-fuzz/findings/<target>/, the logs in
# build-fuzz/<target>.log (fuzz_probe's reasons in build-fuzz/findings/fuzz_probe.reasons,
# by the SHA-1 that names the finding); the last lines of each log hold the figures.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
jobs=${FUZZ_PROBE_JOBS:-3}
if [ ! -x build-fuzz/fuzz_probe ] || [ ! -x build-fuzz/fuzz_probeprotocol ]; then
  CC=clang CXX=clang++ cmake -S fuzz -B build-fuzz -DLUMACARD_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build build-fuzz -j6 --target fuzz_probeprotocol fuzz_probe

for target in fuzz_probeprotocol fuzz_probe; do
  mkdir -p "build-fuzz/corpus/$target" "build-fuzz/findings/$target"
done
cp -n fuzz/corpus/probeprotocol/* build-fuzz/corpus/fuzz_probeprotocol/
grep -v '^#' fuzz/corpus/probe.seeds | while read -r seed; do
  cp -n "tests/data/$seed" "build-fuzz/corpus/fuzz_probe/$(echo "$seed" | tr / -)"
done

build-fuzz/fuzz_probeprotocol -max_total_time="$seconds" -print_final_stats=1 \
  -artifact_prefix=build-fuzz/findings/fuzz_probeprotocol/ build-fuzz/corpus/fuzz_probeprotocol \
  > build-fuzz/fuzz_probeprotocol.log 2>&1 &
protocol=$!
# Each input costs a few probe runs; a run past the probe's limit is found by the target
# itself, so libFuzzer's own timeout only guards against the target hanging.
LUMACARD_FUZZ_FINDINGS=$PWD/build-fuzz/findings/fuzz_probe.reasons \
  build-fuzz/fuzz_probe -fork="$jobs" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
  -timeout=60 -max_len=1048576 -max_total_time="$seconds" -print_final_stats=1 \
  -artifact_prefix=build-fuzz/findings/fuzz_probe/ build-fuzz/corpus/fuzz_probe \
  > build-fuzz/fuzz_probe.log 2>&1 &
probe=$!
status=0
wait $protocol || status=1
wait $probe || status=1
for target in fuzz_probeprotocol fuzz_probe; do
  echo "== $target: $(ls "build-fuzz/corpus/$target" | wc -l) corpus files," \
    "$(ls "build-fuzz/findings/$target" | grep -cE '^(crash|leak|timeout|oom)-' || true) findings"
  tail -n 8 "build-fuzz/$target.log"
done
exit $status
