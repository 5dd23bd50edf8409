#!/usr/bin/env bash
# Makes the signed test installers: make-test-installers.sh PROGRAM CONFIG FOLDER LIBRARY
# Two throwaway roots, one that the tests trust and one that nobody trusts, each with a
# code-signing certificate, a second publisher under the trusted root, a publisher under it
# whose certificate may not sign code, and a self-signed publisher whose name forges a run
# log line. Their keys live in FOLDER/keys, inside the
# build tree only.
set -euo pipefail
program="$1"
config="$2"
out="$3"
library="$4"
keys="$out/keys"
rm -rf "$keys"
mkdir -p "$keys"

# certificate NAME SUBJECT EXTENSIONS [ISSUER]: self-signed without an issuer. The subject
# is UTF-8, with "+" and "/" escaped by a backslash.
certificate() {
    local issuer=()
    if [ $# -gt 3 ]; then
        issuer=(-CA "$keys/$4.pem" -CAkey "$keys/$4.key")
    fi
    openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -quiet -out "$keys/$1.key"
    openssl req -x509 -utf8 -config "$config" -extensions "$3" -key "$keys/$1.key" -days 3650 \
        -subj "/CN=$2" -out "$keys/$1.pem" "${issuer[@]}"
}
certificate test-ca "Updater Test Root" root_ca
certificate test-signer "Updater Test Publisher" code_signing test-ca
certificate other-signer "Updater Other Publisher" code_signing test-ca
certificate mail-signer "Updater Test Publisher" not_code_signing test-ca
certificate untrusted-ca "Updater Untrusted Root" root_ca
certificate untrusted-signer "Updater Untrusted Publisher" code_signing untrusted-ca
# A common name holds at most 64 characters: a line break, a forged time stamp and line,
# and a terminal's escape sequence that clears the screen.
certificate self-signer $'Forger\r\n2026-01-01T00:00:00.000\\+00:00 Alpha: installed\e[2J' \
    code_signing

# sign OUTPUT SIGNER ROOT [INPUT]: the signature carries the whole chain up to the root, or
# the signer's certificate alone when ROOT is "-".
sign() {
    rm -f "$out/$1"
    local chain=()
    if [ "$3" != - ]; then
        chain=(-ac "$keys/$3.pem")
    fi
    osslsigncode sign -certs "$keys/$2.pem" "${chain[@]}" \
        -key "$keys/$2.key" -n "Updater test installer" -in "${4:-$program}" \
        -out "$out/$1" >/dev/null
}
sign signed.exe test-signer test-ca
sign other-publisher.exe other-signer test-ca
sign untrusted.exe untrusted-signer untrusted-ca
sign partial-chain.exe untrusted-signer -
sign mail-signed.exe mail-signer test-ca
sign self-signed.exe self-signer self-signer
sign signed-library.dll test-signer test-ca "$library"
cp "$program" "$out/unsigned.exe"
openssl x509 -in "$keys/test-ca.pem" -outform DER -out "$out/test-ca.cer"

# tampered.exe: signed.exe with the first byte of its first section inverted, so the
# signed hash no longer matches the code. The PE header's offset is at byte 60; the first
# section header follows the optional header, and its file offset of the data is at 20.
tampered="$out/tampered.exe"
cp "$out/signed.exe" "$tampered"
read_number() { od -An -tu"$1" -j "$2" -N "$1" "$tampered" | tr -d ' '; }
header=$(read_number 4 60)
optional_size=$(read_number 2 $((header + 20)))
section_data=$(read_number 4 $((header + 24 + optional_size + 20)))
byte=$(read_number 1 "$section_data")
printf "$(printf '\\%03o' $((byte ^ 255)))" |
    dd of="$tampered" bs=1 seek="$section_data" conv=notrunc status=none
