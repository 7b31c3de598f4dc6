#!/usr/bin/env bash
# Unpacking a browser-sized package (real PE files, one solid BCJ+LZMA2 block
# of 500 MiB, made at the first run and kept in out/bench/unpack) with the
# installer's extractor, against the LZMA SDK's own extractor under the same
# Wine and native 7zz; peak private memory of the extracting process. See
# unpack_bench.py.
#   bench/unpack_bench.sh [--pairs=N] [--size-mb=N]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/bench.sh"

bench_build unpack_extractor
reference="${BRIVO_DEPS_DIR:-/var/cache/brivo-deps}/lzma_sdk_7zdec/bin/7zdec.exe"
[ -f "$reference" ] || "$BRIVO_ROOT/scripts/build_deps.sh" >/dev/null
bench_wine_up unpack
python3 "$BRIVO_ROOT/bench/unpack_bench.py" \
  --extractor "$BRIVO_BENCH_BUILD_DIR/bench/unpack_extractor.exe" \
  --reference "$reference" --work "$BRIVO_BENCH_BUILD_DIR/unpack" "$@"
