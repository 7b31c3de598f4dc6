#!/usr/bin/env bash
# Kept for existing callers: the message loop benchmark.
exec "$(dirname "${BASH_SOURCE[0]}")/message_loop_bench.sh" "$@"
