#!/usr/bin/env bash
# The interactive installer's part of the main run: the installer window,
# driven by a program that plays the user (clicks sent as messages), installs
# a small browser package from a local autoupdate server; a second installer
# whose download fails shows the error page. A screenshot of each page the
# runs pass is saved; the demo fails when one is missing or unpainted.
#   interactive_demo.sh <build dir>
# Runs in the Wine prefix of the caller (WINEPREFIX and a running
# wineserver) under an X display.
set -euo pipefail
build="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
fixtures="$(dirname "$here")"
server_dir="$build/interactive_demo/server"
server_ctl="$fixtures/test_server_ctl.sh"
server="$fixtures/autoupdate_server/autoupdate_server.py"
demo="$build/test_fixtures/interactive_demo"
shots="$build/screenshots/interactive_demo"

sh "$server_ctl" start "$server" "$server_dir" --serve-dir "$demo/packages" \
  --package demo_browser_package.exe
trap 'sh "$server_ctl" stop "$server" "$server_dir"' EXIT
port="$(cat "$server_dir/port")"

# The user's installer: the test host pointing at the local server, with the
# installer library beside it. The host that exits with 0 on success, as the
# installer runner expects of its backend (the installer is its own backend
# while the package is not there).
installer_dir="$WINEPREFIX/drive_c/brivo_demo_installer"
rm -rf "$installer_dir" "$shots" "$WINEPREFIX/drive_c/brivo_demo"
mkdir -p "$installer_dir" "$shots"
cp "$build/desktop/launcher/installer/dravmoor_installer_lib.dll" "$installer_dir/"
w() { winepath -w "$1"; }
wine "$build/test_fixtures/installer_packages/make_installer.exe" \
  "$(w "$build/test_fixtures/installer_host/package_installer_host.exe")" \
  "$(w "$installer_dir/brivo_installer.exe")" \
  "--autoupdate-url=http://127.0.0.1:$port/"
# Under Xvfb no window manager runs: unmanaged windows go away at once.
wine reg add 'HKCU\Software\Wine\AppDefaults\brivo_installer.exe\X11 Driver' \
  /v Managed /t REG_SZ /d N /f >/dev/null 2>&1

switches="--language=en --allusers=0 --setdefaultbrowser=0 --launchbrivo=0 --desktopshortcut=0 \
--startmenushortcut=0 --quicklaunchshortcut=0 --pintotaskbar=0"
driver="$build/test_fixtures/interactive_demo/interactive_demo_driver.exe"
# The installer processes' own output.
installer_output="$build/interactive_demo/installer_output.log"
: >"$installer_output"
# The driver's exit status: the installer's, or its own failure (10: a page
# did not come, 11: a screenshot was not saved or is unpainted).
screenshots_missing=0
note_driver_status() {
  case "$1" in 10 | 11) screenshots_missing=1 ;; esac
}

echo
echo "== The interactive installer installs a package from the local autoupdate server =="
status=0
wine "$driver" -- "$(w "$installer_dir/brivo_installer.exe")" "$(w "$shots")" \
  install "$switches --installfolder=C:\\brivo_demo\\Brivo" \
  2>>"$installer_output" || status=$?
note_driver_status "$status"
printf "installation ended (exit status %d); installed: %s\n" "$status" \
  "$(cd "$WINEPREFIX/drive_c/brivo_demo/Brivo" 2>/dev/null && ls | tr '\n' ' ')"

echo
echo "== The package cannot be downloaded: the error page =="
python3 - "$port" <<'PY'
import json, sys, urllib.request
opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
fault = {"kind": "status", "status": 404, "match": "/netinstaller/", "count": -1}
opener.open(urllib.request.Request(
    "http://127.0.0.1:%s/control/broken/faults" % sys.argv[1],
    data=json.dumps(fault).encode(), method="POST"), timeout=10).read()
PY
wine "$build/test_fixtures/installer_packages/make_installer.exe" \
  "$(w "$build/test_fixtures/installer_host/package_installer_host.exe")" \
  "$(w "$installer_dir/brivo_installer.exe")" \
  "--autoupdate-url=http://127.0.0.1:$port/t/broken/"
status=0
wine "$driver" -- "$(w "$installer_dir/brivo_installer.exe")" "$(w "$shots")" \
  error "$switches --installfolder=C:\\brivo_demo\\Broken \
--enable-installer-stats=0" 2>>"$installer_output" || status=$?
note_driver_status "$status"
printf "installer ended (exit status %d)\n" "$status"

echo
echo "Screenshots of the installer's pages: $shots"
ls "$shots"
if [ "$screenshots_missing" -ne 0 ]; then
  echo "A page's screenshot is missing or unpainted (see above)" >&2
  exit 1
fi
