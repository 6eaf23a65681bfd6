#!/bin/sh
# Builds the libFuzzer targets with clang and runs each for a bounded time
# (FUZZ_SECONDS, default 30) on its seed corpus; fails on any finding,
# after every target has run. With FUZZ_RESULTS set, one line per target
# is added to that file: "passed" when it ran clean, else "failed".
set -eu
cd "$(dirname "$0")/.."
seconds="${FUZZ_SECONDS:-30}"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DDUEBOOK_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j"$(nproc)"
work="$(mktemp -d)"
findings=build-fuzz/findings  # a crashing input is kept there
mkdir -p "$findings"
trap 'rm -rf "$work"' EXIT
# Undefined behaviour stops the run, so that the fuzzer counts it as a finding.
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
findings_seen=0
# One target's result, for test.sh's count.
result() {
  [ -n "${FUZZ_RESULTS:-}" ] && echo "$1" >>"$FUZZ_RESULTS"
  [ "$1" = passed ] || findings_seen=1
}
for target in dateparse datafile keydecoder alarmfile vdiritem; do
  fuzzer="build-fuzz/tests/fuzz/fuzz_$target"
  [ -x "$fuzzer" ] || { echo "fuzz_$target was not built"; result failed; continue; }
  name="fuzz_$target"
  mkdir -p "$work/$name"
  seeds="tests/fuzz/corpus/${name#fuzz_}"
  [ -d "$seeds" ] || seeds=""
  echo "== $name for ${seconds}s"
  # New inputs go to the scratch folder; the seed corpus stays as committed.
  "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$findings/$name-" -print_final_stats=1 "$work/$name" $seeds 2>"$work/$name.log" || {
    tail -n 60 "$work/$name.log"; echo "$name: finding, input kept in $findings"; result failed; continue; }
  grep -E '^stat::number_of_executed_units' "$work/$name.log" || true
  result passed
done
exit "$findings_seen"
