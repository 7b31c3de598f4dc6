#!/usr/bin/env bash
# Builds every benchmark once, runs each bench/<name>_bench.sh in turn (their
# readable output goes by) and ends with one table of all their result rows:
# figure, target, met or not, spread.
#   bench/run_all.sh [name...]     e.g. bench/run_all.sh message_loop unpack
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/lib/bench.sh"
brivo_setup

if [ $# -gt 0 ]; then
  scripts=()
  for name in "$@"; do scripts+=("$here/${name}_bench.sh"); done
else
  scripts=("$here"/*_bench.sh)
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
rows="$work/rows"
: >"$rows"
started="$(date -u '+%Y-%m-%d %H:%M UTC')"
load_before="$(cut -d' ' -f1-3 /proc/loadavg)"

echo "== building the benchmarks"
if ! bench_build benchmarks; then
  echo "the benchmarks do not build" >&2
  exit 1
fi

for script in "${scripts[@]}"; do
  name="$(basename "$script" _bench.sh)"
  echo "== $name"
  if [ ! -x "$script" ]; then
    bench_row "$name" "benchmark script" "missing" "-" "not met" "$script" >>"$rows"
    continue
  fi
  "$script" 2>&1 | tee "$work/log"
  status="${PIPESTATUS[0]}"
  grep '^BENCH_ROW|' "$work/log" >>"$rows"
  if [ "$status" != 0 ]; then
    bench_row "$name" "benchmark script" "exit code $status" "0" "not met" "-" >>"$rows"
  fi
done

echo
echo "== all benchmarks: $started, $(nproc) cores, load average $load_before at the start," \
  "$(cut -d' ' -f1-3 /proc/loadavg) at the end; commit $(git -C "$BRIVO_ROOT" rev-parse --short HEAD)"
{
  echo "BENCH_ROW|benchmark|measure|value|target|met|spread"
  cat "$rows"
} | awk -F'|' '
  { for (i = 2; i <= 7; ++i) { cell[NR, i] = $i; if (length($i) > width[i]) width[i] = length($i) } }
  NR > 1 && $6 == "met" { ++met }
  NR > 1 && $6 == "not met" { ++missed }
  END {
    for (r = 1; r <= NR; ++r) {
      line = ""
      for (i = 2; i <= 7; ++i) line = line sprintf("%-*s", width[i] + 2, cell[r, i])
      sub(/ +$/, "", line)
      print line
    }
    printf "%d of %d targets met\n", met, met + missed
  }'
