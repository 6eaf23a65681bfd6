#!/bin/sh
# Installs a build into a fresh prefix and checks that exactly the three
# programs and their three manual pages arrive there, and that all pages
# render without a warning.
#   checkinstall.sh CMAKE BUILD_DIR CONFIGURED_PREFIX
set -eu
cmake="$1"
build="$2"
configured="$3"

fail() { echo "FAIL: $*" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

expected="bin/alarmset
bin/alarmwatch
bin/duebook
share/man/man1/alarmset.1
share/man/man1/alarmwatch.1
share/man/man1/duebook.1"

# Every file and link below a folder, relative and sorted.
listing() { (cd "$1" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort); }

"$cmake" --install "$build" --prefix "$work/prefix" >/dev/null
found="$(listing "$work/prefix")"
[ "$found" = "$expected" ] || fail "installed into the prefix:
$found"
for program in duebook alarmset alarmwatch; do
  [ -x "$work/prefix/bin/$program" ] || fail "bin/$program is not executable"
done

# Without --prefix the files go to the configured prefix (/usr/local unless
# the build was configured otherwise); DESTDIR keeps the test out of it.
DESTDIR="$work/dest" "$cmake" --install "$build" >/dev/null
found="$(listing "$work/dest$configured")"
[ "$found" = "$expected" ] || fail "installed without a prefix into $configured:
$found"
[ "$(listing "$work/dest")" = "$(listing "$work/dest$configured" | sed "s|^|${configured#/}/|")" ] ||
  fail "files outside $configured"

# The test checks and installs nothing: a missing man is the machine's to mend.
command -v man >/dev/null 2>&1 ||
  fail "man is missing, so the manual pages cannot be checked: install man-db (scripts/deps.sh does)"

for page in duebook alarmset alarmwatch; do
  file="$work/prefix/share/man/man1/$page.1"
  warnings="$(MANWIDTH=80 man --warnings -l "$file" 2>&1 >/dev/null)" || fail "man -l $page.1 failed: $warnings"
  [ -z "$warnings" ] || fail "man -l $page.1 warns:
$warnings"
  name="$(MANWIDTH=80 man -l "$file" 2>/dev/null | sed -n '/^NAME/{n;p;q}')"
  echo "$name" | grep -Eq "^ +$page +- " || fail "$page.1 renders without its NAME line"
done
echo "install: six files, all three pages render cleanly"
