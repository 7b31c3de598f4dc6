#!/usr/bin/env bash
# Signs the stand-in installers for the legacy-Windows downloader's tests:
#   make_signed_installers.sh <output folder> <good> <old> <garbage> <probe_fails>
# Each becomes <name>.exe signed by "Brivo Test Signer" (self-signed); the good
# one also becomes other_signer.exe (signed by "Other Test Signer") and
# unsigned.exe.
set -euo pipefail
out="$1"
shift
certs="$out/certs"
mkdir -p "$certs"

make_certificate() {
  openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 3650 \
    -subj "/CN=$2" -addext "keyUsage=critical,digitalSignature" \
    -addext "extendedKeyUsage=codeSigning" \
    -keyout "$certs/$1.key" -out "$certs/$1.pem" >/dev/null 2>&1
}
make_certificate test "Brivo Test Signer"
make_certificate other "Other Test Signer"

sign() {
  rm -f "$3"
  osslsigncode sign -h sha256 -certs "$certs/$1.pem" -key "$certs/$1.key" \
    -in "$2" -out "$3" >/dev/null
}
names=(good old garbage probe_fails)
for i in 0 1 2 3; do
  sign test "$1" "$out/${names[$i]}.exe"
  if [ "$i" = 0 ]; then
    sign other "$1" "$out/other_signer.exe"
    cp "$1" "$out/unsigned.exe"
  fi
  shift
done
