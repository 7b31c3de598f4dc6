#!/bin/sh
# run_under_wine.sh <wine> <program> [arguments...]: runs a Windows program of
# the build (a test, a build-time tool) and passes on its output, as it comes,
# and its exit code.
# The program never writes to the caller's pipe itself: a Wine helper that it
# starts (the desktop process, on its first window) inherits its descriptors
# and outlives it, and CTest would wait for that pipe to close until the entry
# timed out. It writes to a file that tail copies until the program ended.
wine=$1
shift
output=$(mktemp "${TMPDIR:-/tmp}/brivo_wine_output.XXXXXX") || exit 1
trap 'rm -f "$output"' EXIT
trap 'exit 143' TERM INT
"$wine" "$@" >"$output" 2>&1 &
program=$!
tail -s 0.1 -n +1 -f --pid="$program" "$output" &
copier=$!
wait "$program"
status=$?
wait "$copier"
exit $status
