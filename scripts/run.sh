#!/bin/sh
# Builds the planner and its alarm programs and starts the planner on a
# data folder of its own: ORG_DATA (created when missing), or
# ~/.local/share/duebook when ORG_DATA is not set. ORG_DATA set but empty
# stays so: the planner then uses the current directory.
# Arguments are passed on to duebook (for instance -f).
set -eu
top="$(cd "$(dirname "$0")/.." && pwd)"
# The installer only when something the build needs is missing.
if ! command -v cmake >/dev/null || ! command -v g++ >/dev/null || ! pkg-config --exists vterm 2>/dev/null; then
  "$top/scripts/deps.sh"
fi
cmake -S "$top" -B "$top/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$top/build" -j"$(nproc)" --target duebook alarmset alarmwatchprogram >/dev/null
: "${ORG_DATA=$HOME/.local/share/duebook}"
if [ -n "$ORG_DATA" ]; then mkdir -p "$ORG_DATA"; fi
export ORG_DATA
exec "$top/build/duebook" "$@"
