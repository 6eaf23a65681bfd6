#!/bin/sh
# Installs the Debian packages the build and the tests need, only those that
# are missing; uses sudo only when not run as root.
set -eu

packages="g++ cmake make pkg-config libvterm-dev libgtest-dev
libgmock-dev libbenchmark-dev faketime strace man-db clang libclang-rt-14-dev"

missing=""
for p in $packages; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing="$missing $p"
  fi
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then as_root=""; else as_root="sudo"; fi
echo "Installing:$missing"
$as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q
# shellcheck disable=SC2086
$as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $missing
