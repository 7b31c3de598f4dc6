#!/usr/bin/env bash
# Builds the message loop benchmark and runs it under Wine in a prefix of its
# own (its own wineserver, so that other Wine processes do not disturb it).
#   bench/run_bench.sh [tasks] [round_trips] [repetitions]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/lib/common.sh"

build_dir="${BRIVO_BENCH_BUILD_DIR:-$BRIVO_ROOT/out/bench}"
brivo_build "$build_dir" message_loop_bench

brivo_wine_env "${BRIVO_BENCH_WINEPREFIX:-$BRIVO_ROOT/out/wineprefix-bench}"
brivo_wine_up
trap brivo_wine_down EXIT
wine "$build_dir/bench/message_loop_bench.exe" "$@"
