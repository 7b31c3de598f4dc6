#!/usr/bin/env bash
# The crash reporting part of the main run: a fake browser starts
# brivo_crashreporter (the test build, whose minidumps may go to a local
# collector), crashes, and the reporter writes, zips and uploads the crash to
# a local collector, whose records are then printed.
#   crash_demo.sh <build dir>
# Runs in the Wine prefix of the caller (WINEPREFIX and a running wineserver).
set -euo pipefail
build="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
fixtures="$(dirname "$here")"
server_dir="$build/crash_demo/collector"
collector_ctl="$fixtures/test_server_ctl.sh"
collector="$fixtures/crash_upload_server/crash_upload_server.py"

sh "$collector_ctl" start "$collector" "$server_dir"
trap 'sh "$collector_ctl" stop "$collector" "$server_dir"' EXIT
port="$(cat "$server_dir/port")"
token="demo"

# The browser's profile, with minidumps switched on beside the text logs.
profile="$WINEPREFIX/drive_c/brivo_demo_profile"
rm -rf "$profile"
mkdir -p "$profile"
printf '%s' '{"browser": {"flags": {"alternative-crash-logging": 1}}}' \
  >"$profile/Local State"

# Lookups and uploads go to the local collector only.
export BRIVO_CRASH_SERVER_URL="http://127.0.0.1:$port/collector/$token/crash"
export BRIVO_CRASH_COLLECTOR_URL="http://127.0.0.1:$port/collector/$token/submit"

reporter="$(winepath -w "$build/desktop/windows/crash_reporter/program/local_collector/brivo_crashreporter.exe")"
echo
echo "== A browser process crashes (access violation) =="
status=0
wine "$build/test_fixtures/fake_browser/fake_browser.exe" --crash=access-violation \
  --reporter="$reporter" --user-data-dir='C:\brivo_demo_profile' || status=$?
printf "fake browser ended (exit status %d)\n" "$status"

# The reporter uploads after the browser's end: wait for the lookup and both
# uploads (at most a minute).
python3 "$here/print_collector_records.py" "$server_dir/records/$token" \
  --wait 60 --count 3
