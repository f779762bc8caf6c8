#!/bin/bash
# The Windows service under Wine's service manager, with the program itself
# (its rhythm shortened): the first start installs it, started by the manager
# it runs passes against the stand-in, pause and continue, interrogate, stop,
# the self-stop without accounts, a desktop start stopping it, the status
# reports in order; then "unstall" with the question answered no and yes.
# usage: service_win32.sh QUICK-PROGRAM SERVICE-DRIVER DRIVER STANDIN WORK-DIR
set -u
program=$1 sdriver=$2 driver=$3 standin=$4 work=$5
. "$(dirname "$0")/service_common.sh"
[ -x "$standin" ] || die "no stand-in program at $standin (build the posix preset first)"
# A display of its own: the boxes it answers are found by their captions.
if [ -z "${SKYVANE_SERVICE_DISPLAY:-}" ]; then
  SKYVANE_SERVICE_DISPLAY=1 exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi
rm -rf "$work"; mkdir -p "$work"
pids=()
trap end_wine_test EXIT

. "$(dirname "$0")/wine_prefix.sh"
new_wine_prefix
app=$work/app
mkdir -p "$app"
cp "$program" "$app/skyvane.exe"
cp "$sdriver" "$app/sdriver.exe"
cp "$driver" "$app/driver.exe"
status_file=$app/service-status.txt
reg_add() { timeout 60 wine reg add "$@" /reg:32 /f </dev/null >/dev/null 2>&1; }
reg_has() { timeout 60 wine reg query "$@" /reg:32 </dev/null >/dev/null 2>&1; }
reg_delete() { timeout 60 wine reg delete "$@" /reg:32 /f </dev/null >/dev/null 2>&1; }
sd() { timeout 40 wine "$app/sdriver.exe" "$@" </dev/null 2>/dev/null | tr -d '\r'; }
state() { sd state Skyvane; }
wait_state() { timeout 200 wine "$app/sdriver.exe" wait-state Skyvane "$1" "$2" </dev/null >/dev/null 2>&1; }
drive() { timeout 40 wine "$app/driver.exe" "$@" </dev/null >/dev/null 2>&1; }
start_desktop() { (cd "$app" && exec timeout 120 wine skyvane.exe "$@" </dev/null >>"$work/program.out" 2>&1) & }
# state/checkpoint pairs reported since the file was last emptied
sequence() { awk '{ printf "%s/%s ", $2, $4 }' "$status_file" 2>/dev/null; }
exit_code_0() { state | grep -q 'exit 0$'; }
is_missing() { [ "$(state)" = missing ]; }
# Starts the service and waits until it runs; the manager may still be busy
# with the session's own start.
start_service() {
  local t0=$(date +%s%N)
  sd start Skyvane >"$work/start.out"
  wait_state 4 "${1:-40}" || return 1
  echo "     (running after $((($(date +%s%N) - t0) / 1000000)) ms: $(tr '\n' ' ' <"$work/start.out"))"
}
reg_gone() { ! reg_has "$@"; }

start_standin "$standin"
point_at_standin
reg_add "$key" /v FirstCheck /t REG_DWORD /d 3600
add_account

# --- the first start installs the service, then runs the desktop program ---
began=$(date +%s)
start_desktop
check "the first start reaches the desktop program" drive wait-window 40
echo "     (window after $(($(date +%s) - began)) s)"
t0=$(date +%s)
until_true 120 sh -c "timeout 40 wine '$app/sdriver.exe' config Skyvane </dev/null 2>/dev/null | tr -d '\r' >'$work/config.1'; grep -q '^path' '$work/config.1'"
echo "     (the service manager answered after $(($(date +%s) - t0)) s)"
cat "$work/config.1" | sed 's/^/     /'
check "installed: own process, automatic start, local system" grep -qx 'type 16 start 2 error 1 account LocalSystem' "$work/config.1"
check "installed: the quoted program path" grep -qx 'path "[A-Z]:.*\\skyvane.exe"' "$work/config.1"
if timeout 20 wine sc qc Skyvane </dev/null >"$work/qc.out" 2>&1; then
  check "sc qc: automatic start" grep -q 'AUTO_START' "$work/qc.out"
else
  echo "skip sc qc (not supported by this Wine; QueryServiceConfigA above instead)"
fi
drive command 40005
check "the desktop program exits" drive wait-gone 20

# --- started by the service manager: passes at the (shortened) rhythm ---
rm -f "$status_file"
before=$(address_checks)
check "the service manager starts it: running" start_service
sleep 4
passes=$(($(address_checks) - before))
check "passes every 1.5 s against the stand-in ($passes in 4 s)" test "$passes" -ge 2 -a "$passes" -le 5
last_update() { timeout 60 wine reg query "$key\\Accounts\\0" /v LastIP /reg:32 </dev/null 2>/dev/null | grep -q 0x77100cb; }
check "a pass recorded LastIP" last_update

# --- pause holds the next pass, continue releases it ---
sd control Skyvane 2 >/dev/null
check "pause: paused" wait_state 7 5
sleep 1.8  # a pass under way finishes
held=$(address_checks)
sd control Skyvane 2 >"$work/pause2.out"
sd control Skyvane 4 >"$work/interrogate.out"
sleep 2
check "no pass while paused" test "$(address_checks)" -eq "$held"
check "pause while paused and interrogate change nothing" \
  test "$(state | cut -d' ' -f2)" = 7 -a "$(grep -c '^sent [^7]' "$work/pause2.out" "$work/interrogate.out" | grep -c ':[1-9]')" = 0
sd control Skyvane 3 >/dev/null
check "continue: running" wait_state 4 5
more() { [ "$(address_checks)" -gt "$held" ]; }
check "passes again after continue" until_true 5 more

