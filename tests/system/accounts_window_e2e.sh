#!/bin/bash
# A new user's first start of the Windows program, driven as the user would:
# no account, so the accounts window opens; an account is typed in, added and
# confirmed, and the first pass updates it at the stand-in. Then the
# properties window: a changed detection method is stored on OK, and Cancel
# throws an edit away. Screenshots of both windows are kept.
# usage: accounts_window_e2e.sh PROGRAM DRIVER STANDIN WORK-DIR
set -u
program=$1 driver=$2 standin=$3 work=$4
began=$(date +%s)
. "$(dirname "$0")/checks.sh"

[ -x "$standin" ] || die "no stand-in program at $standin (build the posix preset first)"
. "$(dirname "$0")/wine_prefix.sh"
begin_wine_test "$@"

key='HKLM\Software\Quillon Inc\Skyvane'
accounts_caption='Skyvane帐号设定'
properties_caption='Skyvane 属性'
new_wine_prefix
app=$work/app
mkdir -p "$app"
cp "$program" "$app/skyvane.exe"
cp "$driver" "$app/driver.exe"
reg_add() { wine_setting "$@" /reg:32; }
reg_query() {
  timeout 60 wine reg query "$@" /reg:32 </dev/null >"$work/reg.out" 2>/dev/null
  tr -d '\r' <"$work/reg.out" | iconv -f GBK -t UTF-8
}
value_of() { reg_query "$1" /v "$2" | awk -v n="$2" '$1 == n { print $3 }'; }
drive() {
  timeout 40 wine "$app/driver.exe" "$@" </dev/null >"$work/drive.out" 2>>"$work/drive.err"
  local rc=$?
  tr -d '\r' <"$work/drive.out"
  return $rc
}
shot() {
  sleep 0.7
  import -display "$DISPLAY" -window root "$work/$1.png" 2>/dev/null
  test -s "$work/$1.png"
}

launch_standin --account alice:pa55word:alice.dyn-office.example --address 203.0.113.9
# Where a deployment puts its servers; no account and no other preference.
servers_to_standin
reg_add "$key" /v VersionCheck /t REG_DWORD /d 0

started=$(date +%s%N)
(cd "$app" && exec timeout 300 wine skyvane.exe </dev/null >>"$work/program.out" 2>&1) &
program_pid=$!
pids+=($program_pid)

# --- the accounts window opens by itself ---
check "without an account the accounts window opens at start" drive wait-visible "$accounts_caption" 40
# A desktop start does not wait on the service dispatcher (10 s under Wine
# in a process the service manager did not start); the bound is generous.
first_window_ms=$((($(date +%s%N) - started) / 1000000))
check "the accounts window within 7 s of the start (after $first_window_ms ms)" test "$first_window_ms" -le 7000
drive entries "$accounts_caption" 1028 >"$work/list.txt"
check "its list holds only the new entry" test "$(cat "$work/list.txt")" = "< 新增 >"
if drive enabled "$accounts_caption" 1030; then
  bad "1030 is disabled while the form is empty"
else
  ok "1030 is disabled while the form is empty"
fi
drive entries "$accounts_caption" 1029 >"$work/domains.txt"
check "the domain list offers the ordinary domains" grep -qx 'dyn-office.example' "$work/domains.txt"
office=$(grep -nx 'dyn-office.example' "$work/domains.txt" | cut -d: -f1)
check "screenshot of the new accounts window" shot accounts-new

drive type "$accounts_caption" 1013 alice >/dev/null
drive type "$accounts_caption" 1014 pa55word >/dev/null
drive type "$accounts_caption" 1015 alice >/dev/null
drive choose "$accounts_caption" 1029 $((office - 1)) >/dev/null
check "a typed user name and password enable 1030 as 增加" test "$(drive text "$accounts_caption" 1030)" = 增加
check "screenshot of the filled form" shot accounts-filled
check "增加 adds the account" drive click "$accounts_caption" 1030
drive entries "$accounts_caption" 1028 >"$work/list.txt"
check "the list shows it below the new entry" test "$(tr '\n' '|' <"$work/list.txt")" = "< 新增 >|alice|"
check "screenshot with the account listed" shot accounts-added
drive click "$accounts_caption" 1 >/dev/null
check "OK closes the window" drive wait-hidden "$accounts_caption" 10

account="$key\\Accounts\\0"
check "the registry holds the account" test "$(value_of "$account" UserName)" = alice
check "with its host name and domain" \
  test "$(value_of "$account" HostName)/$(value_of "$account" Server)" = "alice/dyn-office.example"
check "and one account" test "$(value_of "$key\\Accounts" Count)" = 0x1

