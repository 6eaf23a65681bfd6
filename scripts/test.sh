#!/bin/sh
# Installs what is missing, builds, and runs the whole test suite: the
# normal build, the same suite built with AddressSanitizer and
# UndefinedBehaviorSanitizer, and a short run of every fuzz target.
set -eu
cd "$(dirname "$0")/.."
scripts/deps.sh
jobs="$(nproc)"

echo "== build and test"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDUEBOOK_WERROR=ON
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs" </dev/null

echo "== build and test with the sanitizers"
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DDUEBOOK_SANITIZE=ON -DDUEBOOK_WERROR=ON
cmake --build build-sanitize -j"$jobs"
# faketime is preloaded before the sanitizer runtime in some tests. A
# report ends the program with exit code 23, which no program of ours
# gives, so that a test expecting exit code 1 cannot pass over it.
ASAN_OPTIONS=verify_asan_link_order=0:abort_on_error=0:exitcode=23 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:exitcode=23 \
  ctest --test-dir build-sanitize --output-on-failure -j"$jobs" </dev/null

echo "== fuzz targets, ${FUZZ_SECONDS:-30}s each"
scripts/fuzz.sh
