# Shared by the benchmark scripts (bench/<name>_bench.sh).
#
# Every benchmark script builds what it needs (bench_build), prints readable
# output and, for each figure, one line
#   BENCH_ROW|<benchmark>|<measure>|<value>|<target>|<met or not met>|<spread>
# which bench/run_all.sh collects into one table. Figures are medians of
# paired runs against a reference run in the same invocation.
# shellcheck shell=bash
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/common.sh"

BRIVO_BENCH_BUILD_DIR="${BRIVO_BENCH_BUILD_DIR:-$BRIVO_ROOT/out/bench}"

# bench_build <ninja targets...>: builds into the benchmark build tree (a no-op
# when run_all.sh has built everything already).
bench_build() {
  local log status=0
  log="$(mktemp)"
  brivo_build "$BRIVO_BENCH_BUILD_DIR" "$@" >"$log" 2>&1 || status=$?
  [ "$status" = 0 ] || cat "$log" >&2
  rm -f "$log"
  return "$status"
}

# bench_wine_up <name>: a prefix and a wineserver of the benchmark's own, so
# that other Wine processes (tests of other builds) do not share its server;
# the server stops when the script exits.
bench_wine_up() {
  brivo_wine_env "${BRIVO_BENCH_WINEPREFIX:-$BRIVO_ROOT/out/wineprefix-bench-$1}"
  brivo_wine_up
  trap brivo_wine_down EXIT
}

# bench_server_up <server script> <work folder>: starts a local test server
# (test_fixtures/test_server_ctl.sh) in <work folder>/server, where it keeps
# its records, and sets bench_port. When the script exits the server and the
# benchmark's wineserver stop and the work folder goes.
bench_server_up() {
  bench_server_script="$1"
  bench_work="$2"
  trap bench_cleanup EXIT
  sh "$BRIVO_ROOT/test_fixtures/test_server_ctl.sh" start "$1" "$2/server"
  bench_port="$(cat "$2/server/port")"
}

bench_cleanup() {
  sh "$BRIVO_ROOT/test_fixtures/test_server_ctl.sh" stop \
    "$bench_server_script" "$bench_work/server" >/dev/null 2>&1 || true
  brivo_wine_down
  rm -rf "$bench_work"
}

# bench_row <benchmark> <measure> <value> <target> <met|not met> <spread>
bench_row() {
  printf 'BENCH_ROW|%s|%s|%s|%s|%s|%s\n' "$@"
}
