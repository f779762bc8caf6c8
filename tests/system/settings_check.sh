#!/bin/bash
# `skyvane check` over a table of broken settings: each problem in one line,
# exit 1 (0 without a problem); the program logs the same problems at its
# start; skyvane-reg refuses a known value of the wrong type.
# usage: settings_check.sh PROGRAM REG-TOOL WORK-DIR
set -u
program=$1 reg=$2 work=$3
. "$(dirname "$0")/checks.sh"
rm -rf "$work"; mkdir -p "$work"
base=$(mktemp -d "${TMPDIR:-/tmp}/skyvane-check.XXXXXX")
trap 'rm -rf "$base"' EXIT
export HOME=$base XDG_CONFIG_HOME=$base/config
key='HKLM\Software\Quillon Inc\Skyvane'
add() { "$reg" add "$@" /f >/dev/null; }
# Values of any type, as a hand edit or an import leaves them.
import() { printf 'REGEDIT4\n\n%s\n' "$1" >"$base/in.reg" && "$reg" import "$base/in.reg" >/dev/null; }
good() {
  add "$key\\Accounts" /v Count /t REG_DWORD /d 1
  add "$key\\Accounts\\0" /v Server /d dyn-home.example
  add "$key\\Accounts\\0" /v HostName /d demo
  add "$key\\Accounts\\0" /v UserName /d alice
  add "$key\\Accounts\\0" /v Password /d s3cret
}
acc='HKEY_LOCAL_MACHINE\Software\Quillon Inc\Skyvane'
# One breakage of the good settings each.
b_none() { :; }
b_domain() { add "$key\\Accounts\\0" /v Server /d dyn-nowhere.example; }
b_host() { add "$key\\Accounts\\0" /v HostName /d demo.dyn-home.example; }
b_count_text() { import "[$acc\\Accounts]
\"Count\"=\"1\""; }
b_count_many() { add "$key\\Accounts" /v Count /t REG_DWORD /d 3; }
b_count_huge() { add "$key\\Accounts" /v Count /t REG_DWORD /d 40; }
b_user() { add "$key\\Accounts\\0" /v UserName /d ''; }
b_password() { "$reg" delete "$key\\Accounts\\0" /v Password /f >/dev/null; }
b_servers() { add "$key\\Servers" /v MakerUpdateHost /d 'update.example:99999'; }
b_type() { import "[$acc]
\"SleepTime\"=\"60000\""; }

# name | breakage | the line that must be printed (empty: none at all)
cases=(
  "none|b_none|"
  "domain not in the table|b_domain|^account 1 (Accounts.0): the domain \"dyn-nowhere.example\" is not one the client knows"
  "host name ending in its domain|b_host|the host name \"demo.dyn-home.example\" already ends in its domain.*(give \"demo\")"
  "Count as text|b_count_text|^Accounts.Count is REG_SZ, but the client reads it as REG_DWORD$"
  "Count beyond the accounts stored|b_count_many|^Accounts.Count is 3, but only one account is stored"
  "Count outside 0 to 32|b_count_huge|^Accounts.Count is 40, outside 0 to 32$"
  "empty user name|b_user|: no user name$"
  "empty password|b_password|: no password$"
  "Servers override that does not parse|b_servers|^Servers.MakerUpdateHost \"update.example:99999\" is not host or host:port"
  "known value of the wrong type|b_type|^SleepTime is REG_SZ, but the client reads it as REG_DWORD$"
)
n=0
for c in "${cases[@]}"; do
  IFS='|' read -r name breakage pattern <<<"$c"
  n=$((n + 1))
  export SKYVANE_ROOT=$base/root$n
  mkdir -p "$SKYVANE_ROOT"
  good
  $breakage
  timeout 10 "$program" check >"$work/check$n.out" 2>"$work/check$n.err"
  rc=$?
  if [ -z "$pattern" ]; then
    check "$name: exit 0 and no problem" sh -c "[ $rc = 0 ] && grep -q 'have no problem' '$work/check$n.out'"
  else
    check "$name: exit 1" test "$rc" = 1
    check "$name: one line says so" grep -q -- "$pattern" "$work/check$n.out"
    check "$name: that problem alone ($(wc -l <"$work/check$n.out") lines)" test "$(wc -l <"$work/check$n.out")" = 1
  fi
done

# The program logs the same problems once at its start.
export SKYVANE_ROOT=$base/started
mkdir -p "$SKYVANE_ROOT"
good
add "$key\\Accounts\\0" /v Server /d dyn-nowhere.example
add "$key" /v VersionCheck /t REG_DWORD /d 0
add "$key" /v FirstCheck /t REG_DWORD /d 600
"$program" </dev/null >"$work/start.out" 2>&1 &
pid=$!
logged() { grep -q '\*\*\* Settings: account 1 (Accounts.0): the domain "dyn-nowhere.example"' "$SKYVANE_ROOT/skyvane.log" 2>/dev/null; }
check "at the start the log names the same problem" until_true 10 logged
kill "$pid"; wait "$pid" 2>/dev/null
check "once" test "$(grep -c 'Settings: ' "$SKYVANE_ROOT/skyvane.log")" = 1

# skyvane-reg: a known value with the wrong type is refused, naming the type.
export SKYVANE_ROOT=$base/reg
mkdir -p "$SKYVANE_ROOT"
"$reg" add "$key\\Accounts" /v Count /d 1 /f >"$work/reg.out" 2>&1
rc=$?
check "skyvane-reg add Count as text: exit 1, the type it wants" \
  sh -c "[ $rc = 1 ] && grep -q 'Count is a REG_DWORD value: give /t REG_DWORD' '$work/reg.out'"
check "and nothing is written" sh -c "! '$reg' query '$key\\Accounts' /v Count >/dev/null 2>&1"
"$reg" add "$key\\Accounts\\0" /v Password /d s3cret /f >/dev/null 2>&1
check "a password given as text is taken (stored sealed)" test $? = 0
"$reg" add "$key" /v Unknown /d text /f >/dev/null 2>&1
check "a name the client does not know takes any type" test $? = 0

echo "$fails failed"
[ "$fails" = 0 ]
