#!/bin/bash
# The running Linux program from outside. Its control commands (skyvane
# status, log, update, disable, enable, quit), and settings changed while it
# runs: a password and a host name written with skyvane-reg, then a host name
# edited in the hive file by hand and announced with SIGHUP; each time the
# next update request carries the new values and the program's saves keep them.
# usage: running_instance.sh PROGRAM STANDIN REG-TOOL WORK-DIR
set -u
program=$1 standin=$2 reg=$3 work=$4
. "$(dirname "$0")/standin_setup.sh"
rm -rf "$work"; mkdir -p "$work"
export SKYVANE_ROOT=$(mktemp -d "${TMPDIR:-/tmp}/skyvane-inst.XXXXXX") XDG_CONFIG_HOME=$work/config
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done; cp -r "$SKYVANE_ROOT" "$work/root"; rm -rf "$SKYVANE_ROOT"; }
trap cleanup EXIT

start_standin --account demo:s3cret:demo.dyn-home.example --account demo:n3w:other.dyn-home.example \
  --account demo:n3w:third.dyn-home.example
one_account demo s3cret

"$program" status >"$work/none.out" 2>&1
check "without a running client, status exits 1" test $? -eq 1
check "and says that none runs" grep -q '^skyvane: no Skyvane Client is running for ' "$work/none.out"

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

# --- the control commands ---
status_ok() { "$program" status >"$work/status.out" 2>&1 && grep -q '^tray: enabled - 成功更新$' "$work/status.out"; }
check "status answers once the pass has ended" until_true 10 status_ok
cat "$work/status.out"
check "status names the account's host, domain and registered address" grep -Pzq \
  'account 1: demo\n  host name:    demo\n  domain:       dyn-home.example\n  last address: 203.0.113.7\n' "$work/status.out"
check "and its last update in local time, and its status" grep -Pzq \
  "  last update:  $(date +%Y-%m-%d) [0-9:]{8}\n  status:       .+\n" "$work/status.out"
check "log shows this run's lines" sh -c "'$program' log | grep -q ': Skyvane 版本 2.7.0 成功初始化。\$'"
check "disable" "$program" disable
check "status then says so" sh -c "'$program' status | grep -q '^client: disabled'"
"$program" update >"$work/refused.out" 2>&1
check "update while disabled exits 1 with the refusal" sh -c "[ $? -eq 1 ] && grep -q '被禁用,不能使用该功能' '$work/refused.out'"
check "enable" "$program" enable
check "status then says so" sh -c "'$program' status | grep -q '^client: enabled'"
check "an unknown word is a usage error" sh -c "'$program' status now >/dev/null 2>&1; [ \$? -eq 2 ]"

# --- skyvane-reg while the program runs ---
add "$account" /v Password /d n3w
add "$account" /v HostName /d other
sleep 0.5
before=$(updates)
check "update asks for a forced update" "$program" update
check "after skyvane-reg the next update is sent" until_true 20 at_least $((before + 1))
sleep 0.3
request $((before + 1)) >"$work/request2"
check "it names the new host" grep -q 'hostname=other.dyn-home.example&' "$work/request2"
check "it carries the new password" grep -q "$(auth demo:n3w)" "$work/request2"
check "the pass's save kept the new host name" sh -c "'$reg' query '$account' /v HostName | grep -q 'REG_SZ *other\$'"
check "and stored the new password sealed" sh -c "'$reg' query '$account' /v Password | grep -q REG_BINARY"

# --- the hive file edited by hand, then SIGHUP ---
sed -i 's/^"HostName"="other"/"HostName"="third"/' "$SKYVANE_ROOT/system.reg"
kill -HUP $client
sleep 1
before=$(updates)
"$program" update >/dev/null
check "after SIGHUP the next update is sent" until_true 20 at_least $((before + 1))
sleep 0.3
request $((before + 1)) >"$work/request3"
check "it names the host from the file" grep -q 'hostname=third.dyn-home.example&' "$work/request3"
check "with the password kept from before" grep -q "$(auth demo:n3w)" "$work/request3"

check "quit returns once the client has ended" "$program" quit
check "it is gone" sh -c "! kill -0 $client 2>/dev/null"
wait $client
check "the program ends normally" test $? -eq 0
check "its shutdown save kept the host name" sh -c "'$reg' query '$account' /v HostName | grep -q 'REG_SZ *third\$'"
[ $fails -eq 0 ] && echo "running instance: all checks passed"
[ $fails -eq 0 ]
