#!/bin/sh
# Runs the benchmarks: builds a release tree, generates the data files for
# N = 1,000 up to BENCH_MAX (default 1,000,000), runs the in-process
# benchmarks (time and memory per task by N), then times whole processes
# side by side: "duebook -f" under faketime against the awk yardstick, and
# a save against copying the file with a sync.
set -eu
top="$(cd "$(dirname "$0")/.." && pwd)"
max="${BENCH_MAX:-1000000}"
runs="${BENCH_RUNS:-10}"
build="$top/build-bench"
data="$build/bench-data"

cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DDUEBOOK_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target duebook gendata proctime bench_planner >/dev/null
mkdir -p "$data"
# The clock is fixed by preloading libfaketime directly (the faketime
# wrapper would add a process of its own to every run).
libfaketime="$(find /usr/lib -name libfaketime.so.1 2>/dev/null | head -n 1)"
[ -n "$libfaketime" ] || { echo "libfaketime.so.1 not found: install faketime" >&2; exit 1; }
n=1000
while [ "$n" -le "$max" ]; do
  [ -f "$data/project-$n.dat" ] || "$build/bench/gendata" "$n" >"$data/project-$n.dat"
  n=$((n * 10))
done

echo "== in process (per_task: time per task; bytes_per_task: heap per task after load)"
BENCH_DATA="$data" BENCH_MAX="$max" "$build/bench/bench_planner" \
  --benchmark_counters_tabular=true ${BENCH_FILTER:+--benchmark_filter="$BENCH_FILTER"}

echo
echo "== whole process, median of $runs runs (ms, peak KB): duebook -f with the clock at 2026-12-22"
printf '%10s %22s %22s %8s %16s %16s\n' N "duebook -f" "awk report" ratio "save (ms)" "cp+sync (ms)"
n=1000
while [ "$n" -le "$max" ]; do
  folder="$build/bench-run-$n"
  mkdir -p "$folder"
  cp "$data/project-$n.dat" "$folder/project.dat"
  set -- $(ORG_DATA="$folder" "$build/bench/proctime" "$runs" -e "LD_PRELOAD=$libfaketime" \
           -e "FAKETIME=@2026-12-22 12:00:00" "$build/duebook" -f)
  ours="$1"; ourkb="$2"
  set -- $("$build/bench/proctime" "$runs" awk -v today=26/12/22 -f "$top/bench/duereport.awk" "$folder/project.dat")
  theirs="$1"; theirkb="$2"
  ratio=$(awk -v a="$theirs" -v b="$ours" 'BEGIN { printf "%.1fx", a / b }')
  save=$(BENCH_DATA="$data" BENCH_MAX="$n" "$build/bench/bench_planner" --benchmark_filter="BM_save/$n\$" \
           --benchmark_format=csv 2>/dev/null | awk -F, '/BM_save/ { print $3 }')
  set -- $("$build/bench/proctime" "$runs" sh -c "cp '$folder/project.dat' '$folder/copy.dat' && sync '$folder/copy.dat'")
  copy="$1"
  printf '%10s %13s %8s %13s %8s %8s %16s %16s\n' "$n" "$ours" "${ourkb}KB" "$theirs" "${theirkb}KB" "$ratio" "$save" "$copy"
  n=$((n * 10))
done
