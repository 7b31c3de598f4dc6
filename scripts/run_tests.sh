#!/usr/bin/env bash
# Builds everything and runs all tests under Wine in a fresh 32-bit prefix.
#   scripts/run_tests.sh [ctest arguments, e.g. -R base_strings]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"
brivo_setup
brivo_need_display "$0" "$@"

build="$BRIVO_ROOT/out/build"
brivo_build "$build"

brivo_wine_env "$build/wineprefix"
rm -rf "$WINEPREFIX"
trap brivo_wine_down EXIT
brivo_wine_up
ctest --test-dir "$build" -j"$(nproc)" --output-on-failure --timeout 900 "$@"
