#!/bin/sh
# Installs the Debian packages the build and the tests need, only those that
# are missing; uses sudo only when not run as root.
set -eu

packages="g++ cmake make pkg-config libvterm-dev libgtest-dev
libgmock-dev libbenchmark-dev faketime strace man-db clang
libical-dev radicale vdirsyncer todoman python3-caldav
python3-icalendar dpkg-dev file git util-linux tzdata"

if [ "$(id -u)" -eq 0 ]; then as_root=""; else as_root="sudo"; fi
updated=""

# Installs those of the named packages that are not installed yet.
installmissing() {
  missing=""
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing="$missing $p"
    fi
  done
  [ -z "$missing" ] && return 0
  echo "Installing:$missing"
  if [ -z "$updated" ]; then
    $as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q
    updated=1
  fi
  # shellcheck disable=SC2086
  $as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $missing
}

# shellcheck disable=SC2086
installmissing $packages

# The fuzzer and sanitizer runtimes come in a package named after clang's
# major version, so it is chosen once clang is there.
clangmajor="$(clang -dumpversion | cut -d. -f1)"
case "$clangmajor" in
  ''|*[!0-9]*) echo "deps.sh: cannot tell the version of clang ($(clang -dumpversion))" >&2; exit 1 ;;
esac
installmissing "libclang-rt-$clangmajor-dev"
