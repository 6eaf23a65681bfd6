#!/bin/sh
# scripts/run.sh with stand-ins for deps.sh, cmake and the planner: the
# programs it builds and what it says meanwhile (the first build, a build
# after a source changed, none when the build is up to date, one that
# fails), and the ORG_DATA it starts the planner with (unset: the data
# folder under HOME, created and said so; set but empty: left empty, the
# current directory, as the planner takes it; set: that folder, created
# and said so when it was missing).
set -eu
runscript="$1"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
top="$scratch/top"
mkdir -p "$top/scripts" "$top/planner" "$top/tests" "$scratch/bin" "$scratch/home" "$scratch/work"
cp "$runscript" "$top/scripts/run.sh"
printf '#!/bin/sh\n' >"$top/scripts/deps.sh"
echo 'int main() {}' >"$top/planner/main.cpp"
echo 'int test() {}' >"$top/tests/some_test.cpp"
cat >"$scratch/planner" <<'PLANNER'
#!/bin/sh
if [ "${ORG_DATA+set}" = set ]; then echo "ORG_DATA=[$ORG_DATA] $*"; else echo "ORG_DATA unset $*"; fi
PLANNER
# cmake: logs its arguments; a build prints make's progress (ninja's when
# the file "ninja" is there) and makes the three programs, or fails when
# the file "fails" is there.
cat >"$scratch/bin/cmake" <<STANDIN
#!/bin/sh
echo "\$*" >>"$scratch/cmake.log"
case "\$1" in
  --build) ;;
  *) echo "-- Configuring done"; exit 0 ;;
esac
if [ -e "$scratch/fails" ]; then echo "main.cpp:1: error: it broke"; exit 2; fi
if [ -e "$scratch/ninja" ]; then
  echo "[1/4] Building CXX object planner/main.o"; echo "[3/4] Linking CXX executable duebook"; echo "[4/4] Linking CXX executable alarmset"
else
  echo "[  8%] Building CXX object base/CMakeFiles/base.dir/retry.cpp.o"; echo "[ 52%] Building CXX object planner/main.o"
  echo "[ 52%] Building CXX object planner/menu.o"; echo "[100%] Built target duebook"
fi
for program in duebook alarmset alarmwatch; do cp "$scratch/planner" "$top/build/\$program"; done
STANDIN
chmod +x "$top/scripts/deps.sh" "$scratch/bin/cmake" "$scratch/planner"

failed=0
expect() {  # what, expected, got
  if [ "$2" != "$3" ]; then
    printf '%s: expected <%s>, got <%s>\n' "$1" "$2" "$3" >&2
    failed=1
  fi
}
# run.sh -f from the work folder; the arguments before are env's.
run() {
  (cd "$scratch/work" && env -u ORG_DATA "$@" PATH="$scratch/bin:$PATH" HOME="$scratch/home" \
    sh "$top/scripts/run.sh" -f) 2>&1 || echo "exit $?"
}
builds() { grep -c -e '--build' "$scratch/cmake.log" || true; }
newfolder() { echo "New data folder $1: the first screen will say there is no project.dat yet; the first save makes it."; }
first="Building duebook, first start only…"
again="Building duebook, its sources changed…"
cr="$(printf '\r')"

# The first start builds, with make's progress on the line that says so,
# then makes the data folder and says so before the planner starts.
home="$scratch/home/.local/share/duebook"
expect "first start, ORG_DATA unset" \
  "$first$cr$first 8%$cr$first 52%$cr$first 100%
$(newfolder "$home")
ORG_DATA=[$home] -f" "$(run)"
expect "ORG_DATA unset: the folder" "yes" "$([ -d "$home" ] && echo yes || echo no)"
built="$(grep -e '--build' "$scratch/cmake.log" | head -n 1)"
for program in duebook alarmset alarmwatchprogram; do
  case " $built " in
    *" $program "*) ;;
    *) echo "not built: $program (cmake $built)" >&2; failed=1 ;;
  esac
done

# Up to date, the folder there: the planner at once, no build, no word.
expect "up to date, folder there" "ORG_DATA=[$home] -f" "$(run)"
expect "up to date: no build" "1" "$(builds)"
rm -rf "$scratch/home/.local"

expect "ORG_DATA empty" "ORG_DATA=[] -f" "$(run ORG_DATA=)"
expect "ORG_DATA empty: no folder under HOME" "no" "$([ -e "$scratch/home/.local" ] && echo yes || echo no)"

expect "ORG_DATA set, missing" "$(newfolder "$scratch/data")
ORG_DATA=[$scratch/data] -f" "$(run ORG_DATA="$scratch/data")"
expect "ORG_DATA set: the folder" "yes" "$([ -d "$scratch/data" ] && echo yes || echo no)"
expect "ORG_DATA set, there" "ORG_DATA=[$scratch/data] -f" "$(run ORG_DATA="$scratch/data")"
expect "still no build" "1" "$(builds)"

# A changed test is not built here; a changed source is, with ninja's
# progress as a share of its steps.
sleep 1  # a modification time after the last build's
touch "$top/tests/some_test.cpp"
expect "a test changed" "ORG_DATA=[$scratch/data] -f" "$(run ORG_DATA="$scratch/data")"
expect "a test changed: no build" "1" "$(builds)"
touch "$top/planner/main.cpp" "$scratch/ninja"
expect "a source changed" "$again$cr$again 25%$cr$again 75%$cr$again 100%
ORG_DATA=[$scratch/data] -f" "$(run ORG_DATA="$scratch/data")"
expect "a source changed: built" "2" "$(builds)"
expect "built once: up to date again" "ORG_DATA=[$scratch/data] -f" "$(run ORG_DATA="$scratch/data")"

# A build that fails shows the end of its output and starts nothing.
sleep 1
touch "$top/planner/main.cpp" "$scratch/fails"
got="$(run ORG_DATA="$scratch/data")"
case "$got" in
  *"main.cpp:1: error: it broke"*"The build failed; its whole output is in $top/build/run-build.log"*"exit 1") ;;
  *) echo "a failed build: got <$got>" >&2; failed=1 ;;
esac
case "$got" in
  *ORG_DATA=*) echo "a failed build started the planner" >&2; failed=1 ;;
esac
exit "$failed"
