#!/bin/bash
# The Linux program as built, over HTTPS: UseHttps on, the update server at
# localhost behind the stand-in's TLS front, its certificate from a test root
# made here with openssl. Trusting that root (SSL_CERT_FILE), the address check
# and the update go through and the stand-in gets the plain request; with the
# system's roots only, a forced update is refused with one log line, the
# account's status says why, and nothing reaches the stand-in.
# usage: https_posix.sh PROGRAM STANDIN REG-TOOL WORK-DIR
set -u
program=$1 standin=$2 reg=$3 work=$4
. "$(dirname "$0")/standin_setup.sh"
rm -rf "$work"; mkdir -p "$work"
command -v openssl >/dev/null || { echo "skipped: no openssl command"; exit 0; }
if ! grep -Eq '^127\.[0-9.]+[[:space:]]+([^#]*[[:space:]])?localhost([[:space:]]|$)' /etc/hosts; then
  echo "skipped: /etc/hosts does not name localhost on 127.0.0.0/8"
  exit 0
fi
export SKYVANE_ROOT=$(mktemp -d "${TMPDIR:-/tmp}/skyvane-https.XXXXXX") XDG_CONFIG_HOME=$work/config
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done; cp -r "$SKYVANE_ROOT" "$work/root"; rm -rf "$SKYVANE_ROOT"; }
trap cleanup EXIT

(cd "$work" &&
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout ca.key -out ca.crt -days 2 \
    -subj "/CN=Skyvane Test Root" &&
  openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout srv.key -out srv.csr -subj /CN=srv &&
  printf 'subjectAltName = DNS:localhost\n' >srv.ext &&
  openssl x509 -req -in srv.csr -CA ca.crt -CAkey ca.key -set_serial 1 -days 2 -extfile srv.ext -out srv.crt
) >"$work/openssl.log" 2>&1 || die "openssl could not make the test certificates"

start_standin --account demo:s3cret:demo.dyn-home.example --tls "$work/srv.crt" "$work/srv.key"
tls=$(sed -n 's/^TLS on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/standin.out")
one_account demo s3cret
add "$key" /v UseHttps /t REG_DWORD /d 1
add "$key\\Servers" /v MakerUpdateHost /d "localhost:$tls"

SSL_CERT_FILE=$work/ca.crt "$program" </dev/null >"$work/program.out" 2>&1 &
pids+=($!)
sent() { grep -q '^GET /nic/update.net' "$work/standin.out"; }
check "the update request comes through TLS" until_true 20 sent
awk '/^--- request [0-9]+ ---$/ { n++; next } n { print > (dir "/request." n) }' dir="$work" "$work/standin.out"
printf 'GET /nic/update.net?system=dyndns&hostname=demo.dyn-home.example&myip=203.0.113.7&wildcard=OFF&mx=&backmx=NO HTTP/1.1\r\nHost: localhost:%s\r\nAuthorization: Basic ZGVtbzpzM2NyZXQ=\r\nContent-Type: application/x-www-form-urlencoded\r\nCache-Control: no-cache\r\nUser-Agent: Skyvane/2.6.0\r\n\r\n' \
  "$tls" >"$work/expected-request"
update=$(grep -l '^GET /nic/update.net' "$work"/request.* 2>/dev/null | head -n 1)
check "exactly the request of plain HTTP" cmp -s "$work/expected-request" "${update:-/dev/null}"
good() { "$program" status 2>/dev/null | grep -q '^tray: enabled - 成功更新$'; }
check "the program reports the update as done" until_true 10 good
check "quit ends it" "$program" quit
until_true 10 sh -c "! '$program' status >/dev/null 2>&1"

# The system's roots do not hold the test root.
requests=$(grep -c '^--- request' "$work/standin.out")
SSL_CERT_FILE=/etc/ssl/certs/ca-certificates.crt "$program" </dev/null >>"$work/program.out" 2>&1 &
pids+=($!)
until_true 10 "$program" status >/dev/null 2>&1
sleep 1.5
check "a forced update is asked for" "$program" update
# The address check comes first in the pass and fails alike: "IP 检测失败：" and this.
line="localhost:$tls 的证书不受信任"
logged() { grep -qF "$line" "$SKYVANE_ROOT/skyvane.log"; }
check "is refused with one line naming the server and the reason" until_true 15 logged
check "the account's status says so" sh -c "'$program' status | grep -qF '$line'"
check "and nothing reached the stand-in" test "$(grep -c '^--- request' "$work/standin.out")" = "$requests"
check "quit ends it" "$program" quit
[ $fails -eq 0 ] || { cat "$work/program.out" "$work/standin.out"; exit 1; }