# --- the first pass: the closed window re-armed the timer (one minute) ---
updated() { grep -q '^GET /nic/update.net' "$work/standin.out"; }
check "the first pass sends an update request" until_true 90 updated
sleep 1
awk '/^--- request [0-9]+ ---$/ { n++; next } n { print > (dir "/request." n) }' dir="$work" "$work/standin.out"
printf 'GET /nic/update.net?system=dyndns&hostname=alice.dyn-office.example&myip=203.0.113.9&wildcard=OFF&mx=&backmx=NO HTTP/1.1\r\nHost: 127.0.0.1:%s\r\nAuthorization: Basic YWxpY2U6cGE1NXdvcmQ=\r\nContent-Type: application/x-www-form-urlencoded\r\nCache-Control: no-cache\r\nUser-Agent: Skyvane/2.6.0\r\n\r\n' \
  "$port" >"$work/expected-request"
first_update=$(grep -l '^GET /nic/update.net' "$work"/request.* 2>/dev/null | sort -t. -k2 -n | head -n 1)
check "it is exactly the request for the typed host" cmp -s "$work/expected-request" "${first_update:-/dev/null}"
registered() { [ "$(value_of "$account" LastIP)" = 0x97100cb ]; }  # 203.0.113.9, network order
check "the pass stores the registered address" until_true 10 registered

# --- properties: LAN and OK store it; Web Based again; Cancel keeps it ---
drive command 40002 >/dev/null
check "the tray command opens the properties window" drive wait-visible "$properties_caption" 20
check "screenshot of the properties window" shot properties
drive choose "$properties_caption" 1015 1 >/dev/null
drive click "$properties_caption" 1 >/dev/null
check "OK closes it" drive wait-hidden "$properties_caption" 10
check "LAN is stored" test "$(value_of "$key" Connection)" = 0x1

drive command 40002 >/dev/null
drive wait-visible "$properties_caption" 20 >/dev/null
drive choose "$properties_caption" 1015 2 >/dev/null
drive entries "$properties_caption" 1022 >"$work/targets.txt"
check "Web Based lists the address-check servers" test "$(head -n 1 "$work/targets.txt")" = Corvix
check "screenshot after switching to Web Based" shot properties-web
drive click "$properties_caption" 1 >/dev/null
drive wait-hidden "$properties_caption" 10 >/dev/null
check "Web Based is stored" test "$(value_of "$key" Connection)" = 0x2

drive command 40002 >/dev/null
drive wait-visible "$properties_caption" 20 >/dev/null
drive choose "$properties_caption" 1015 0 >/dev/null
drive type "$properties_caption" 1021 10.1.2.3 >/dev/null
drive click "$properties_caption" 2 >/dev/null
check "Cancel closes it" drive wait-hidden "$properties_caption" 10
check "Cancel threw the edit away" \
  test "$(value_of "$key" Connection)/$(value_of "$key" OfflineIP)" = "0x2/192.168.0.1"

# Too short a forced interval: the box, 20 stored, and the window again.
drive command 40002 >/dev/null
drive wait-visible "$properties_caption" 20 >/dev/null
drive type "$properties_caption" 1019 5 >/dev/null
# The click returns only when the box is closed: from the side.
(timeout 40 wine "$app/driver.exe" click "$properties_caption" 1 </dev/null >/dev/null 2>&1) &
clicker=$!
# The box has no owner, so the window behind it takes clicks meanwhile:
# 取消 and a second 确定 there wait for the box's own OK to end.
drive wait-visible warning 20 >/dev/null
drive click "$properties_caption" 2 >/dev/null
drive click "$properties_caption" 1 >/dev/null
drive close-box warning 20 >"$work/warning.txt"
wait $clicker
check "5 minutes bring up the box \"the minutes can't < 20\"" grep -qx "the minutes can't < 20" "$work/warning.txt"
check "取消 and 确定 pressed behind the box leave the program running" kill -0 $program_pid
check "20 is stored" test "$(value_of "$key" DaysToForcedUpdate)" = 0x14
check "and the window opens again" drive wait-visible "$properties_caption" 20
check "showing 20" test "$(drive text "$properties_caption" 1019)" = 20
drive click "$properties_caption" 2 >/dev/null
drive wait-hidden "$properties_caption" 10 >/dev/null

drive command 40005 >/dev/null
until_true 20 sh -c "! kill -0 $program_pid 2>/dev/null" || bad "the exit command ends the program"
check "after the exit the account is still stored" test "$(value_of "$account" UserName)" = alice

echo "took $(($(date +%s) - began)) s; screenshots in $work"
[ $fails -eq 0 ] && echo "accounts and properties windows (win32): all checks passed"
[ $fails -eq 0 ]
