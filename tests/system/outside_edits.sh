#!/bin/bash
# Settings changed from outside while the Linux program runs: a password and
# a host name written with skyvane-reg, then a host name edited in the hive
# file by hand and announced with SIGHUP. Each time the next update request
# carries the new values and the saves of the running program keep them.
# usage: outside_edits.sh PROGRAM DRIVER STANDIN REG-TOOL WORK-DIR
set -u
program=$1 driver=$2 standin=$3 reg=$4 work=$5
fails=0
ok() { echo "ok   $1"; }
bad() { echo "FAIL $1"; fails=$((fails + 1)); }
check() { local what=$1; shift; if "$@"; then ok "$what"; else bad "$what"; fi; }
until_true() {
  local n=$(($1 * 5)); shift
  while [ $n -gt 0 ]; do "$@" && return 0; sleep 0.2; n=$((n - 1)); done
  return 1
}
rm -rf "$work"; mkdir -p "$work"
export SKYVANE_ROOT=$(mktemp -d "${TMPDIR:-/tmp}/skyvane-edits.XXXXXX") XDG_CONFIG_HOME=$work/config
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done; cp -r "$SKYVANE_ROOT" "$work/root"; rm -rf "$SKYVANE_ROOT"; }
trap cleanup EXIT

"$standin" --port 0 --account demo:s3cret:demo.dyn-home.example --account demo:n3w:other.dyn-home.example \
  --account demo:n3w:third.dyn-home.example --address 203.0.113.7 </dev/null >"$work/standin.out" 2>&1 &
pids+=($!)
until_true 10 grep -q '^listening on' "$work/standin.out" || { echo "FAIL no stand-in"; exit 1; }
port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/standin.out")

key='HKLM\Software\Quillon Inc\Skyvane' account='HKLM\Software\Quillon Inc\Skyvane\Accounts\0'
add() { "$reg" add "$@" /f >/dev/null; }
for role in MakerUpdateHost MakerWebHost DslReportsHost IpCheckHost; do add "$key\\Servers" /v $role /d "127.0.0.1:$port"; done
add "$key" /v VersionCheck /t REG_DWORD /d 0
add "$key" /v FirstCheck /t REG_DWORD /d 1
add "$key\\Accounts" /v Count /t REG_DWORD /d 1
add "$account" /v Server /d dyn-home.example
add "$account" /v HostName /d demo
add "$account" /v UserName /d demo
add "$account" /v Password /d s3cret

"$program" </dev/null >"$work/program.out" 2>&1 &
client=$!
pids+=($client)
updates() { grep -c '^GET /nic/update.net' "$work/standin.out"; }
at_least() { [ "$(updates)" -ge "$1" ]; }
check "the first pass sends its update" until_true 20 at_least 1
# The n-th update request, as the stand-in recorded it.
request() {
  awk -v want="$1" '/^--- request [0-9]+ ---$/ { keep = 0; next }
    /^GET \/nic\/update.net/ { n++; keep = (n == want) } keep' "$work/standin.out"
}
auth() { printf 'Authorization: Basic %s' "$(printf '%s' "$1" | base64)"; }

# --- skyvane-reg while the program runs ---
add "$account" /v Password /d n3w
add "$account" /v HostName /d other
sleep 0.5
"$driver" command 40013 >/dev/null
check "after skyvane-reg the next update is sent" until_true 20 at_least 2
sleep 0.3
request 2 >"$work/request2"
check "it names the new host" grep -q 'hostname=other.dyn-home.example&' "$work/request2"
check "it carries the new password" grep -q "$(auth demo:n3w)" "$work/request2"
check "the pass's save kept the new host name" sh -c "'$reg' query '$account' /v HostName | grep -q 'REG_SZ *other\$'"
check "and stored the new password sealed" sh -c "'$reg' query '$account' /v Password | grep -q REG_BINARY"

# --- the hive file edited by hand, then SIGHUP ---
sed -i 's/^"HostName"="other"/"HostName"="third"/' "$SKYVANE_ROOT/system.reg"
kill -HUP $client
sleep 0.5
"$driver" command 40013 >/dev/null
check "after SIGHUP the next update is sent" until_true 20 at_least 3
sleep 0.3
request 3 >"$work/request3"
check "it names the host from the file" grep -q 'hostname=third.dyn-home.example&' "$work/request3"
check "with the password kept from before" grep -q "$(auth demo:n3w)" "$work/request3"

"$driver" command 40005 >/dev/null
wait $client
check "the program ends normally" test $? -eq 0
check "its shutdown save kept the host name" sh -c "'$reg' query '$account' /v HostName | grep -q 'REG_SZ *third\$'"
[ $fails -eq 0 ] && echo "outside edits: all checks passed"
[ $fails -eq 0 ]
