#!/bin/sh
# Builds the planner and its alarm programs when they are missing or their
# sources changed, saying so with the build's progress, and starts the
# planner on a data folder of its own: ORG_DATA (created when missing), or
# ~/.local/share/duebook when ORG_DATA is not set. ORG_DATA set but empty
# stays so: the planner then uses the current directory. A build that is
# up to date starts the planner at once.
# Arguments are passed on to duebook (for instance -f).
set -eu
top="$(cd "$(dirname "$0")/.." && pwd)"
build="$top/build"
stamp="$build/run.stamp"  # touched after each build that worked

# True when a file the programs are built from changed since the last
# build (the tests and benchmarks are not built here), or a program is
# missing.
needsbuild() {
  for program in duebook alarmset alarmwatch; do
    [ -x "$build/$program" ] || return 0
  done
  since="$stamp"
  [ -e "$stamp" ] || since="$build/duebook"  # built by scripts/test.sh
  changed="$(find "$top" \( -path "$top/build*" -o -path "$top/.git" -o -path "$top/tests" -o -path "$top/bench" \) \
    -prune -o -newer "$since" \( -name '*.cpp' -o -name '*.h' -o -name 'CMakeLists.txt' -o -name '*.cmake' \) \
    -print | head -n 1)"
  [ -n "$changed" ]
}

# The build's progress after what it is doing, on one line that counts up
# ("[ 42%]" from make, "[12/80]" from ninja), read as the build writes it.
showprogress() {
  shown=""
  while IFS= read -r line; do
    case "$line" in
      "["*"%]"*) progress="${line#?}"; progress="${progress%%]*}"; progress="${progress#"${progress%%[! ]*}"}" ;;
      "["[0-9]*"/"[0-9]*"]"*)
        counts="${line#?}"; counts="${counts%%]*}"
        progress="$((100 * ${counts%/*} / ${counts#*/}))%" ;;
      *) continue ;;
    esac
    [ "$progress" = "$shown" ] && continue
    printf '\r%s %s' "$1" "$progress"
    shown="$progress"
  done
  echo
}

# Configures and builds the three programs, saying what it does; the whole
# output is kept in build/run-build.log and its end shown when the build
# fails.
build() {
  # The installer only when something the build needs is missing.
  if ! command -v cmake >/dev/null || ! command -v g++ >/dev/null || ! pkg-config --exists vterm 2>/dev/null; then
    "$top/scripts/deps.sh"
  fi
  mkdir -p "$build"
  log="$build/run-build.log"
  status="$build/run-build.status"
  printf '%s' "$1"
  {
    if cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo &&
      cmake --build "$build" -j"$(nproc)" --target duebook alarmset alarmwatchprogram; then
      echo 0 >"$status"
    else
      echo 1 >"$status"
    fi
  } 2>&1 | tee "$log" | showprogress "$1"
  if [ "$(cat "$status" 2>/dev/null)" != 0 ]; then
    tail -n 40 "$log" >&2
    echo "The build failed; its whole output is in $log" >&2
    exit 1
  fi
  rm -f "$status"
  touch "$stamp"
}

if [ ! -x "$build/duebook" ]; then
  build "Building duebook, first start only…"
elif needsbuild; then
  build "Building duebook, its sources changed…"
fi

: "${ORG_DATA=$HOME/.local/share/duebook}"
if [ -n "$ORG_DATA" ] && [ ! -d "$ORG_DATA" ]; then
  mkdir -p "$ORG_DATA"
  echo "New data folder $ORG_DATA: the first screen will say there is no project.dat yet; the first save makes it."
fi
export ORG_DATA
exec "$build/duebook" "$@"
