#!/bin/bash
# The Linux program as built (one static file where it can be) finds its
# servers by name: with the update server given as localhost, which
# /etc/hosts names, the update request reaches the stand-in and succeeds.
# usage: name_lookup.sh PROGRAM STANDIN REG-TOOL WORK-DIR
set -u
program=$1 standin=$2 reg=$3 work=$4
. "$(dirname "$0")/standin_setup.sh"
rm -rf "$work"; mkdir -p "$work"
# A name the hosts file does not hold would go to a DNS server elsewhere.
if ! grep -Eq '^127\.[0-9.]+[[:space:]]+([^#]*[[:space:]])?localhost([[:space:]]|$)' /etc/hosts; then
  echo "skipped: /etc/hosts does not name localhost on 127.0.0.0/8"
  exit 0
fi
export SKYVANE_ROOT=$(mktemp -d "${TMPDIR:-/tmp}/skyvane-name.XXXXXX") XDG_CONFIG_HOME=$work/config
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done; cp -r "$SKYVANE_ROOT" "$work/root"; rm -rf "$SKYVANE_ROOT"; }
trap cleanup EXIT

start_standin --account demo:s3cret:demo.dyn-home.example
one_account demo s3cret
add "$key\\Servers" /v MakerUpdateHost /d "localhost:$port"

"$program" </dev/null >"$work/program.out" 2>&1 &
pids+=($!)
sent() { grep -q '^GET /nic/update.net' "$work/standin.out"; }
check "the update request reaches the stand-in by the name localhost" until_true 20 sent
check "and names that server in its Host header" grep -q "^Host: localhost:$port" "$work/standin.out"
good() { "$program" status 2>/dev/null | grep -q '^tray: enabled - 成功更新$'; }
check "the program reports the update as done" until_true 10 good
check "quit ends it" "$program" quit
[ $fails -eq 0 ] || { cat "$work/program.out" "$work/standin.out"; exit 1; }
