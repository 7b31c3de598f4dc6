#!/usr/bin/env bash
# Runs one Windows program in the shared development prefix (out/wineprefix-dev).
#   scripts/wine_run.sh path/to/program.exe [arguments...]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"
brivo_wine_env "${BRIVO_WINEPREFIX:-$BRIVO_ROOT/out/wineprefix-dev}"
brivo_wine_up
exec wine "$@"
