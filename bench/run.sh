#!/bin/sh
# Runs the benchmarks: builds a release tree, generates the data files for
# N = 1,000 up to BENCH_MAX (default 1,000,000, by factors of ten), then
#  1. the in-process benchmarks (time and memory per task by N), and the
#     time per task of load, due-date report and save side by side, with
#     the spread from the smallest to the largest N, and apart the save's
#     writes and syncs and the first run on memory new to the process;
#     the save's check for changes saved elsewhere beside the save's own
#     time, and a save that merges 1% of the tasks changed;
#  2. whole processes, a table per N, output to /dev/null, one run of each
#     in turn, round after round: "duebook -f" and "duebook --report" on
#     the same data folder, calcurse's "-t" on a data folder of its own made
#     from the same tasks (bench/tocalcurse.awk), the one-pass awk report
#     (bench/duereport.awk), Taskwarrior's "task overdue" on the same tasks
#     imported once per N (bench/totask.awk; up to BENCH_TASK_MAX, default
#     100,000), cat of the data file and the streaming floor (read the file,
#     find the lines, write as many lines); then the ratios by N: -f against
#     the floor, calcurse, awk and Taskwarrior against -f;
#  3. the same on a pseudo-terminal: "duebook -f" up to its "Press any key"
#     against cat of the very bytes it wrote, and the start to the main
#     menu, with peak memory against the size of the file;
#  4. peak memory of the planner at its main menu, of -f, --report and
#     "--export ics" against the size of the file;
#  5. a save against "dd bs=1M conv=fsync" of the bytes the save writes:
#     the in-process save by N, and at the largest N the planner's save on
#     a pseudo-terminal, back to back and after it sat 3 s at its menu,
#     against dd back to back and after 3 s without any run;
#  6. "--sync" at 1,000 and 10,000 tasks with nothing changed, beside
#     "--export ics" of the same tasks, and a sync with 1% of the tasks and
#     1% of the items changed;
#  7. the start to the main menu after the machine sat idle, against runs
#     back to back.
# calcurse and Taskwarrior come from bench/deps.sh (Debian packages); where
# one cannot be installed its figures are left out with a note.
# BENCH_RUNS (default 10) runs are timed per figure, medians shown; at 1M
# and more BENCH_RUNS_LARGE (default 3). In process, BENCH_REPS (default 5)
# runs of every benchmark, medians shown. BENCH_FILTER picks in-process
# benchmarks, BENCH_INPROCESS=0 leaves them out; BENCH_MAX=100000 stops
# earlier.
set -eu
top="$(cd "$(dirname "$0")/.." && pwd)"
max="${BENCH_MAX:-1000000}"
runs="${BENCH_RUNS:-10}"
largeruns="${BENCH_RUNS_LARGE:-3}"
inprocess="${BENCH_INPROCESS:-1}"
taskmax="${BENCH_TASK_MAX:-100000}"
build="$top/build-bench"
data="$build/bench-data"

cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DDUEBOOK_TESTS=OFF >/dev/null
targets="duebook gendata proctime ptyrun floor"
[ "$inprocess" = 0 ] || targets="$targets bench_planner"
# shellcheck disable=SC2086
cmake --build "$build" -j"${BENCH_JOBS:-6}" --target $targets >/dev/null
mkdir -p "$data"
# The peers: installed where missing, or their figures left out.
"$top/bench/deps.sh" || echo "bench/deps.sh failed: the peers that are not installed are left out" >&2
havecalcurse=""; command -v calcurse >/dev/null 2>&1 && havecalcurse=1
havetask=""; command -v task >/dev/null 2>&1 && havetask=1
# The whole processes run on the machine's clock, as a user runs them: a
# preloaded clock (libfaketime) costs every start some tenths of a ms that
# cat, which needs none, would not pay. The work does not depend on the day:
# the report has a line for each pending date whatever the day. The awk
# report is given the same day.
today="$(date +%y/%m/%d)"
# Below 200,000 tasks, more files of each size, of the same make but other
# tasks (project-N-S.dat, S from 1; up to 64 files or 200,000 tasks a size):
# the in-process benchmarks take them in turn, a file of its own for each
# run, so that no run is on tasks the processor has just been through.
n=1000
while [ "$n" -le "$max" ]; do
  [ -f "$data/project-$n.dat" ] || "$build/bench/gendata" "$n" >"$data/project-$n.dat"
  files=$((200000 / n)); [ "$files" -le 64 ] || files=64
  seed=1
  while [ "$seed" -lt "$files" ]; do
    [ -f "$data/project-$n-$seed.dat" ] || "$build/bench/gendata" "$n" "$seed" >"$data/project-$n-$seed.dat"
    seed=$((seed + 1))
  done
  n=$((n * 10))
