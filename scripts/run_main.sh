#!/usr/bin/env bash
# The main end-to-end run: builds the system and runs the demos in a fresh Wine prefix.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"
brivo_setup
brivo_need_display "$0" "$@"

build="$BRIVO_ROOT/out/build"
brivo_build "$build"

brivo_wine_env "$BRIVO_ROOT/out/main/wineprefix"
rm -rf "$WINEPREFIX"
trap brivo_wine_down EXIT
brivo_wine_up
# A silent installation of the demo browser downloaded from a local autoupdate
# server, its update from a full installer, and its uninstallation.
"$BRIVO_ROOT/test_fixtures/silent_demo/silent_demo.sh" "$build"
# A crash caught by the crash reporter and uploaded to a local collector.
"$BRIVO_ROOT/test_fixtures/crash_demo/crash_demo.sh" "$build"
# The installer window installs a package from a local autoupdate server, with
# a screenshot of each page.
"$BRIVO_ROOT/test_fixtures/interactive_demo/interactive_demo.sh" "$build"
