#!/usr/bin/env bash
# Builds everything, then runs each CTest entry alone: in a fresh Wine prefix
# with a wineserver and a virtual display of its own, several entries at once.
# An entry that passes only after another one ran fails here.
#   scripts/run_tests_alone.sh [-j <entries at once, default 4>] [-R <regex>]
# Each entry's output goes to out/alone/<entry>.log; the failed ones are named
# at the end.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"

build="$BRIVO_ROOT/out/build"
alone="$BRIVO_ROOT/out/alone"

# run_alone <entry>: one entry in its own prefix and display.
run_alone() {
  local entry="$1"
  local dir="$alone/prefixes/$entry"
  local log="$alone/$entry.log"
  mkdir -p "$dir"
  # The X server chooses a free display itself: no race with other runs.
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp \
    3>"$dir/display" </dev/null >/dev/null 2>&1 &
  local xvfb=$!
  local tries=0
  while [ ! -s "$dir/display" ] && [ $tries -lt 100 ]; do
    sleep 0.1
    tries=$((tries + 1))
  done
  local status=0
  (
    DISPLAY=":$(head -n1 "$dir/display")"
    export DISPLAY
    brivo_wine_env "$dir/wineprefix"
    trap brivo_wine_down EXIT
    brivo_wine_up
    ctest --test-dir "$build" --output-on-failure --timeout 900 \
      -R "^$(printf '%s' "$entry" | sed 's/[][\.*^$+?(){}|]/\\&/g')\$"
  ) >"$log" 2>&1 || status=$?
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
  rm -rf "$dir"
  if [ "$status" = 0 ]; then
    echo "passed $entry"
  else
    echo "FAILED $entry (see $log)"
  fi
}

if [ "${1:-}" = "--one" ]; then
  run_alone "$2"
  exit 0
fi

jobs=4
regex=""
while getopts "j:R:" option; do
  case "$option" in
    j) jobs="$OPTARG" ;;
    R) regex="$OPTARG" ;;
    *) exit 2 ;;
  esac
done

brivo_setup
brivo_build "$build"
rm -rf "$alone"
mkdir -p "$alone"
# The entries' names, one a line ("  Test  #12: name").
ctest --test-dir "$build" -N ${regex:+-R "$regex"} |
  sed -n 's/^ *Test *#[0-9]*: //p' >"$alone/entries"
xargs -P "$jobs" -I{} "$0" --one {} <"$alone/entries" | tee "$alone/results"
passed=$(grep -c '^passed ' "$alone/results" || true)
failed=$(grep -c '^FAILED ' "$alone/results" || true)
echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