done

runsfor() { if [ "$1" -ge 1000000 ]; then echo "$largeruns"; else echo "$runs"; fi; }
# medianof FILE COLUMN: the median of the column over the lines of the file, to
# two decimals; largestof FILE COLUMN: the largest value in the column.
medianof() { sort -n -k"$2","$2" "$1" | awk -v c="$2" '{ v[NR] = $c } END { printf "%.2f\n", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
largestof() { awk -v c="$2" '$c > m { m = $c } END { print m + 0 }' "$1"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2fx", a / b; else print "-" }'; }
sizekb() { echo $(( $(stat -c %s "$1") / 1024 )); }

medians="$build/bench-medians.csv"
if [ "$inprocess" != 0 ]; then
  # The in-process figures are medians of BENCH_REPS (default 5) runs of each
  # benchmark, the runs of all benchmarks and sizes shuffled together, so that
  # a busy moment of the machine does not fall on one size alone. Each run
  # starts with no records of another and runs its body once untimed: the
  # figures are those of memory the process has had before (first_ms keeps
  # that first run's time).
  # Load, save and the reports run once on each file, the next file loaded
  # (or read) untimed before each run, as in the planner; BENCH_SAMEFILE=1
  # runs them again and again on the same records instead.
  echo "== in process, medians of ${BENCH_REPS:-5} shuffled runs (per_task: CPU time per task;"
  echo "   bytes_per_task: heap per task after load; first_ms: the first run at that size;"
  echo "   sync_ms, write_ms: a save's time in fsync and in write; own_ms: the rest of it);"
  echo "   load, save and reports"
  if [ -n "${BENCH_SAMEFILE:-}" ]; then
    echo "   run after run on the same records (BENCH_SAMEFILE)"
  else
    echo "   each on a file of its own, loaded or read just before"
  fi
  csv="$build/bench-planner.csv"
  BENCH_DATA="$data" BENCH_MAX="$max" "$build/bench/bench_planner" \
    --benchmark_counters_tabular=true --benchmark_out="$csv" --benchmark_out_format=csv \
    --benchmark_repetitions="${BENCH_REPS:-5}" --benchmark_enable_random_interleaving=true \
    --benchmark_report_aggregates_only=true \
    ${BENCH_FILTER:+--benchmark_filter="$BENCH_FILTER"} >"$build/bench-planner.txt"
  grep -v -e '_mean ' -e '_stddev ' -e '_cv ' "$build/bench-planner.txt"
  # One line per benchmark and size: its median (the line itself when it ran
  # once), the name without the suffix, the columns as the header names them.
  awk -F, '
    /^name,/ { print; next }
    /^"BM_/ {
      name = $1; gsub(/"/, "", name)
      if (name ~ /_(mean|stddev|cv)$/) next
      sub(/_median$/, "", name); $1 = "\"" name "\""; print
    }' OFS=, "$csv" >"$medians"
  # The same for the standard deviations, where the runs were repeated.
  stddevs="$build/bench-stddevs.csv"
  awk -F, '
    /^name,/ { print; next }
    /^"BM_/ { name = $1; gsub(/"/, "", name); if (sub(/_stddev$/, "", name)) { $1 = "\"" name "\""; print } }
  ' OFS=, "$csv" >"$stddevs"

  echo
  echo "== time per task (ns, wall clock): (time at N - time at 1 task) / (N - 1)"
  echo "   empty, one: the time of a file without tasks, of one task (ms). The fixed part"
  echo "   is that of one task. save: the whole save; save-io: the save less its writes and"
  echo "   syncs, taken run by run; write: the system's copy of the text into its file cache (more on memory"
  echo "   new to it); sync ms: the time in fsync, in ms a save (the disk writing the bytes"
  echo "   and telling they are written: bound by its latency, not the tasks, up to some MB)."
  echo "   first load, first save: the first run at that size in the process, on memory new"
  echo "   to it (a page fault per 4 kB page, about 2 us on a virtual machine; a large"
  echo "   load's or save's buffers are made present by a few threads side by side, a small"
  echo "   one's page by page). spread: largest / smallest."
  echo "   jitter: how much the time of one task varies from run to run (standard deviation,"
  echo "   ms); over N tasks it alone moves a figure by jitter / N (0.1 ms: 100 ns at 1,000)"
  awk -F, '
    /^name,/ { for (i = 1; i <= NF; i++) { h = $i; gsub(/"/, "", h); col[h] = i }; file++; next }
    /^"BM_/ {
      name = $1; gsub(/"/, "", name); split(name, part, "/"); n = part[2] + 0
      unit = $col["time_unit"]; scale = unit == "ms" ? 1e6 : unit == "us" ? 1e3 : unit == "s" ? 1e9 : 1
      kind = substr(part[1], 4)
      if (file == 1) {
        if (n != 1) next
        jitter[kind] = $col["real_time"] * scale
        if (kind == "save" && ("write_ms" in col) && ("own_ms" in col)) {
          jitter["write"] = $col["write_ms"] * 1e6
          jitter["save-io"] = $col["own_ms"] * 1e6
        }
        next
      }
      ns[kind, n] = $col["real_time"] * scale; sizes[n] = 1
      if ("first_ms" in col) ns["first " kind, n] = $col["first_ms"] * 1e6
      if (kind == "save" && ("sync_ms" in col) && ("write_ms" in col) && ("own_ms" in col)) {
        ns["sync", n] = $col["sync_ms"] * 1e6; ns["write", n] = $col["write_ms"] * 1e6
        ns["save-io", n] = $col["own_ms"] * 1e6
      }
    }
    END {
      kinds = split("load duereport loginreport save save-io write first_load first_save", order, " ")
      for (k = 1; k <= kinds; k++) gsub(/_/, " ", order[k])
      printf "%10s", "N"; for (k = 1; k <= kinds; k++) printf " %11s", order[k]; printf " %9s\n", "sync ms"
      for (f = 0; f <= 1; f++) {
        printf "%10s", f == 0 ? "empty" : "one"
        for (k = 1; k <= kinds; k++) printf " %11s", ((order[k], f) in ns) ? sprintf("%.3f", ns[order[k], f] / 1e6) : "-"
        printf " %9s\n", (("sync", f) in ns) ? sprintf("%.3f", ns["sync", f] / 1e6) : "-"
      }
      for (n = 1000; (n in sizes); n *= 10) {
        printf "%10d", n
        for (k = 1; k <= kinds; k++) {
          kind = order[k]; base = kind ~ /^first / ? substr(kind, 7) : kind
          if (!((kind, n) in ns) || !((base, 1) in ns)) { printf " %11s", "-"; continue }
          v = (ns[kind, n] - ns[base, 1]) / (n - 1); printf " %11.1f", v
          if (!(kind in lo) || v < lo[kind]) lo[kind] = v
          if (v > hi[kind]) hi[kind] = v
        }
        printf " %9s\n", (("sync", n) in ns) ? sprintf("%.3f", ns["sync", n] / 1e6) : "-"
      }
      printf "%10s", "spread"
      for (k = 1; k <= kinds; k++) printf " %11s", (order[k] in lo && lo[order[k]] > 0) ? sprintf("%.2fx", hi[order[k]] / lo[order[k]]) : "-"
      print ""
      printf "%10s", "jitter"
      for (k = 1; k <= kinds; k++) printf " %11s", (order[k] in jitter) ? sprintf("%.3f", jitter[order[k]] / 1e6) : "-"
      print ""
    }' "$stddevs" "$medians"

  echo
  echo "== the save's check for changes saved elsewhere (ms, wall clock): save is a whole save"
  echo "   with its check; check the read and compare alone; save/without: the save against the"
  echo "   same save less its check (at most 1.50x); merge: a save after another machine changed"
  echo "   1% of the tasks"
  awk -F, '
    /^"BM_/ {
      name = $1; gsub(/"/, "", name); split(name, part, "/")
      unit = $5; scale = unit == "ms" ? 1 : unit == "us" ? 1e-3 : unit == "ns" ? 1e-6 : 1e3
      ms[part[1], part[2] + 0] = $3 * scale; sizes[part[2] + 0] = 1
    }
    END {
      printf "%10s %10s %10s %14s %10s %12s\n", "N", "save", "check", "save/without", "merge", "merge/save"
      for (n = 1000; (n in sizes); n *= 10) {
        if (!(("BM_save", n) in ms) || !(("BM_changecheck", n) in ms)) continue
        save = ms["BM_save", n]; check = ms["BM_changecheck", n]
        merge = (("BM_savemerge", n) in ms) ? ms["BM_savemerge", n] : 0
        without = save > check ? save / (save - check) : 0
        permerge = save > 0 ? merge / save : 0
        printf "%10d %10.3f %10.3f %13.2fx %10.3f %11.2fx\n", n, save, check, without, merge, permerge
      }
    }' "$medians"
else
  : >"$medians"
  echo "== in process: left out (BENCH_INPROCESS=0)"
fi

# The commands of the tables below, by name: "peer NAME RUNNER..." runs
# NAME's command behind RUNNER (proctime, or setsid to run it once without
# a terminal). $folder is the data folder, $calfolder calcurse's and
# $taskrc Taskwarrior's rc file, of the size at hand.
peer() {
  which="$1"; shift
  case "$which" in
    -f) ORG_DATA="$folder" "$@" "$build/duebook" -f ;;
    --report) ORG_DATA="$folder" "$@" "$build/duebook" --report ;;
    calcurse) "$@" calcurse -D "$calfolder" -t ;;
    awk) "$@" awk -v today="$today" -f "$top/bench/duereport.awk" "$folder/project.dat" ;;
    task) TASKRC="$taskrc" "$@" task overdue ;;
    cat) "$@" cat "$folder/project.dat" ;;
    floor) "$@" "$build/bench/floor" "$folder/project.dat" ;;
  esac
}
label() {
  case "$1" in
    -f) echo "duebook -f" ;; --report) echo "duebook --report" ;; calcurse) echo "calcurse -t" ;;
    awk) echo "awk report" ;; task) echo "task overdue" ;; *) echo "$1" ;;
  esac
}

