#!/bin/sh
# Builds the planner and starts it on a data folder of its own: ORG_DATA,
# or ~/.local/share/duebook when ORG_DATA is not set (created when missing).
# Arguments are passed on to duebook (for instance -f).
set -eu
top="$(cd "$(dirname "$0")/.." && pwd)"
"$top/scripts/deps.sh"
cmake -S "$top" -B "$top/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$top/build" -j"$(nproc)" --target duebook alarmset >/dev/null
: "${ORG_DATA:=$HOME/.local/share/duebook}"
mkdir -p "$ORG_DATA"
export ORG_DATA
exec "$top/build/duebook" "$@"
