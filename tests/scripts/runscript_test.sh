#!/bin/sh
# scripts/run.sh with stand-ins for deps.sh, cmake and the planner: the
# programs it builds, and the ORG_DATA it starts the planner with (unset:
# the data folder under HOME, created; set but empty: left empty, the
# current directory, as the planner takes it; set: that folder, created).
set -eu
runscript="$1"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/top/scripts" "$scratch/top/build" "$scratch/bin" "$scratch/home" "$scratch/work"
cp "$runscript" "$scratch/top/scripts/run.sh"
printf '#!/bin/sh\n' >"$scratch/top/scripts/deps.sh"
printf '#!/bin/sh\necho "$*" >>"%s/cmake.log"\n' "$scratch" >"$scratch/bin/cmake"
cat >"$scratch/top/build/duebook" <<'PLANNER'
#!/bin/sh
if [ "${ORG_DATA+set}" = set ]; then echo "ORG_DATA=[$ORG_DATA] $*"; else echo "ORG_DATA unset $*"; fi
PLANNER
chmod +x "$scratch/top/scripts/deps.sh" "$scratch/bin/cmake" "$scratch/top/build/duebook"

failed=0
expect() {  # what, expected, got
  if [ "$2" != "$3" ]; then
    echo "$1: expected <$2>, got <$3>" >&2
    failed=1
  fi
}
# run.sh -f from the work folder; the arguments before are env's.
run() {
  (cd "$scratch/work" && env -u ORG_DATA "$@" PATH="$scratch/bin:$PATH" HOME="$scratch/home" \
    sh "$scratch/top/scripts/run.sh" -f) 2>&1 || echo "exit $?"
}

expect "ORG_DATA unset" "ORG_DATA=[$scratch/home/.local/share/duebook] -f" "$(run)"
expect "ORG_DATA unset: the folder" "yes" "$([ -d "$scratch/home/.local/share/duebook" ] && echo yes || echo no)"
rm -rf "$scratch/home/.local"

expect "ORG_DATA empty" "ORG_DATA=[] -f" "$(run ORG_DATA=)"
expect "ORG_DATA empty: no folder under HOME" "no" "$([ -e "$scratch/home/.local" ] && echo yes || echo no)"

expect "ORG_DATA set" "ORG_DATA=[$scratch/data] -f" "$(run ORG_DATA="$scratch/data")"
expect "ORG_DATA set: the folder" "yes" "$([ -d "$scratch/data" ] && echo yes || echo no)"

built="$(grep -e '--build' "$scratch/cmake.log" | head -n 1)"
for program in duebook alarmset alarmwatchprogram; do
  case " $built " in
    *" $program "*) ;;
    *) echo "not built: $program (cmake $built)" >&2; failed=1 ;;
  esac
done
exit "$failed"