echo
echo "== whole process to /dev/null, medians (ms), on the day of the run ($today): a table"
echo "   per N, one run of each in turn, round after round; peak: the largest peak memory"
echo "   (KB); lines: the lines one run writes; x -f: its time against that of duebook -f"
echo "   duebook -f and --report: the data folder; calcurse -t: a data folder of its own"
echo "   (-D) holding the same tasks as to-dos, the open ones listed with their dates"
echo "   (bench/tocalcurse.awk); task overdue: Taskwarrior on the same tasks imported"
echo "   once (bench/totask.awk), its rc file and data of its own, hooks, colour,"
echo "   confirmation and gc off"
[ -n "$havecalcurse" ] || echo "   calcurse is not installed: its figures are left out"
[ -n "$havetask" ] || echo "   Taskwarrior is not installed: its figures are left out"
[ -z "$havetask" ] || [ "$max" -le "$taskmax" ] || echo "   Taskwarrior runs up to $taskmax tasks (BENCH_TASK_MAX)"
ratios="$build/bench-ratios.txt"
: >"$ratios"
n=1000
while [ "$n" -le "$max" ]; do
  r=$(runsfor "$n")
  folder="$build/bench-run-$n"
  mkdir -p "$folder"
  cp "$data/project-$n.dat" "$folder/project.dat"
  names="-f --report"
  # calcurse: its to-do file made from the data file, its other files made
  # by a first run, untimed.
  calfolder="$build/bench-calcurse-$n"
  if [ -n "$havecalcurse" ]; then
    rm -rf "$calfolder"; mkdir -p "$calfolder"
    awk -f "$top/bench/tocalcurse.awk" "$folder/project.dat" >"$calfolder/todo"
    : >"$calfolder/apts"
    calcurse -D "$calfolder" -t >/dev/null
    names="$names calcurse"
  fi
  names="$names awk"
  # Taskwarrior: an rc file of its own, and the tasks imported anew.
  taskfolder="$build/bench-task-$n"; taskrc="$taskfolder/taskrc"
  if [ -n "$havetask" ] && [ "$n" -le "$taskmax" ]; then
    rm -rf "$taskfolder"; mkdir -p "$taskfolder/data"
    cat >"$taskrc" <<EOF
