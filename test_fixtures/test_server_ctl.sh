#!/bin/sh
# Starts or stops a python test server for a CTest fixture; runs on the host,
# not under wine.
#   test_server_ctl.sh start <server script> <folder> [server options...]
#   test_server_ctl.sh stop <server script> <folder>
# start: the server runs in the background; its port and process id are in
#        <folder>/port and <folder>/pid, its records in <folder>/records. Any
#        further arguments are passed on to the server (a --lifetime given
#        there replaces the default of 600 seconds).
# stop:  asks it to quit and, when it has not ended within 5 s, ends it.
set -u
if [ $# -lt 3 ]; then
  echo "usage: $0 start|stop <server script> <folder> [server options...]" >&2
  exit 2
fi
action="$1"
script="$2"
dir="$3"
shift 3

case "$action" in
start)
  rm -rf "$dir" && mkdir -p "$dir" || exit 1
  (setsid python3 "$script" --port-file "$dir/port" --pid-file "$dir/pid" \
     --record-dir "$dir/records" --lifetime 600 "$@" \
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
  echo "usage: $0 start|stop <server script> <folder> [server options...]" >&2
  exit 2
  ;;
esac
