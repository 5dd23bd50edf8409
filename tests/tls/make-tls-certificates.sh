#!/usr/bin/env bash
# Makes the loopback TLS server's certificates: make-tls-certificates.sh KEYS CONFIG FOLDER
# KEYS holds the trusted test root (test-ca.pem, test-ca.key) made with the test installers.
# Each certificate comes with its key, in FOLDER, inside the build tree only:
#   localhost    for the name localhost, under the test root: the one that is accepted
#   otherhost    for another name, under the test root
#   expired      for localhost, under the test root, valid for one day in 2020
#   selfsigned   for localhost, its own root, which nobody trusts
set -euo pipefail
keys="$1"
config="$2"
out="$3"
rm -rf "$out"
mkdir -p "$out/ca"

key() { openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -quiet -out "$out/$1.key"; }

# issue NAME HOST STARTDATE ENDDATE: a server certificate under the test root.
issue() {
    key "$1"
    TLS_CA_DIR="$out/ca" SERVER_NAME="$2" openssl req -new -config "$config" -key "$out/$1.key" -subj "/CN=$2" -out "$out/ca/$1.csr"
    : >"$out/ca/index.txt"
    TLS_CA_DIR="$out/ca" SERVER_NAME="$2" openssl ca -batch -config "$config" -name test_ca \
        -extensions server -rand_serial \
        -keyfile "$keys/test-ca.key" -cert "$keys/test-ca.pem" -outdir "$out/ca" \
        -startdate "$3" -enddate "$4" -in "$out/ca/$1.csr" -out "$out/$1.pem" \
        -notext >"$out/ca/$1.log" 2>&1
}
issue localhost localhost 20200101000000Z 20491231000000Z
issue otherhost otherhost.example 20200101000000Z 20491231000000Z
issue expired localhost 20200101000000Z 20200102000000Z

key selfsigned
TLS_CA_DIR="$out/ca" SERVER_NAME=localhost openssl req -x509 -config "$config" -extensions server \
    -key "$out/selfsigned.key" -subj "/CN=localhost" -days 3650 -out "$out/selfsigned.pem"
