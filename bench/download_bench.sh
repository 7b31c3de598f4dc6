#!/usr/bin/env bash
# Download benchmark of the installer's WinINet downloader (under Wine)
# against curl, both fetching the same file from the local autoupdate test
# server on loopback in the same run, plus a download cut at half its length
# and resumed. Each run also times a bare WinINet loop (wininet_loop_bench.cc:
# the downloader's use of WinINet without the downloader), which tells the
# downloader's own cost apart from Wine's WinINet.
#   bench/download_bench.sh [runs (default 9)] [megabytes (default 200)]
# Prints readable results and rows of the form
#   BENCH_ROW|<benchmark>|<measure>|<value>|<target>|<met or not met>|<spread>
# Targets: the downloader's throughput at least 0.8x curl's (median of the
# paired ratios); a resumed download fetches at most one read (the largest,
# 4 MiB) twice. Every file fetched must equal the reference (the server's
# blob, fetched once by curl first): a fetch that fails or differs is never
# timed, and the benchmark ends with a row naming the fetcher and the run.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/bench.sh"

pairs="${1:-9}"
megabytes="${2:-200}"
size=$((megabytes * 1024 * 1024))
build="$BRIVO_BENCH_BUILD_DIR"
bench_build download_bench wininet_loop_bench

bench_wine_up download
work="$(mktemp -d /dev/shm/download_bench.XXXXXX 2>/dev/null || mktemp -d)"
bench_server_up "$BRIVO_ROOT/test_fixtures/autoupdate_server/autoupdate_server.py" "$work"
base="http://127.0.0.1:$bench_port"

# The reference content: the server's generated blob, fetched once (this
# also makes the server build and cache it before the timed runs).
curl -s --noproxy '*' -o "$work/reference" "$base/blob/$size"
reference_sha="$(sha256sum "$work/reference" | cut -d' ' -f1)"
[ "$(stat -c %s "$work/reference")" = "$size" ] || { echo "reference fetch failed" >&2; exit 1; }

# fail <who> <when> <what> <detail>: a fetch that failed or whose file is
# not the reference is never timed; the benchmark ends with a row naming it.
fail() {
  echo "$1 download $3 in $2: $4" >&2
  bench_row download "$1 file identical to the reference" "$3 in $2" \
    "identical" "not met" "$4"
  exit 1
}

check_file() {  # check_file <file> <who> <when>
  local sha where
  sha="$(sha256sum "$1" | cut -d' ' -f1)"
  if [ "$sha" != "$reference_sha" ]; then
    where="$(cmp "$1" "$work/reference" 2>&1 | sed -n \
      -e 's/.* differ: \(byte [0-9]*\).*/first difference at \1/p' \
      -e 's/.*EOF on .* after \(byte [0-9]*\).*/equal up to its end, \1/p')" || true
    fail "$2" "$3" "differs" "$(stat -c %s "$1") of $size bytes, $where"
  fi
  rm -f "$1"
}

# wininet_fetch <who> <program> <url> <file> <when>: sets seconds.
wininet_fetch() {
  local out
  out="$(wine "$build/bench/$2.exe" "$3" "Z:$4" 2>/dev/null | tr -d '\r')" || true
  case "$out" in
    state=5*) seconds="${out##*seconds=}" ;;
    *) fail "$1" "$5" "failed" "${out:-no output}" ;;
  esac
  check_file "$4" "$1" "$5"
}

# requests <token>: how many requests the server had for the token's path.
requests() {
  curl -s --noproxy '*' "$base/control/$1/log" |
    python3 -c 'import json, sys; print(len(json.load(sys.stdin)))'
}

echo "Download of $megabytes MiB from $base, $pairs runs (curl, the downloader," \
  "the bare WinINet loop):"
runs=()
resumed_downloader=0
resumed_loop=0
for i in $(seq 1 "$pairs"); do
  curl_seconds="$(curl -s --noproxy '*' -o "$work/curl.bin" -w '%{time_total}' "$base/blob/$size")" ||
    fail curl "run $i" failed "-"
  check_file "$work/curl.bin" curl "run $i"
  wininet_fetch "installer downloader" download_bench "$base/t/downloader$i/blob/$size" \
    "$work/wininet.bin" "run $i"
  wininet_seconds="$seconds"
  wininet_fetch "bare WinINet loop" wininet_loop_bench "$base/t/loop$i/blob/$size" \
    "$work/loop.bin" "run $i"
  loop_seconds="$seconds"
  [ "$(requests "downloader$i")" = 1 ] || resumed_downloader=$((resumed_downloader + 1))
  [ "$(requests "loop$i")" = 1 ] || resumed_loop=$((resumed_loop + 1))
  runs+=("$curl_seconds,$wininet_seconds,$loop_seconds")
  python3 -c "
s = $size / 1048576
c, w, l = $curl_seconds, $wininet_seconds, $loop_seconds
print('  run %d: curl %.0f MiB/s, downloader %.0f MiB/s (%.2fx), bare WinINet %.0f MiB/s (%.2fx)'
      % ($i, s / c, s / w, c / w, s / l, c / l))"
done

# A download cut at half its length (the server closes after sending half)
# and resumed: the server's log tells how many body bytes it sent in all.
token="resume$$"
curl -s --noproxy '*' -X POST -d "{\"kind\": \"drop\", \"bytes\": $((size / 2))}" \
  "$base/control/$token/faults" >/dev/null
wininet_fetch "installer downloader" download_bench "$base/t/$token/blob/$size" \
  "$work/resumed.bin" "the download cut at half"
resume_seconds="$seconds"
log="$(curl -s --noproxy '*' "$base/control/$token/log")"
echo "Runs resumed after a read whose count WinINet lost (see README): downloader" \
  "$resumed_downloader, bare WinINet loop $resumed_loop, of $pairs"

python3 - "$size" "$resume_seconds" "$log" "${runs[@]}" <<'PY'
import json, statistics, sys
size, resume_seconds, log = int(sys.argv[1]), float(sys.argv[2]), json.loads(sys.argv[3])
runs = [[float(x) for x in run.split(",")] for run in sys.argv[4:]]

def summary(ratios):
    return statistics.median(ratios), "%.2fx-%.2fx" % (min(ratios), max(ratios))

ratios = [curl / wininet for curl, wininet, _ in runs]
median, spread = summary(ratios)
met = "met" if median >= 0.8 else "not met"
print("Downloader/curl throughput: median %.2fx over %d pairs (%s), target >= 0.8x: %s"
      % (median, len(ratios), spread, met))
print("BENCH_ROW|download|wininet_vs_curl_throughput|%.2fx|>= 0.8x|%s|%s"
      % (median, met, spread))
loop_median, loop_spread = summary([curl / loop for curl, _, loop in runs])
own_median, own_spread = summary([loop / wininet for _, wininet, loop in runs])
print("Bare WinINet loop/curl: median %.2fx (%s); downloader/bare WinINet loop: "
      "median %.2fx (%s)" % (loop_median, loop_spread, own_median, own_spread))
sent = sum(entry["sent"] for entry in log)
twice = sent - size
ranges = [entry["range"] or "-" for entry in log]
one_read = 4 * 1024 * 1024
met = "met" if len(log) >= 2 and 0 <= twice <= one_read else "not met"
print("Cut at half and resumed: %d requests (ranges %s), %d bytes fetched twice, "
      "%.2f s; target <= %d bytes (one read): %s"
      % (len(log), ", ".join(ranges), twice, resume_seconds, one_read, met))
print("BENCH_ROW|download_resume|bytes_fetched_twice|%d|<= %d|%s|one run"
      % (twice, one_read, met))
PY
