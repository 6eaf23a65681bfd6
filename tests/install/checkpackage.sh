#!/bin/sh
# Makes the Debian package of a build with cpack and checks it: exactly the
# programs and their manual pages under /usr, the runtime dependencies that
# dpkg-shlibdeps found, and an install into a scratch root (dpkg --root when
# run as root, else the files unpacked) from which the programs run.
#   checkpackage.sh CPACK BUILD_DIR
set -eu
cpack="$1"
build="$2"

fail() { echo "FAIL: $*" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

programs="alarmset alarmwatch duebook"
expected="usr/bin/alarmset
usr/bin/alarmwatch
usr/bin/duebook
usr/share/man/man1/alarmset.1
usr/share/man/man1/alarmwatch.1
usr/share/man/man1/duebook.1"

"$cpack" --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 ||
  fail "cpack -G DEB failed: $(cat "$work/cpack.log")"
set -- "$work"/out/duebook_*.deb
[ $# -eq 1 ] && [ -f "$1" ] || fail "no single package in the output: $(ls "$work/out")"
package="$1"

# The files (not the folders) of the package, as dpkg-deb -c lists them.
found="$(dpkg-deb -c "$package" | awk '$1 !~ /^d/ { print $6 }' | sed 's|^\./||' | LC_ALL=C sort)"
[ "$found" = "$expected" ] || fail "the package holds:
$found"

[ "$(dpkg-deb -f "$package" Package)" = duebook ] || fail "package name"
[ "$(dpkg-deb -f "$package" Version)" = 2.21 ] || fail "version $(dpkg-deb -f "$package" Version)"
depends="$(dpkg-deb -f "$package" Depends)"
# The names of the packages depended on, one a line.
dependencies="$(echo "$depends" | tr ',' '\n' | sed 's/^ *//; s/ .*//')"
for library in libvterm0 libc6 libstdc++6; do
  echo "$dependencies" | grep -qxF "$library" || fail "Depends lacks $library: $depends"
done
dpkg-deb -I "$package" | grep -qxF " Depends: $depends" || fail "dpkg-deb -I shows no Depends line"

# Every dependency is a package this machine knows and has installed, so
# that the programs run from the scratch root.
echo "$dependencies" | while read -r dependency; do
  dpkg-query -W -f='${Status}' "$dependency" 2>/dev/null | grep -q 'install ok installed' ||
    fail "dependency $dependency is not an installed package"
done

root="$work/root"
if [ "$(id -u)" -eq 0 ]; then
  # A dpkg database of its own; the dependencies are this machine's, not
  # the scratch root's, so they are not asked for there.
  mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
  : >"$root/var/lib/dpkg/status"
  : >"$root/var/lib/dpkg/available"
  dpkg --root="$root" --force-depends --log=/dev/null -i "$package" >"$work/dpkg.log" 2>&1 ||
    fail "dpkg --root -i failed: $(cat "$work/dpkg.log")"
  dpkg --root="$root" -s duebook 2>/dev/null | grep -q '^Status: install ok installed' ||
    fail "dpkg --root does not list duebook as installed"
  for file in $expected; do
    dpkg --root="$root" -L duebook | grep -qx "/$file" || fail "dpkg -L duebook lacks /$file"
  done
else
  dpkg-deb -x "$package" "$root"
fi

for program in $programs; do
  [ -x "$root/usr/bin/$program" ] || fail "usr/bin/$program is not executable"
done
[ "$("$root/usr/bin/duebook" --version)" = "duebook 2.21" ] || fail "the installed duebook does not run"
for program in $programs; do
  page="$root/usr/share/man/man1/$program.1"
  name="$(MANWIDTH=80 man -l "$page" 2>/dev/null | sed -n '/^NAME/{n;p;q}')"
  echo "$name" | grep -Eq "^ +$program +- " || fail "$program.1 renders without its NAME line"
done

if [ "$(id -u)" -eq 0 ]; then
  dpkg --root="$root" --log=/dev/null -r duebook >"$work/dpkg.log" 2>&1 || fail "dpkg --root -r failed: $(cat "$work/dpkg.log")"
  [ ! -e "$root/usr/bin/duebook" ] || fail "dpkg -r left usr/bin/duebook"
fi
echo "package: $(basename "$package"), Depends: $depends"
