#!/bin/bash
# The settings windows in a terminal, under tmux, as a new user meets them:
# no account, so the accounts window appears; OK with half a form says what
# is missing; one account added with 增加, a second typed in and taken by OK;
# a forced update from the menu sends exactly its request to the stand-in;
# the properties window's check interval changed, OK, and stored.
# usage: terminal_settings.sh PROGRAM STANDIN REG-TOOL WORK-DIR
set -u
program=$1 standin=$2 reg=$3 work=$4
. "$(dirname "$0")/standin_setup.sh"
. "$(dirname "$0")/terminal_session.sh"
start_standin --account demo:s3cret:demo.dyn-home.example --account guest:g0est:guest.dyn-home.example
servers_only

start_program

check "without an account the accounts window appears" until_true 10 shows 'Skyvane帐号设定'
# The user name has the focus. Enter with only a user name: OK says what
# the account still lacks, and the window stays.
type_in demo; keys Enter
check "OK with half a form names what is missing" until_true 5 shows '缺少密码、主机名'
keys Enter
stays_open() { screen; ! grep -q '缺少密码' "$work/screen" && grep -q 'Skyvane帐号设定' "$work/screen"; }
check "and the window stays open" stays_open
# Tab goes on in the form's order.
keys Tab; type_in demo; keys Tab; type_in s3cret
check "the password is masked" shows '\[\*\*\*\*\*\*_'
check "and never shown" sh -c "! tmux -L '$server' capture-pane -p | grep -q s3cret"
cp "$work/screen" "$work/screen-typed"
# On to 增加 (add) and press it; the list then holds the account.
until_true 3 sh -c "tmux -L '$server' send-keys Tab; sleep 0.2; tmux -L '$server' capture-pane -p -e | grep -qP '\\e\\[7m< 增加 >'"
keys Enter
check "增加 lists the account" until_true 5 shows '^ *│ *  demo'
cp "$work/screen" "$work/screen-added"
# A second account typed into the emptied form, and Enter on a field: the
# default button, 确定, adds it before it stores.
type_in guest; keys Tab; type_in guest; keys Tab; type_in g0est
keys Enter
check "OK closes the window" until_true 5 sh -c "! { tmux -L '$server' capture-pane -p | grep -q 'Skyvane帐号设定'; }"
user_of() { "$reg" query "$1" /v UserName | awk '$1 == "UserName" { print $3 }'; }
check "and stores the added account" until_true 5 sh -c "[ \"\$('$reg' query '$account' /v UserName | awk '\$1 == \"UserName\" { print \$3 }')\" = demo ]"
check "and the one only typed in" test "$(user_of "${account%0}1")" = guest

keys m
keys 3
updated() { grep -q '^GET /nic/update.net' "$work/standin.out"; }
check "the menu's forced update sends the update" until_true 15 updated
sleep 0.3
awk '/^--- request [0-9]+ ---$/ { n++; next } n { print > (dir "/request." n) }' dir="$work" "$work/standin.out"
printf 'GET /nic/update.net?system=dyndns&hostname=demo.dyn-home.example&myip=203.0.113.7&wildcard=OFF&mx=&backmx=NO HTTP/1.1\r\nHost: 127.0.0.1:%s\r\nAuthorization: Basic ZGVtbzpzM2NyZXQ=\r\nContent-Type: application/x-www-form-urlencoded\r\nCache-Control: no-cache\r\nUser-Agent: Skyvane/2.6.0\r\n\r\n' \
  "$port" >"$work/expected-request"
first_update=$(grep -l '^GET /nic/update.net' "$work"/request.* 2>/dev/null | sort -t. -k2 -n | head -n 1)
check "exactly the account's update request" cmp -s "$work/expected-request" "${first_update:-/dev/null}"
check "and the status line shows the success" until_true 10 shows '成功更新'
# The forced update's notices come as boxes; Enter closes each.
for _ in 1 2 3 4 5 6 7 8; do shows '─ Skyvane ─' || break; keys Enter; done

keys m
keys 8
check "8 opens the properties window" until_true 5 shows 'Skyvane 属性'
# To the check interval (检测的时间间隔), one step down: 2 分.
until_true 5 sh -c "tmux -L '$server' send-keys Tab; sleep 0.2; tmux -L '$server' capture-pane -p -e | grep -qP '检测的时间间隔 (\\e\\[[0-9;]*m)*\\e\\[7m<'"
keys Down
check "the interval shows 2 分" shows '检测的时间间隔 <2 分'
cp "$work/screen" "$work/screen-properties"
keys Enter
check "OK stores the new interval" until_true 5 sh -c "[ \"\$('$reg' query '$key' /v SleepTime | awk '\$1 == \"SleepTime\" { print \$3 }')\" = 0x1d4c0 ]"

keys m
keys b
check "the menu's exit ends the program" until_true 10 test -s "$work/rc"
[ $fails -eq 0 ] && echo "terminal settings windows: all checks passed"
[ $fails -eq 0 ]
