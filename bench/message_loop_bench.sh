#!/usr/bin/env bash
# Message loops against a raw queue: task posting and PostTaskAndReply round
# trips through the default, UI and I/O pumps (see message_loop_bench.cc).
#   bench/message_loop_bench.sh [--tasks=N] [--round-trips=N] [--pairs=N]
#                               [--pumps=default,ui,io]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/bench.sh"

bench_build message_loop_bench
bench_wine_up message_loop
wine "$BRIVO_BENCH_BUILD_DIR/bench/message_loop_bench.exe" "$@"
