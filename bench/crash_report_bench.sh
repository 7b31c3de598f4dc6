#!/usr/bin/env bash
# Crash to report: a fake browser (test_fixtures/fake_browser) beside
# brivo_crashreporter (its test build: minidumps to a local collector)
# crashes; timed from the crash until the local crash collector
# (test_fixtures/crash_upload_server) holds the whole report
# (crash-id lookup, zipped text log, minidump), against writing the same
# process's minidump alone, just before, in the same run (see
# crash_report_bench.cc).
# Then a burst: 20 fake browsers start, join one reporter and crash at once
# (see crash_burst_bench.cc); counted are the text logs and the minidumps
# that reach the collector. The dumps are written one at a time, about 1.1 s
# each under Wine, while each browser waits at most 15 s: a figure, no
# target.
#   bench/crash_report_bench.sh [pairs (default 7)] [burst clients (default 20)]
# Target: the median of the paired ratios within 1.5x.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/bench.sh"

pairs="${1:-7}"
burst="${2:-20}"
build="$BRIVO_BENCH_BUILD_DIR"
bench_build crash_report_bench crash_burst_bench fake_browser \
  brivo_crashreporter_local_collector

bench_wine_up crash_report
work="$(mktemp -d)"
bench_server_up "$BRIVO_ROOT/test_fixtures/crash_upload_server/crash_upload_server.py" "$work"
port="$bench_port"
mkdir -p "$work/logs"
export BRIVO_CRASH_LOG_DIR="$(winepath -w "$work/logs")"

fake_browser="$(winepath -w "$build/test_fixtures/fake_browser/fake_browser.exe")"
reporter="$(winepath -w "$build/desktop/windows/crash_reporter/program/local_collector/brivo_crashreporter.exe")"

# use_collector <token> <profile folder>: a browser profile with minidumps
# beside the text logs, as in the browser's crash settings, reporting to the
# collector's records of <token>.
use_collector() {
  mkdir -p "$2"
  printf '%s' '{"browser": {"flags": {"alternative-crash-logging": 1}}}' \
    >"$2/Local State"
  export BRIVO_CRASH_SERVER_URL="http://127.0.0.1:$port/collector/$1/crash"
  export BRIVO_CRASH_COLLECTOR_URL="http://127.0.0.1:$port/collector/$1/submit"
}

echo "Crash of a fake browser to the collector holding its report (lookup," \
  "log, minidump), against its minidump alone; $pairs paired runs:"
ratios=()
for i in $(seq 1 "$pairs"); do
  token="bench$$-$i"
  profile="$work/profile-$i"
  use_collector "$token" "$profile"
  out="$(wine "$build/bench/crash_report_bench.exe" "$fake_browser" "$reporter" \
    "$(winepath -w "$profile")" "$(winepath -w "$work/server/records/$token")" 3 \
    "$(winepath -w "$work/reference-$i.dmp")" 2>"$work/stderr" | tr -d '\r')" || true
  dump="$(echo "$out" | sed -n 's/.*dump_seconds=\([0-9.]*\).*/\1/p')"
  report="$(echo "$out" | sed -n 's/.*report_seconds=\([0-9.]*\).*/\1/p')"
  bytes="$(echo "$out" | sed -n 's/.*dump_bytes=\([0-9]*\).*/\1/p')"
  if [ -z "$dump" ] || [ -z "$report" ]; then
    echo "run $i failed: $out" >&2
    cat "$work/stderr" >&2
    exit 1
  fi
  ratio="$(python3 -c "print('%.3f' % ($report / $dump))")"
  ratios+=("$ratio")
  echo "  pair $i: minidump alone $(python3 -c "print('%.0f' % ($dump * 1000))") ms" \
    "($bytes bytes), crash to report $(python3 -c "print('%.0f' % ($report * 1000))") ms," \
    "ratio ${ratio}x"
  rm -f "$work/reference-$i.dmp"
done

python3 - "${ratios[@]}" <<'PY'
import statistics, sys
ratios = [float(r) for r in sys.argv[1:]]
median = statistics.median(ratios)
met = "met" if median <= 1.5 else "not met"
spread = "%.2fx-%.2fx" % (min(ratios), max(ratios))
print("Crash to report / minidump alone: median %.2fx over %d pairs (%s), "
      "target <= 1.5x: %s" % (median, len(ratios), spread, met))
print("BENCH_ROW|crash_report|crash_to_report_vs_minidump|%.2fx|<= 1.5x|%s|%s"
      % (median, met, spread))
PY

echo "Burst: $burst fake browsers start, register and crash at once against one reporter:"
token="bench$$-burst"
profile="$work/profile-burst"
use_collector "$token" "$profile"
out="$(wine "$build/bench/crash_burst_bench.exe" "$fake_browser" "$reporter" \
  "$(winepath -w "$profile")" "$burst" 2>"$work/stderr" | tr -d '\r' |
  grep '^clients=')" || true
if [ -z "$out" ]; then
  echo "burst failed: $out" >&2
  cat "$work/stderr" >&2
  exit 1
fi
python3 - "$work/server/records/$token" "$out" <<'PY'
import os, sys
folder, out = sys.argv[1], sys.argv[2]
fields = dict(item.split("=") for item in out.split())
names = os.listdir(folder) if os.path.isdir(folder) else []
def parts(suffix, check):
    count = 0
    for name in names:
        if name.endswith("-" + suffix):
            with open(os.path.join(folder, name), "rb") as f:
                count += check(f.read())
    return count
# A zipped text log, and a minidump as written.
logs = parts("file", lambda data: data[:2] == b"PK")
dumps = parts("upload_file_minidump", lambda data: data[:4] == b"MDMP")
clients = int(fields["clients"])
print("  %s of %d crashed, reported: %d text logs, %d minidumps; "
      "%.1f s until the reporter ended" % (fields["crashed"], clients, logs,
                                           dumps, float(fields["seconds"])))
print("BENCH_ROW|crash_report|burst of %d crashes: reported with text log / "
      "minidump|%d / %d|-|-|%s crashed" % (clients, logs, dumps,
                                              fields["crashed"]))
PY
