#!/bin/sh
# Installs what is missing, builds, and runs the whole test suite: the
# normal build, the same suite built with AddressSanitizer and
# UndefinedBehaviorSanitizer, and a short run of every fuzz target. Each
# part runs even when one before it failed. The last line is the verdict,
# "N passed, N failed": the tests of both CTest runs and the fuzz targets
# (one that ran clean passed), a build that failed counted as one failed.
# The exit status is 0 only when nothing failed.
set -eu
cd "$(dirname "$0")/.."
scripts/deps.sh
jobs="$(nproc)"
counts="$(mktemp -d)"
trap 'rm -rf "$counts"' EXIT
passed=0
failed=0
status=0

# The lines of the file that hold the text; 0 without the file.
lines() {
  if [ -e "$2" ]; then grep -c -e "$1" "$2" || true; else echo 0; fi
}

# Adds the tests of a CTest run from its JUnit report (a skipped or
# disabled test neither passed nor failed, but one whose program is missing
# failed, as CTest counts it); without a report (the build failed) the run
# counts as one failure. Only the report's own tags are read: a "<" in a
# test's output is escaped there, its quotes are not.
addctest() {
  if [ -s "$1" ]; then
    passed=$((passed + $(lines '<testcase .*status="run"' "$1")))
    failed=$((failed + $(lines '<testcase .*status="fail"' "$1")))
    failed=$((failed + $(lines '<skipped message="Unable to find executable"' "$1")))
  else
    failed=$((failed + 1))
  fi
}

echo "== build and test"
if cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDUEBOOK_WERROR=ON &&
  cmake --build build -j"$jobs"; then
  ctest --test-dir build --output-on-failure -j"$jobs" --output-junit "$counts/tests.xml" </dev/null || status=1
else
  echo "The build failed."
  status=1
fi
addctest "$counts/tests.xml"

echo "== build and test with the sanitizers"
if cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DDUEBOOK_SANITIZE=ON -DDUEBOOK_WERROR=ON &&
  cmake --build build-sanitize -j"$jobs"; then
  # faketime is preloaded before the sanitizer runtime in some tests. A
  # report ends the program with exit code 23, which no program of ours
  # gives, so that a test expecting exit code 1 cannot pass over it.
  ASAN_OPTIONS=verify_asan_link_order=0:abort_on_error=0:exitcode=23 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:exitcode=23 \
    ctest --test-dir build-sanitize --output-on-failure -j"$jobs" --output-junit "$counts/sanitized.xml" </dev/null ||
    status=1
else
  echo "The build with the sanitizers failed."
  status=1
fi
addctest "$counts/sanitized.xml"

echo "== fuzz targets, ${FUZZ_SECONDS:-30}s each"
if ! FUZZ_RESULTS="$counts/fuzz" scripts/fuzz.sh; then
  status=1
  # A failure that is no target's (the fuzz build) counts as one.
  [ "$(lines failed "$counts/fuzz")" -gt 0 ] || failed=$((failed + 1))
fi
passed=$((passed + $(lines passed "$counts/fuzz")))
failed=$((failed + $(lines failed "$counts/fuzz")))

echo "$passed passed, $failed failed"
[ "$status" -eq 0 ] && [ "$failed" -eq 0 ]
