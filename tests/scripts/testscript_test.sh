#!/bin/sh
# scripts/test.sh with stand-ins for deps.sh, cmake, ctest and fuzz.sh: its
# last line sums the tests of both CTest runs and the fuzz targets ("N
# passed, N failed"; skipped and disabled tests are neither, a build that
# failed is one failed), every part runs after one that failed, and the
# exit status is 0 only when nothing failed.
set -eu
testscript="$1"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
top="$scratch/top"
mkdir -p "$top/scripts" "$scratch/bin"
cp "$testscript" "$top/scripts/test.sh"
printf '#!/bin/sh\n' >"$top/scripts/deps.sh"
# What a case makes the stand-ins do is in files of the case folder:
# fails-<build folder> makes that build fail; tests-<build folder> holds
# the CTest run's statuses, one a line; fuzz holds the fuzz targets'
# results ("build" alone: the fuzz build fails).
cat >"$scratch/bin/cmake" <<STANDIN
#!/bin/sh
[ "\$1" = --build ] && [ -e "\$CASE/fails-\$2" ] && { echo "error: \$2 broke"; exit 2; }
exit 0
STANDIN
cat >"$scratch/bin/ctest" <<STANDIN
#!/bin/sh
echo "ctest \$*" >>"\$CASE/ran"
while [ \$# -gt 0 ]; do
  case "\$1" in
    --test-dir) dir="\$2"; shift ;;
    --output-junit) junit="\$2"; shift ;;
  esac
  shift
done
{
  echo '<testsuite name="(empty)"'
  while read -r status; do
    if [ "\$status" = missing ]; then
      echo '  <testcase name="t" status="notrun">'
      echo '    <skipped message="Unable to find executable"/>'
    else
      echo "  <testcase name=\"t\" status=\"\$status\">"
    fi
    # What a test printed is no status of its own.
    echo '    <system-out>status="fail" status="run" &lt;skipped message="Unable to find executable"/></system-out>'
  done <"\$CASE/tests-\$dir"
  echo '</testsuite>'
} >"\$junit"
! grep -q -e fail -e missing "\$CASE/tests-\$dir"
STANDIN
cat >"$top/scripts/fuzz.sh" <<'STANDIN'
#!/bin/sh
echo "fuzz" >>"$CASE/ran"
[ "$(cat "$CASE/fuzz")" = build ] && { echo "fuzz build broke"; exit 1; }
cat "$CASE/fuzz" >>"$FUZZ_RESULTS"
! grep -q failed "$CASE/fuzz"
STANDIN
chmod +x "$top/scripts/deps.sh" "$top/scripts/fuzz.sh" "$scratch/bin/cmake" "$scratch/bin/ctest"

failed=0
# A case: its name, the files for the stand-ins (name=lines, "|" between
# lines), the last line expected and the exit status expected (0, or
# "nonzero").
testcase() {
  name="$1" last="$3" exitwanted="$4"
  CASE="$scratch/$name"
  mkdir -p "$CASE"
  printf 'run\nrun\nrun\nnotrun\n' >"$CASE/tests-build"
  printf 'run\nrun\nrun\n' >"$CASE/tests-build-sanitize"
  printf 'passed\npassed\npassed\npassed\npassed\n' >"$CASE/fuzz"
  for file in $2; do
    printf '%s\n' "${file#*=}" | tr '|' '\n' >"$CASE/${file%%=*}"
  done
  export CASE
  code=0
  out="$(PATH="$scratch/bin:$PATH" sh "$top/scripts/test.sh" 2>&1)" || code=$?
  got="$(printf '%s\n' "$out" | tail -n 1)"
  if [ "$got" != "$last" ]; then
    echo "$name: last line <$got>, expected <$last>" >&2
    failed=1
  fi
  case "$exitwanted:$code" in
    0:0 | nonzero:[1-9]*) ;;
    *) echo "$name: exit status $code, expected $exitwanted" >&2; failed=1 ;;
  esac
  # Every part ran: both CTest runs (unless their build failed) and the fuzzers.
  for part in "--test-dir build " "--test-dir build-sanitize " "fuzz"; do
    case "$part" in
      *build-sanitize*) [ -e "$CASE/fails-build-sanitize" ] && continue ;;
      *build*) [ -e "$CASE/fails-build" ] && continue ;;
    esac
    grep -q -e "$part" "$CASE/ran" || { echo "$name: did not run $part" >&2; failed=1; }
  done
}

testcase all_clean "" "11 passed, 0 failed" 0
testcase a_test_failed "tests-build=run|fail|run|notrun" "10 passed, 1 failed" nonzero
testcase a_test_timed_out_under_the_sanitizers "tests-build-sanitize=run|fail|fail" "9 passed, 2 failed" nonzero
testcase skipped_and_disabled_are_neither "tests-build=run|notrun|disabled" "9 passed, 0 failed" 0
testcase a_test_program_missing "tests-build=run|missing|run" "10 passed, 1 failed" nonzero
testcase a_fuzz_finding "fuzz=passed|failed|passed|passed|passed" "10 passed, 1 failed" nonzero
testcase the_fuzz_build_failed "fuzz=build" "6 passed, 1 failed" nonzero
testcase the_build_failed "fails-build=" "8 passed, 1 failed" nonzero
testcase the_sanitizer_build_failed "fails-build-sanitize=" "8 passed, 1 failed" nonzero
exit "$failed"
