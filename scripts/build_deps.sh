#!/usr/bin/env bash
# Builds the source-package dependencies once for i686 Windows into a cache keyed by
# package version, and links "current" names to them for the CMake build.
#   $BRIVO_DEPS_DIR (default /var/cache/brivo-deps)/<name>-<version>/{include,lib}
set -euo pipefail
deps_dir="${BRIVO_DEPS_DIR:-/var/cache/brivo-deps}"
mkdir -p "$deps_dir"
cross=i686-w64-mingw32
cc="$cross-gcc-posix"
ar="$cross-ar"
jobs="$(nproc)"
cflags="-O2 -msse2 -mfpmath=sse -fno-omit-frame-pointer"

src_version() {
  apt-cache showsrc "$1" | awk '/^Version:/ {print $2; exit}'
}

# fetch_source <package> <workdir>: unpacked source tree path on stdout.
fetch_source() {
  local pkg="$1" work="$2"
  mkdir -p "$work"
  (cd "$work" && apt-get source -qq "$pkg" >/dev/null 2>&1)
  find "$work" -mindepth 1 -maxdepth 1 -type d | head -n 1
}

# build_dep <name> <source package> <builder function>
build_dep() {
  local name="$1" pkg="$2" builder="$3" version out work src
  version="$(src_version "$pkg")"
  [ -n "$version" ] || { echo "no source version for $pkg (is deb-src configured?)" >&2; exit 1; }
  out="$deps_dir/$name-${version//[:~]/_}"
  if [ ! -f "$out/.done" ]; then
    echo "building $name $version"
    rm -rf "$out"
    work="$(mktemp -d)"
    src="$(fetch_source "$pkg" "$work")"
    mkdir -p "$out/include" "$out/lib"
    "$builder" "$src" "$out"
    touch "$out/.done"
    rm -rf "$work"
  fi
  ln -sfn "$out" "$deps_dir/$name"
}

compile_static() {  # compile_static <out lib> <include flags> <sources...>
  local lib="$1" incs="$2"; shift 2
  local objdir; objdir="$(mktemp -d)"
  local pids=() f
  for f in "$@"; do
    # shellcheck disable=SC2086
    $cc $cflags $incs -c "$f" -o "$objdir/$(basename "${f%.c}").o" &
    pids+=($!)
    if [ "${#pids[@]}" -ge "$jobs" ]; then wait "${pids[0]}"; pids=("${pids[@]:1}"); fi
  done
  for f in "${pids[@]}"; do wait "$f"; done
  "$ar" rcs "$lib" "$objdir"/*.o
  rm -rf "$objdir"
}

build_minizip() {
  local src="$1" out="$2" m="$1/contrib/minizip"
  compile_static "$out/lib/libminizip.a" "-I$m -DNOUNCRYPT" "$m/zip.c" "$m/ioapi.c" "$m/iowin32.c"
  mkdir -p "$out/include/minizip"
  cp "$m"/zip.h "$m"/ioapi.h "$m"/iowin32.h "$m"/crypt.h "$out/include/minizip/"
}

build_lzma() {
  local src="$1" out="$2" c="$1/C" files=() f
  for f in 7zArcIn 7zDec 7zStream 7zBuf 7zBuf2 7zCrc 7zCrcOpt 7zFile 7zAlloc Lzma2Dec LzmaDec \
           Bcj2 Bra Bra86 BraIA64 Delta Ppmd7 Ppmd7Dec CpuArch Alloc; do
    [ -f "$c/$f.c" ] && files+=("$c/$f.c")
  done
  compile_static "$out/lib/liblzma_sdk.a" "-I$c -DZ7_PPMD_SUPPORT -D_7ZIP_PPMD_SUPPPORT" "${files[@]}"
  mkdir -p "$out/include/lzma_sdk"
  cp "$c"/*.h "$out/include/lzma_sdk/"
}

# The LZMA SDK's own 7z extractor (C/Util/7z), linked with the decoder library
# built above: the reference of the unpack benchmark (bench/unpack_bench.sh).
build_7zdec() {
  local src="$1" out="$2" c="$1/C"
  mkdir -p "$out/bin"
  # shellcheck disable=SC2086
  $cc $cflags -I"$c" -DZ7_PPMD_SUPPORT -DZ7_EXTRACT_ONLY -c "$c/Util/7z/7zMain.c" \
    -o "$out/7zMain.o"
  $cc -static -o "$out/bin/7zdec.exe" "$out/7zMain.o" "$deps_dir/lzma_sdk/lib/liblzma_sdk.a"
  rm "$out/7zMain.o"
}

build_openssl() {
  local src="$1" out="$2"
  (cd "$src" &&
   ./Configure mingw no-shared no-asm no-tests no-engine no-dso no-module \
       --cross-compile-prefix="$cross-" CC=gcc-posix >/dev/null &&
   make -j"$jobs" build_libs >/dev/null 2>&1)
  cp "$src/libcrypto.a" "$out/lib/"
  cp -r "$src/include/openssl" "$out/include/"
}

build_dep minizip zlib build_minizip
build_dep lzma_sdk 7zip build_lzma
build_dep lzma_sdk_7zdec 7zip build_7zdec
build_dep openssl openssl build_openssl
echo "dependencies ready in $deps_dir"