data.location=$taskfolder/data
hooks=0
color=0
confirmation=0
gc=0
news.version=2.6.0
uda.waitingfor.type=string
uda.waitingfor.label=Waiting for
EOF
    awk -f "$top/bench/totask.awk" "$folder/project.dat" >"$taskfolder/tasks.json"
    if TASKRC="$taskrc" task import "$taskfolder/tasks.json" >/dev/null 2>"$taskfolder/import.err"; then
      names="$names task"
    else
      echo "   task import failed at $n tasks: its figures are left out ($(head -1 "$taskfolder/import.err"))"
    fi
  fi
  names="$names cat floor"
  # One run of each in turn, round after round: a busy moment of the machine
  # falls on all alike, and the ratios are of runs side by side.
  for name in $names; do : >"$build/t-$name"; done
  i=0
  while [ "$i" -lt "$r" ]; do
    for name in $names; do peer "$name" "$build/bench/proctime" 1 >>"$build/t-$name"; done
    i=$((i + 1))
  done
  echo
  echo "-- $n tasks, project.dat $(sizekb "$folder/project.dat") KB, $r runs"
  printf '   %-18s %10s %10s %10s %9s\n' command ms "peak KB" lines "x -f"
  ours=$(medianof "$build/t--f" 1)
  for name in $names; do
    ms=$(medianof "$build/t-$name" 1)
    lines=$(peer "$name" setsid -w </dev/null 2>/dev/null | wc -l)
    printf '   %-18s %10s %10s %10s %9s\n' "$(label "$name")" "$ms" "$(largestof "$build/t-$name" 2)" \
      "$lines" "$(ratio "$ms" "$ours")"
    echo "$n $name $ms" >>"$ratios"
  done
  n=$((n * 10))
