#!/usr/bin/env bash
# Makes an installer executable for tests and the demo: a program with a
# payload appended ("QZT", the bytes, their length), optionally signed.
#   make_installer_package.sh <program> <payload file or -> <alignment>
#                             <signer name or -> <output> [tampered]
# An alignment of 1 appends the payload right after the program, so that a
# signer's padding lies between the payload and the certificate table; 8
# pads before the marker instead. "tampered" inverts one byte of the signed
# image after signing.
set -euo pipefail
program="$1"
payload="$2"
alignment="$3"
signer="$4"
output="$5"
variant="${6:-signed_leaf}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"

work="$output.work"
rm -rf "$work"
mkdir -p "$work"
if [ "$payload" = "-" ]; then
  cp "$program" "$work/input.exe"
else
  python3 "$root/desktop/launcher/installer/package_fetcher/append_payload.py" \
    "$program" "$payload" "$work/input.exe" "$alignment"
fi
if [ "$signer" = "-" ]; then
  cp "$work/input.exe" "$output.tmp"
else
  bash "$root/desktop/product/make_signed_fixtures.sh" "$work/input.exe" \
    "$work/signed" "$signer"
  cp "$work/signed/$variant.exe" "$output.tmp"
fi
mv "$output.tmp" "$output"
rm -rf "$work"
