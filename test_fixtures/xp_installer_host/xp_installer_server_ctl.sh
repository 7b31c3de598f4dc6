#!/bin/sh
# Starts or stops the legacy-Windows downloader test server for a CTest
# fixture; runs on the host, not under wine.
#   xp_installer_server_ctl.sh start <folder> <served folder> | stop <folder>
# start: the server runs in the background; its port and process id are in
#        <folder>/port and <folder>/pid, its records in <folder>/records.
# stop:  asks it to quit and, when it has not ended within 5 s, ends it.
set -u
action="$1"
dir="$2"
script="$(dirname "$0")/xp_installer_server.py"

case "$action" in
start)
  rm -rf "$dir" && mkdir -p "$dir" || exit 1
  (setsid python3 "$script" --port-file "$dir/port" --pid-file "$dir/pid" \
     --record-dir "$dir/records" --serve-dir "$3" --lifetime 600 \
     </dev/null >"$dir/server.log" 2>&1 &)
  i=0
  while [ ! -s "$dir/port" ] && [ $i -lt 100 ]; do
    sleep 0.1
    i=$((i + 1))
  done
  test -s "$dir/port"
  ;;
stop)
  port="$(cat "$dir/port" 2>/dev/null)"
  pid="$(cat "$dir/pid" 2>/dev/null)"
  if [ -n "$port" ]; then
    python3 - "$port" <<'PY' || true
import sys, urllib.request
opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
opener.open("http://127.0.0.1:%s/quit" % sys.argv[1], timeout=5).read()
PY
  fi
  [ -n "$pid" ] || exit 0
  i=0
  while kill -0 "$pid" 2>/dev/null; do
    if [ $i -ge 50 ]; then
      kill "$pid" 2>/dev/null
      break
    fi
    sleep 0.1
    i=$((i + 1))
  done
  exit 0
  ;;
*)
  echo "usage: $0 start <folder> <served folder> | stop <folder>" >&2
  exit 2
  ;;
esac
