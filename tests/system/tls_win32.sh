#!/bin/bash
# The Windows TLS layer under Wine against openssl's test server on
# 127.0.0.1: a test CA made now and trusted in a fresh prefix as a machine
# trusts a root, then one connection per certificate case.
# usage: tls_win32.sh TLS-PROBE WORK-DIR
set -u
probe=$1 work=$2
. "$(dirname "$0")/checks.sh"
. "$(dirname "$0")/test_ca.sh"
. "$(dirname "$0")/wine_prefix.sh"
begin_wine_test "$@"

make_test_ca "$work/ca" || die "the test CA could not be made: $(tail -3 "$work/ca/openssl.err")"
new_wine_prefix
cp "$probe" "$work/probe.exe"
winpath() { echo "Z:${1//\//\\}"; }

# A request of many records and lines of every length up to 300; the
# server's answer is each line reversed, a record each.
awk 'BEGIN { for (i = 1; i <= 250; i++) { s = ""; for (j = 0; j < (i * 37) % 301; j++) s = s sprintf("%c", 97 + (i + j) % 26); print i ":" s } }' \
  >"$work/lines.txt"
{ cat "$work/lines.txt"; echo CLOSE; } >"$work/request.txt"
awk '{ r = ""; for (i = length($0); i > 0; i--) r = r substr($0, i, 1); print r }' "$work/lines.txt" >"$work/expected.txt"

# serve CERT MODE [openssl options...]: one openssl server for one
# connection; MODE rev answers each line reversed, MODE record prints what
# it receives. Its pid goes to server, its port to port.
serve() {
  local cert=$1 mode=$2
  shift 2
  local args=(-accept 127.0.0.1:0 -naccept 1 -cert "$work/ca/$cert.pem" -key "$work/ca/$cert.key" "$@")
  : >"$work/server.out"
  if [ "$mode" = rev ]; then
    openssl s_server "${args[@]}" -rev </dev/null >"$work/server.out" 2>&1 &
  else
    # Its input stays open: at its end the server would hang up.
    openssl s_server "${args[@]}" < <(sleep 60) >"$work/server.out" 2>&1 &
  fi
  server=$!
  pids+=($server)
  until_true 10 grep -q '^ACCEPT' "$work/server.out" || die "openssl s_server did not start"
  port=$(sed -n 's/^ACCEPT 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/server.out")
}
# fetch HOST [TIMEOUT-MS [dribble]]: the probe's one line.
fetch() {
  rm -f "$work/reply.txt"
  # Wine's background processes must not hold a pipe of ours: files only.
  timeout 60 wine "$work/probe.exe" fetch "$1" "$port" "${2:-10000}" "$(winpath "$work/request.txt")" \
    "$(winpath "$work/reply.txt")" $([ "${3:-}" = dribble ] && echo dribble) </dev/null >"$work/probe.out" 2>>"$work/probe.err"
  tr -d '\r' <"$work/probe.out"
}
not_in_server_output() { ! grep -aq "$1" "$work/server.out"; }
stop_server() { kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; }

# Before the CA is trusted, its own good certificate is not.
serve good record
out=$(fetch localhost)
check "not trusted before the CA is a root ($out)" [ "${out%% *}" = refused ] && [ "$(echo "$out" | cut -d' ' -f2)" = untrusted ]
stop_server

timeout 60 wine "$work/probe.exe" trust "$(winpath "$work/ca/ca.pem")" </dev/null >"$work/probe.out" 2>&1
out=$(tr -d '\r' <"$work/probe.out")
[ "$out" = trusted ] || die "the test CA was not added to the machine's roots: $out"

# The good certificate, by name and by address: every byte both ways; and
# with the server's bytes in small pieces (the handshake's and the answer's
# records arrive split, as on a real network, not whole as on loopback).
while read -r host how; do
  serve good rev
  out=$(fetch $host 10000 $how)
  check "good certificate for $host $how: $out" [ "$out" = "ok $(wc -c <"$work/request.txt") $(wc -c <"$work/expected.txt")" ]
  check "good certificate for $host $how: the server's answer, byte for byte" cmp -s "$work/reply.txt" "$work/expected.txt"
  stop_server
done <<'CASES'
localhost whole
127.0.0.1 whole
localhost dribble
CASES

# A server that asks for a client certificate, without insisting, gets none
# and serves on.
serve good rev -verify 1
out=$(fetch localhost)
check "a server asking for a client certificate: $out" [ "$out" = "ok $(wc -c <"$work/request.txt") $(wc -c <"$work/expected.txt")" ]
stop_server

# Refused: the reason, and the server saw no byte of the request.
while read -r cert host reason; do
  serve "$cert" record
  out=$(fetch "$host")
  check "$cert certificate for $host refused as $reason ($out)" [ "$(echo "$out" | cut -d' ' -f1-2)" = "refused $reason" ]
  stop_server
  check "$cert certificate: no request reached the server" not_in_server_output '^[0-9]*:[a-z]*$'
done <<'CASES'
othername localhost name
othername 127.0.0.1 name
expired localhost expired
unknown localhost untrusted
CASES

# A server of TLS 1.1 at most: no common version.
serve good record -tls1_1 -cipher ALL@SECLEVEL=0
out=$(fetch localhost)
check "TLS 1.1 server refused as a handshake failure ($out)" [ "$(echo "$out" | cut -d' ' -f1-2)" = "refused handshake" ]
stop_server

# A server that accepts the connection and never answers: the handshake's
# own time bound ends it.
serve good record
kill -STOP "$server"
out=$(fetch localhost 2000)
check "silent server: the handshake timed out ($out)" [ "$(echo "$out" | cut -d' ' -f1-2)" = "refused timeout" ]
kill -CONT "$server"
stop_server

[ $fails -eq 0 ] || exit 1
echo "all TLS checks passed"
