#!/usr/bin/env bash
# The silent installation's part of the main run: the user's installer (the
# test host with the installer library, pointing at a local autoupdate
# server) downloads the signed demo browser package and installs it
# silently; an installer that carries version 2 as its payload updates it;
# the uninstall entry's command removes it. After each run the script shows
# the installed tree, "installation_status.xml", the registry entries, the
# shortcuts, the scheduled task, the statistics the server received and the
# installer's log.
#   silent_demo.sh <build dir>
# Runs in the Wine prefix of the caller (WINEPREFIX and a running
# wineserver).
set -euo pipefail
build="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
fixtures="$(dirname "$here")"
server_dir="$build/silent_demo/server"
server_ctl="$fixtures/test_server_ctl.sh"
server="$fixtures/autoupdate_server/autoupdate_server.py"
demo="$build/test_fixtures/silent_demo"
token="demo"

sh "$server_ctl" start "$server" "$server_dir" --serve-dir "$demo/packages" \
  --package brivo_package_v1.exe
trap 'sh "$server_ctl" stop "$server" "$server_dir"' EXIT
port="$(cat "$server_dir/port")"
autoupdate_url="http://localhost:$port/t/$token/"

w() { winepath -w "$1"; }
c="$WINEPREFIX/drive_c"
installers="$c/brivo_demo_installers"
install_folder='C:\brivo_silent\Brivo'
install_dir="$c/brivo_silent/Brivo"
rm -rf "$installers" "$c/brivo_silent"
mkdir -p "$installers"
cp "$build/desktop/launcher/installer/dravmoor_installer_lib.dll" "$installers/"
host="$(w "$build/test_fixtures/installer_host/package_installer_host.exe")"
# The small installer that downloads the package, and the full one that
# carries version 2.
wine "$build/test_fixtures/installer_packages/make_installer.exe" "$host" \
  "$(w "$installers/brivo_installer.exe")" "--autoupdate-url=$autoupdate_url"
wine "$build/test_fixtures/installer_packages/make_installer.exe" "$host" \
  "$(w "$installers/brivo_installer_full_v2.exe")" \
  "--autoupdate-url=$autoupdate_url" \
  "--payload=$(w "$build/test_fixtures/demo_browser/demo_package_v2.7z")"
# The installer's working folder, where it writes its log and downloads the
# package. The downloaded package is a test host too: it needs the library
# beside it to answer the installer's version probes.
temp="$(winepath -u "$(wine cmd /c echo %TEMP% | tr -d '\r')")"
working_folder="$temp/Brivo Installer"
mkdir -p "$working_folder"
cp "$build/desktop/launcher/installer/dravmoor_installer_lib.dll" "$working_folder/"

# The installer's processes (front end, backends, the package's installer)
# have all ended.
wait_for_installers() {
  local i=0
  while pgrep -f 'brivo_installer|\\installer\.exe|cmd.*k\.bat' >/dev/null &&
    [ $i -lt 600 ]; do
    sleep 0.1
    i=$((i + 1))
  done
}

query() {
  local text
  if text="$(wine reg query "$1" /s 2>/dev/null)"; then
    printf '%s\n' "$text" | tr -d '\r' | sed '/^$/d; s/^/    /'
  else
    echo "    (no key $1)"
  fi
}

show_state() {
  echo "-- installed tree ($install_folder)"
  if [ -d "$install_dir" ]; then
    (cd "$install_dir" && find . -mindepth 1 | sort | sed 's/^\.\//    /')
  else
    echo "    (no folder)"
  fi
  echo "-- installation_status.xml"
  if [ -f "$install_dir/installation_status.xml" ]; then
    sed 's/^/    /' "$install_dir/installation_status.xml"
    echo
  else
    echo "    (none)"
  fi
  echo "-- registry"
  query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Brivo 38.0.2220.62'
  query 'HKCU\Software\Microsoft\Windows\CurrentVersion\App Paths\brivo.exe'
  query 'HKCU\Software\Clients\StartMenuInternet\BrivoStable\shell'
  query 'HKCU\Software\Classes\BrivoStable\shell'
  query 'HKCU\Software\Classes\.html\OpenWithProgIDs'
  echo "-- shortcuts"
  (cd "$c/users" && find . -iname 'Brivo*.lnk' | sort | sed 's/^\.\//    /')
  echo "-- scheduled tasks"
  (cd "$c/windows" && find . -maxdepth 3 -type f -ipath './*tasks/*' || true) |
    sed 's/^\.\//    /'
  echo "-- the installed browser, started by its launcher"
  if [ -f "$install_dir/launcher.exe" ]; then
    wine "$install_dir/launcher.exe" 2>/dev/null | tr -d '\r' | sed 's/^/    /'
  else
    echo "    (no launcher)"
  fi
}

show_stats_and_log() {
  echo "-- statistics the autoupdate server received"
  python3 - "$port" "$token" <<'PY'
import json, sys, urllib.request
opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
log = json.load(opener.open(
    "http://127.0.0.1:%s/control/%s/log" % (sys.argv[1], sys.argv[2]), timeout=10))
feedback = [r for r in log if r["path"].startswith("/netinstaller/feedback")]
if not feedback:
    print("    (none)")
else:
    document = json.loads(feedback[-1]["body"])
    for line in json.dumps(document, indent=2, sort_keys=True).splitlines():
        print("    " + line)
print("-- requests: " + ", ".join(
    "%s %s %s" % (r["method"], r["path"], r["status"]) for r in log))
PY
  echo "-- the installer's log (last lines of the newest)"
  local log
  log="$(ls -t "$working_folder/"*.log 2>/dev/null | head -n1 || true)"
  if [ -n "$log" ]; then
    echo "    $(basename "$log")"
    tail -n 12 "$log" | tr -d '\r' | sed 's/^/    /'
  else
    echo "    (none)"
  fi
}

switches="--silent --installfolder=$install_folder --allusers=0 --desktopshortcut=0"
run() {
  local status=0
  wine "$@" >>"$build/silent_demo/installer_output.log" 2>&1 || status=$?
  wait_for_installers
  echo "$(basename "$1") ended (exit status $status)"
}
: >"$build/silent_demo/installer_output.log"

echo
echo "== Silent installation: the installer downloads the package from the local autoupdate server =="
# shellcheck disable=SC2086
run "$installers/brivo_installer.exe" $switches
show_state
show_stats_and_log

echo
echo "== Silent update: version 2 over version 1, from the installer's own payload =="
# shellcheck disable=SC2086
run "$installers/brivo_installer_full_v2.exe" $switches
show_state
show_stats_and_log

echo
echo "== Silent uninstall: the uninstall entry's command =="
# The installed package's installer knows no local server: no statistics.
run "$install_dir/launcher.exe" /uninstall --silent --enable-installer-stats=0
# k.bat removes what the running uninstaller could not.
i=0
while [ -e "$install_dir/k.bat" ] && [ $i -lt 300 ]; do
  sleep 0.1
  i=$((i + 1))
done
show_state
if [ -n "$(ls -A "$install_dir" 2>/dev/null)" ]; then
  echo "(k.bat waits for the uninstaller's processes with TASKLIST and FIND /C, which"
  echo " Wine 8 lacks: here it runs at once, and the files of processes still"
  echo " running stay behind.)"
fi