# --- a desktop start stops the running service and changes nothing in it ---
start_desktop
check "a desktop start stops the service" wait_state 1 40
check "and the desktop program runs" drive wait-window 40
sd config Skyvane >"$work/config.2"
check "the second install changed nothing" cmp -s "$work/config.1" "$work/config.2"
check "the stopped service's exit code is 0" exit_code_0
drive command 40005
drive wait-gone 20
seq1=$(sequence)
check "status sequence: start pending 1, 2, running, pause, continue, stop ($seq1)" \
  test "$seq1" = "2/1 2/2 4/0 6/1 7/0 5/1 4/0 3/1 1/0 "
awk '$2 == 2 && $8 != 0 { bad = 1 } $2 != 2 && $8 != 7 { bad = 1 } END { exit bad }' "$status_file"
check "controls accepted: 0 while start pending, 7 after" test $? = 0

# --- the stop control ---
rm -f "$status_file"
start_service
sd control Skyvane 1 >/dev/null
check "stop: stopped" wait_state 1 10
check "stop: exit code 0" exit_code_0

# --- continue while running changes nothing; a stop while paused ends it ---
rm -f "$status_file"
start_service
sd control Skyvane 3 >/dev/null
sleep 0.5
check "continue while running: still running" test "$(state | cut -d' ' -f2)" = 4
sd control Skyvane 2 >/dev/null
wait_state 7 5
sd control Skyvane 1 >/dev/null
check "stop while paused: stopped" wait_state 1 10
check "stop while paused: exit code 0" exit_code_0
seq3=$(sequence)
check "no report for continue while running; pause, then stop ($seq3)" test "$seq3" = "2/1 2/2 4/0 6/1 7/0 3/1 1/0 "

# --- StartDisabled does not hold the service's passes ---
reg_add "$key" /v StartDisabled /t REG_DWORD /d 1
before=$(address_checks)
start_service
sleep 4
passes=$(($(address_checks) - before))
check "StartDisabled: the service's passes go on ($passes in 4 s)" test "$passes" -ge 2
sd control Skyvane 1 >/dev/null
wait_state 1 10
reg_delete "$key" /v StartDisabled

# --- without accounts it stops itself (after 2 s here) ---
reg_delete "$key\\Accounts"
rm -f "$status_file"
start_service
check "without accounts: stopped by itself" wait_state 1 15
seq2=$(sequence)
check "without accounts: stop pending, then stopped ($seq2), exit 0" \
  test "$seq2" = "2/1 2/2 4/0 3/1 1/0 " -a "$(state | grep -c 'exit 0$')" = 1

# --- unstall: "no" changes nothing ---
add_account
run='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
reg_add "$run" /v Skyvane /t REG_SZ /d '"C:\skyvane.exe"'
reg_add "$run" /v Other /t REG_SZ /d other.exe
start_desktop unstall
timeout 40 wine "$app/sdriver.exe" answer-box UNSTALL no 30 </dev/null 2>/dev/null | tr -d '\r' >"$work/question.txt"
check "the question is asked" grep -qx 'Are you sure to unstall Skyvane' "$work/question.txt"
sleep 1
check "answered no: the service stays" test "$(state)" != missing
check "answered no: the product key stays" reg_has "$key"
check "answered no: the Run value stays" reg_has "$run" /v Skyvane

# --- yes, with a desktop instance and the service running ---
start_desktop
drive wait-window 40
start_service
start_desktop UnStall now
timeout 40 wine "$app/sdriver.exe" answer-box UNSTALL yes 30 </dev/null >/dev/null 2>&1
check "the running instance is gone within 5 s" drive wait-gone 6
timeout 40 wine "$app/sdriver.exe" answer-box unstall ok 30 </dev/null 2>/dev/null | tr -d '\r' >"$work/success.txt"
check "the success box ($(tr '\n' ' ' <"$work/success.txt"))" grep -q 'UNSTALL SUCCESS' "$work/success.txt"
check "the service is gone" is_missing
check "the product key is gone" reg_gone "$key"
check "the Run value Skyvane is gone" reg_gone "$run" /v Skyvane
check "another program's Run value stays" reg_has "$run" /v Other
check "the parent key Software\\Quillon Inc stays" reg_has 'HKLM\Software\Quillon Inc'

# --- a second uninstall succeeds ---
start_desktop unstall
timeout 40 wine "$app/sdriver.exe" answer-box UNSTALL yes 30 </dev/null >/dev/null 2>&1
timeout 40 wine "$app/sdriver.exe" answer-box unstall ok 30 </dev/null 2>/dev/null | tr -d '\r' >"$work/success2.txt"
check "a second unstall succeeds too" grep -q 'UNSTALL SUCCESS' "$work/success2.txt"

# --- a running instance that does not end: "UNSTALL Fail", and nothing of it is lost ---
add_account
start_desktop
drive wait-window 40
held_pids=$(pgrep -f 'skyvane\.exe')
kill -STOP $held_pids
start_desktop unstall
timeout 40 wine "$app/sdriver.exe" answer-box UNSTALL yes 30 </dev/null >/dev/null 2>&1
timeout 60 wine "$app/sdriver.exe" answer-box UNSTALL ok 40 </dev/null 2>/dev/null | tr -d '\r' >"$work/fail.txt"
check "an instance that does not end: the box says UNSTALL Fail ($(tr '\n' ' ' <"$work/fail.txt"))" \
  grep -q 'UNSTALL Fail' "$work/fail.txt"
check "and the product key stays" reg_has "$key\\Accounts\\0" /v HostName
kill -CONT $held_pids
check "that instance ends later (it had the exit command)" drive wait-gone 20
check "and the key is still whole" reg_has "$key\\Accounts\\0" /v HostName

echo "$fails failed"
[ "$fails" = 0 ]
