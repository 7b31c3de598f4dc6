#!/usr/bin/env bash
# Makes the 7z archive of a small browser package that the installer's
# backend installs: the package's installer (a host executable and an
# installer library) and a few browser files with their lists.
#   make_browser_package.sh <installer host> <installer library> <output 7z>
set -euo pipefail
host="$1"
library="$2"
output="$3"

stage="$output.stage"
rm -rf "$stage" "$output"
mkdir -p "$stage/resources"
cp "$host" "$stage/installer.exe"
cp "$library" "$stage/dravmoor_installer_lib.dll"
for file in brivo.exe brivo.dll resources/en-US.pak brivo_proxy.exe \
            launcher.exe; do
  printf '%s' "$file" >"$stage/$file"
done
printf 'brivo.exe\r\nbrivo.dll\r\nresources\\en-US.pak\r\n' >"$stage/files_list"
printf 'brivo_proxy.exe\r\n' >"$stage/root_files_list"
(cd "$stage" && 7zz a -bso0 -bsp0 "$output.tmp.7z" . >/dev/null)
mv "$output.tmp.7z" "$output"
rm -rf "$stage"