done

echo
echo "== ratios of the medians above by N: -f/floor (goal: at most 2.50x), calcurse/-f and"
echo "   awk/-f (at least 5x), task/-f (at least 100x), --report/-f"
printf '%10s %10s %12s %9s %9s %12s\n' N "-f/floor" "calcurse/-f" "awk/-f" "task/-f" "--report/-f"
awk '
  { ms[$2, $1] = $3; sizes[$1] = 1 }
  function ratio(a, b) { return ((a, n) in ms) && ((b, n) in ms) && ms[b, n] > 0 ? sprintf("%.2fx", ms[a, n] / ms[b, n]) : "-" }
  END {
    for (n = 1000; (n in sizes); n *= 10)
      printf "%10d %10s %12s %9s %9s %12s\n", n, ratio("-f", "floor"), ratio("calcurse", "-f"),
        ratio("awk", "-f"), ratio("task", "-f"), ratio("--report", "-f")
  }' "$ratios"

echo
echo "== whole process on a pseudo-terminal (24 x 80), medians (ms)"
echo "   -f: duebook -f until \"Press any key\"; cat: cat of the bytes it wrote up to there;"
echo "   menu: duebook until its main menu; peak: its peak memory against the file's size"
printf '%10s %12s %9s %9s %9s %10s %9s %10s %9s\n' \
  N "duebook -f" cat "-f/cat" menu "-f peak KB" "-f/file" "menu KB" "menu/file"
