#!/usr/bin/env bash
# Makes the signer-check test files from an unsigned executable:
#   make_signed_fixtures.sh <unsigned.exe> <output folder> [signer name]
# The signer name (default "Brivo Test Signer") is the common name of the
# leaf certificate; "signed_lowercase.exe" is signed by its lower-case form.
# Needs openssl and osslsigncode. Certificates and keys are made anew on every
# run and stay in the output folder's "certs" subfolder.
set -euo pipefail

input="$1"
out="$2"
signer="${3:-Brivo Test Signer}"
certs="$out/certs"
mkdir -p "$certs"

openssl_quiet() { openssl "$@" >/dev/null 2>&1; }

code_signing_ext="$certs/code_signing.ext"
cat >"$code_signing_ext" <<'EXT'
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = codeSigning
EXT

# Test CA.
openssl_quiet req -x509 -newkey rsa:2048 -nodes -sha256 -days 3650 \
  -subj "/CN=Brivo Test CA" \
  -addext "basicConstraints=critical,CA:TRUE" \
  -addext "keyUsage=critical,keyCertSign,cRLSign" \
  -keyout "$certs/ca.key" -out "$certs/ca.pem"

# make_leaf <name> <common name> <serial>: a code-signing certificate that
# the test CA issued, with the chain (leaf first) in <name>.chain.pem.
make_leaf() {
  openssl_quiet req -new -newkey rsa:2048 -nodes -sha256 -subj "/CN=$2" \
    -keyout "$certs/$1.key" -out "$certs/$1.csr"
  openssl_quiet x509 -req -sha256 -days 3650 -in "$certs/$1.csr" \
    -CA "$certs/ca.pem" -CAkey "$certs/ca.key" -set_serial "$3" \
    -extfile "$code_signing_ext" -out "$certs/$1.pem"
  cat "$certs/$1.pem" "$certs/ca.pem" >"$certs/$1.chain.pem"
}
make_leaf leaf "$signer" 4097
make_leaf lowercase "${signer,,}" 4098

# A self-signed code-signing certificate.
openssl_quiet req -x509 -newkey rsa:2048 -nodes -sha256 -days 3650 \
  -subj "/CN=Brivo Self Signer" \
  -addext "keyUsage=critical,digitalSignature" \
  -addext "extendedKeyUsage=codeSigning" \
  -keyout "$certs/self.key" -out "$certs/self.pem"
cp "$certs/self.pem" "$certs/self.chain.pem"

# sign <certificate name> <output file>
sign() {
  rm -f "$2"
  osslsigncode sign -h sha256 -certs "$certs/$1.chain.pem" \
    -key "$certs/$1.key" -in "$input" -out "$2" >/dev/null
}
sign leaf "$out/signed_leaf.exe"
sign lowercase "$out/signed_lowercase.exe"
sign self "$out/signed_self.exe"

cp "$input" "$out/unsigned.exe"

# One byte inside the signed image inverted after signing.
cp "$out/signed_leaf.exe" "$out/tampered.exe"
offset=$(($(stat -c %s "$input") / 2))
byte=$(od -An -tu1 -j "$offset" -N1 "$out/tampered.exe" | tr -d ' ')
printf '%b' "\\0$(printf %03o $((byte ^ 0xff)))" |
  dd of="$out/tampered.exe" bs=1 seek="$offset" conv=notrunc status=none

# Headers cut off inside the optional header, before the data directories.
pe_offset=$(od -An -tu4 -j 60 -N4 "$input" | tr -d ' ')
head -c $((pe_offset + 100)) "$out/signed_leaf.exe" >"$out/truncated.exe"

printf 'MZ is not enough to make a program.\r\nJust text.\r\n' >"$out/text.txt"
