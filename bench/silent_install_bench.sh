#!/usr/bin/env bash
# A whole silent installation of a browser-sized package (the unpack
# benchmark's 500 MiB solid block of real PE files, with the package's
# installer files beside it) from the installer's own payload, against the
# LZMA SDK's 7zdec unpacking the same package plus Wine's xcopy copying the
# tree, under the same Wine; its silent uninstall against Wine's cmd deleting
# the same tree; peak private memory of every installer process.
# See silent_install_bench.py.
#   bench/silent_install_bench.sh [--pairs=N (default 5)] [--size-mb=N]
# Targets: the median of the paired install ratios within 1.5x, of the
# uninstall ratios within 2.5x; each installer process under 64 MB.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/bench.sh"

build="$BRIVO_BENCH_BUILD_DIR"
bench_build package_installer_host dravmoor_installer_lib make_installer \
  demo_browser demo_library_v1 demo_launcher
reference="${BRIVO_DEPS_DIR:-/var/cache/brivo-deps}/lzma_sdk_7zdec/bin/7zdec.exe"
[ -f "$reference" ] || "$BRIVO_ROOT/scripts/build_deps.sh" >/dev/null
bench_wine_up silent_install
work="$(mktemp -d)"
bench_server_up "$BRIVO_ROOT/test_fixtures/autoupdate_server/autoupdate_server.py" \
  "$work" --lifetime 7200
python3 "$BRIVO_ROOT/bench/silent_install_bench.py" \
  --build "$build" --reference "$reference" \
  --make-demo-package "$BRIVO_ROOT/test_fixtures/demo_browser/make_demo_package.py" \
  --append-payload "$BRIVO_ROOT/desktop/launcher/installer/package_fetcher/append_payload.py" \
  --autoupdate-url "http://localhost:$bench_port/t/bench/" \
  --server-log-url "http://127.0.0.1:$bench_port/control/bench/log" \
  --package-work "$build/unpack" --work "$build/silent_install" "$@"