n=1000
while [ "$n" -le "$max" ]; do
  r=$(runsfor "$n")
  folder="$build/bench-run-$n"
  # The report's bytes, as written when no key can be read.
  ORG_DATA="$folder" \
    setsid -w "$build/duebook" -f <"/dev/null" >"$folder/report.out" 2>/dev/null || true
  # In turn, as above.
  : >"$build/t-ours"; : >"$build/t-cat"
  i=0
  while [ "$i" -lt "$r" ]; do
    ORG_DATA="$folder" "$build/bench/ptyrun" 1 \
      -a "Press any key" " " -a "Enter the number of your choice" 6 "$build/duebook" -f >>"$build/t-ours"
    "$build/bench/ptyrun" 1 cat "$folder/report.out" >>"$build/t-cat"
    i=$((i + 1))
  done
  reportkb=$(largestof "$build/t-ours" 2); report=$(medianof "$build/t-ours" 3); cat=$(medianof "$build/t-cat" 1)
  set -- $(ORG_DATA="$folder" "$build/bench/ptyrun" "$r" \
           -a "Enter the number of your choice" 6 "$build/duebook")
  menukb="$2"; menu="$3"
  filekb=$(sizekb "$folder/project.dat")
  printf '%10s %12s %9s %9s %9s %10s %9s %10s %9s\n' "$n" "$report" "$cat" "$(ratio "$report" "$cat")" \
    "$menu" "$reportkb" "$(ratio "$reportkb" "$filekb")" "$menukb" "$(ratio "$menukb" "$filekb")"
  n=$((n * 10))
done

echo
echo "== peak memory (KB) against the size of the file: the planner at its main menu (on a"
echo "   pseudo-terminal), -f, --report and --export ics (output to /dev/null, no terminal)"
printf '%10s %10s %10s %6s %10s %6s %10s %6s %12s %6s\n' \
  N "file KB" menu /file -f /file --report /file "--export ics" /file
n=1000
while [ "$n" -le "$max" ]; do
  folder="$build/bench-run-$n"
  filekb=$(sizekb "$folder/project.dat")
  set -- $(ORG_DATA="$folder" "$build/bench/ptyrun" 1 -a "Enter the number of your choice" 6 "$build/duebook")
  menukb="$2"
  set -- $(peer -f "$build/bench/proctime" 1); fkb="$2"
  set -- $(peer --report "$build/bench/proctime" 1); reportkb="$2"
  set -- $(ORG_DATA="$folder" "$build/bench/proctime" 1 "$build/duebook" --export ics); exportkb="$2"
  printf '%10s %10s %10s %6s %10s %6s %10s %6s %12s %6s\n' "$n" "$filekb" \
    "$menukb" "$(ratio "$menukb" "$filekb")" "$fkb" "$(ratio "$fkb" "$filekb")" \
    "$reportkb" "$(ratio "$reportkb" "$filekb")" "$exportkb" "$(ratio "$exportkb" "$filekb")"
  n=$((n * 10))
done

