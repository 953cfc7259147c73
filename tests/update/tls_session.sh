#!/bin/sh
# Runs a command in a mount namespace of its own in which a fresh self-signed certificate for
# 127.0.0.1 is the only certificate authority the HTTP module trusts (it is bound over the
# system's bundle, for this command only), and tells the command where that certificate and its
# key are (TLS_TEST_CERT, TLS_TEST_KEY). Needs root (to mount) and openssl; exits 77 (a skip)
# naming the cause where either is missing.
set -u
if [ "$(id -u)" != 0 ]; then
  echo "SKIP: the https redirect test mounts a test certificate authority in a private namespace, which needs root" >&2
  exit 77
fi
for tool in openssl unshare; do
  command -v "$tool" >/dev/null 2>&1 || {
    echo "SKIP: $tool is not installed; the https redirect test needs it" >&2
    exit 77
  }
done
bundle=/etc/ssl/certs/ca-certificates.crt
[ -f "$bundle" ] || { echo "SKIP: no certificate bundle at $bundle (Debian package ca-certificates)" >&2; exit 77; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 \
  -addext subjectAltName=IP:127.0.0.1 -keyout "$scratch/key.pem" -out "$scratch/cert.pem" \
  >/dev/null 2>&1 || { echo "openssl could not make the test certificate" >&2; exit 1; }
export TLS_TEST_CERT="$scratch/cert.pem" TLS_TEST_KEY="$scratch/key.pem"
unshare --mount --propagation private true 2>/dev/null || {
  echo "SKIP: no private mount namespace here (unshare refused, a container without CAP_SYS_ADMIN?)" >&2
  exit 77
}
unshare --mount --propagation private sh -c '
  mount --bind "$TLS_TEST_CERT" '"$bundle"' || exit 1
  "$@"' tls-session "$@"
