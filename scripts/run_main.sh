#!/usr/bin/env bash
# The main end-to-end run: builds the system and runs the demos in a fresh Wine prefix.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"
brivo_setup
brivo_need_display "$0" "$@"

build="$BRIVO_ROOT/out/build"
brivo_build "$build"

# The deliverables as shipped: their debug information is in <file>.debug
# beside them, named by their .gnu_debuglink.
echo
echo "== The deliverables =="
for file in desktop/launcher/installer/dravmoor_installer_lib.dll \
  desktop/windows/crash_reporter/program/brivo_crashreporter.exe \
  desktop/xp_installer/xp_dravmoor_installer_lib.dll; do
  stat -c '%n %s' "$build/$file" "$build/$file.debug" | awk '
    { name[NR] = $1; sub(/.*\//, "", name[NR]); size[NR] = $2 / 1048576 }
    END { printf "%-30s %4.1f MiB, debug information %5.1f MiB in %s\n",
          name[1], size[1], size[2], name[2] }'
done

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