# The yardstick of a save: dd copying the very bytes the save writes (the
# planner's own format of the tasks, made by one save on a pseudo-terminal
# below) to a scratch file in 1 MB blocks, with an fsync at the end.
ddcopy() { "$build/bench/proctime" 1 dd if="$1/saved.dat" of="$1/scratch.dat" bs=1M conv=fsync status=none; }
# A save on a pseudo-terminal, as a user makes one: the planner adds a
# project at its main menu and, at that project's menu, exits and updates
# the file ("e"), after sitting there for $3 s if given. Prints the save's
# time, from "Writing output file" to "Done.", in the folder $1 on a fresh
# copy of the data file of $2 tasks (synced, so that its writeback falls on
# no run).
ptysave() {
  cp "$data/project-$2.dat" "$1/project.dat"; rm -f "$1/project.bak"; sync "$1/project.dat"
  if [ "${3:-0}" = 0 ]; then atmenu="-a"; else atmenu="-w $3"; fi
  # shellcheck disable=SC2086
  ORG_DATA="$1" "$build/bench/ptyrun" 1 -a "Enter the number of your choice (1-7)" 3 \
    -a "Enter the project:" "$(printf 'Bench\r')" $atmenu "Enter the number of your choice (0-5)" e \
    -a "Writing output file" "" -a "Done." "" "$build/duebook" |
    awk '{ if (NF >= 7) printf "%.2f\n", $7 - $6; else print "-" }'
}

echo
echo "== save against dd bs=1M conv=fsync of the bytes the save writes (ms): save, the"
echo "   in-process save (its median: the check for changes saved elsewhere, the new file"
echo "   with its sync, project.bak and the folder's sync); dd, the median of runs back"
echo "   to back, its process start included"
printf '%10s %10s %10s %10s %9s\n' N "file KB" save dd ratio
n=1000
while [ "$n" -le "$max" ]; do
  savefolder="$build/bench-save-$n"
  mkdir -p "$savefolder"
  ptysave "$savefolder" "$n" >/dev/null
  cp "$savefolder/project.dat" "$savefolder/saved.dat"
  save=$(awk -F, -v n="$n" '$1 == "\"BM_save/" n "\"" { printf "%.2f", $3 }' "$medians")
  : >"$build/t-dd"
  i=0
  while [ "$i" -lt "$(runsfor "$n")" ]; do ddcopy "$savefolder" >>"$build/t-dd"; i=$((i + 1)); done
  copy=$(medianof "$build/t-dd" 1)
  if [ -n "$save" ]; then saveratio=$(ratio "$save" "$copy"); else saveratio="-"; fi
  printf '%10s %10s %10s %10s %9s\n' "$n" "$(sizekb "$savefolder/saved.dat")" "${save:--}" "$copy" "$saveratio"
  last="$n"
  n=$((n * 10))
done

# At the largest size, the save as the planner makes it, back to back and
# after a pause: memory and disk left idle for a while can cost the first
# large write far more than one right after another.
n="$last"; r=$(runsfor "$n"); savefolder="$build/bench-save-$n"
echo
echo "== the save of $n tasks on a pseudo-terminal (ms), medians of $r runs, one of each in"
echo "   turn: the planner adds a project at its menu and exits and updates the file, from"
echo "   \"Writing output file\" to \"Done.\"; back to back, and after it sat 3 s at its menu;"
echo "   dd of the bytes it writes, back to back, and after 3 s without any run (sleep 3)"
printf '%14s %10s %10s %9s\n' "" save dd ratio
: >"$build/t-save"; : >"$build/t-dd"; : >"$build/t-save3"; : >"$build/t-dd3"
i=0
while [ "$i" -lt "$r" ]; do
  ptysave "$savefolder" "$n" >>"$build/t-save"
  ddcopy "$savefolder" >>"$build/t-dd"
  ptysave "$savefolder" "$n" 3 >>"$build/t-save3"
  sleep 3
  ddcopy "$savefolder" >>"$build/t-dd3"
  i=$((i + 1))
done
for row in "back to back:" "after 3 s:3"; do
  suffix="${row##*:}"
  save=$(medianof "$build/t-save$suffix" 1); copy=$(medianof "$build/t-dd$suffix" 1)
  printf '%14s %10s %10s %9s\n' "${row%:*}" "$save" "$copy" "$(ratio "$save" "$copy")"
done

# The vdir sync at 1,000 and 10,000 tasks: a folder synced once, untimed,
# and again once its files are older than the 2 s within which a change of
# the same size could hide in their time stamps (a sync from cron finds
# them so); then "--sync" with nothing changed beside "--export ics" of the
# same tasks, one run of each in turn; then syncs each after 1% of the tasks
# changed in project.dat and 1% of the items in the vdir (the description
# and the SUMMARY of every hundredth, in place, anew before each run).
syncfolders() {
  rm -rf "$1"; mkdir -p "$1/data" "$1/vdir"
  cp "$data/project-$2.dat" "$1/data/project.dat"
  ORG_DATA="$1/data" "$build/duebook" --sync "$1/vdir" >/dev/null
  sleep 3
  ORG_DATA="$1/data" "$build/duebook" --sync "$1/vdir" >/dev/null
}
changeonepercent() {
  awk '/^t/ && ++k % 100 == 0 { $0 = "t%" substr($0, 2) } { print }' "$1/data/project.dat" >"$1/data/changed.dat"
  mv "$1/data/changed.dat" "$1/data/project.dat"
  # shellcheck disable=SC2012
  ls "$1/vdir" | awk 'NR % 100 == 0' | while read -r item; do
    sed -i 's/^SUMMARY:/SUMMARY:%/' "$1/vdir/$item"
  done
}
echo
echo "== --sync (ms), medians: nothing changed, beside --export ics of the same tasks to"
echo "   /dev/null; and a sync after 1% of the tasks and 1% of the items changed"
printf '%10s %12s %12s %9s %14s\n' N "sync, same" "export ics" ratio "sync, 1%+1%"
for n in 1000 10000; do
  [ "$n" -le "$max" ] || break
  syncfolder="$build/bench-sync-$n"
  syncfolders "$syncfolder" "$n"
  : >"$build/t-sync"; : >"$build/t-export"; : >"$build/t-sync1"
  i=0
  while [ "$i" -lt "$runs" ]; do
    ORG_DATA="$syncfolder/data" "$build/bench/proctime" 1 "$build/duebook" --sync "$syncfolder/vdir" >>"$build/t-sync"
    ORG_DATA="$syncfolder/data" "$build/bench/proctime" 1 "$build/duebook" --export ics >>"$build/t-export"
    i=$((i + 1))
  done
  i=0
  while [ "$i" -lt "$runs" ]; do
    changeonepercent "$syncfolder"
    ORG_DATA="$syncfolder/data" "$build/bench/proctime" 1 "$build/duebook" --sync "$syncfolder/vdir" >>"$build/t-sync1"
    i=$((i + 1))
  done
  same=$(medianof "$build/t-sync" 1); export=$(medianof "$build/t-export" 1)
  printf '%10s %12s %12s %9s %14s\n' "$n" "$same" "$export" "$(ratio "$same" "$export")" "$(medianof "$build/t-sync1" 1)"
done

# Runs back to back reuse the memory the run before gave back. Memory left
# free for a while can cost far more the first time: on a virtual machine
# whose host takes back free memory, its pages are then set up again by the
# host (some ms each). BENCH_IDLE (default 8) seconds idle before each such run;
# 0 leaves this part out.
idle="${BENCH_IDLE:-8}"
if [ "$idle" -gt 0 ]; then
  echo
  echo "== start to the main menu on a pseudo-terminal (ms): back to back, the median of"
  echo "   runs one after the other; after idle, one run after ${idle} s without any"
  printf '%10s %12s %12s %9s\n' N "back to back" "after idle" ratio
  n=1000
  while [ "$n" -le "$max" ]; do
    folder="$build/bench-run-$n"
    set -- $(ORG_DATA="$folder" "$build/bench/ptyrun" "$(runsfor "$n")" \
             -a "Enter the number of your choice" 6 "$build/duebook")
    warm="$3"
    sleep "$idle"
    set -- $(ORG_DATA="$folder" "$build/bench/ptyrun" 1 \
             -a "Enter the number of your choice" 6 "$build/duebook")
    printf '%10s %12s %12s %9s\n' "$n" "$warm" "$3" "$(ratio "$3" "$warm")"
    n=$((n * 10))
  done
fi
