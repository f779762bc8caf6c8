#!/bin/bash
# The Linux service seen from outside, the test playing systemd: its own
# notify socket, READY=1, STATUS= after each pass, SIGUSR1/SIGUSR2 as pause
# and continue, SIGHUP as a reload, STOPPING=1 and the exit on SIGTERM, the
# self-stop without accounts; the unit passes systemd-analyze verify;
# `unstall` removes what the client wrote, with and without a running
# instance.
# usage: service_posix.sh QUICK-PROGRAM NOTIFY-LISTENER STANDIN REG-TOOL PROGRAM UNIT WORK-DIR
set -u
quick=$1 listener=$2 standin=$3 regtool=$4 program=$5 unit=$6 work=$7
. "$(dirname "$0")/service_common.sh"
rm -rf "$work"; mkdir -p "$work"
pids=()
export SKYVANE_ROOT=$(mktemp -d "${TMPDIR:-/tmp}/skyvane-svc.XXXXXX")
# The desktop instance writes its log-on entry here, and unstall removes it.
export XDG_CONFIG_HOME=$SKYVANE_ROOT/config
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  cp -r "$SKYVANE_ROOT" "$work/root" 2>/dev/null
  rm -rf "$SKYVANE_ROOT"
}
trap cleanup EXIT

reg_add() { "$regtool" add "$@" /f >/dev/null; }
start_standin "$standin"
configure() {
  point_at_standin
  add_account
}
configure

sock=$SKYVANE_ROOT/notify.sock
"$listener" "$sock" >"$work/notify.out" 2>&1 &
pids+=($!)
until_true 5 grep -q '^listening' "$work/notify.out" || die "notify listener did not start"
notified() { grep -c "^$1\$" "$work/notify.out"; }
has() { [ "$(notified "$1")" -ge "${2:-1}" ]; }

NOTIFY_SOCKET=$sock "$quick" --service </dev/null >"$work/service.out" 2>&1 &
service=$!
pids+=($service)
check "READY=1 once running" until_true 5 has READY=1
check "STATUS= with the pass's result after a pass" until_true 10 has 'STATUS=成功更新'
check "and again after the next pass (1.5 s later)" until_true 10 has 'STATUS=成功更新' 2

# The control commands reach the service on its instance socket.
"$program" status >"$work/status.out" 2>&1
rc=$?
check "skyvane status answers for the service (exit $rc)" \
  sh -c "[ $rc = 0 ] && grep -q '^service: running (process $service)' '$work/status.out' &&
         grep -q '^last pass: 成功更新' '$work/status.out' && grep -q '^  host name:    demo' '$work/status.out'"
"$program" pause >"$work/pause.out" 2>&1
check "skyvane pause pauses it" until_true 5 has STATUS=paused
"$program" status >"$work/status2.out" 2>&1
check "and status says so" grep -q '^service: paused' "$work/status2.out"
"$program" continue >"$work/continue.out" 2>&1
check "skyvane continue lets it go on" until_true 5 has STATUS=running 2
"$program" reload >"$work/reload.out" 2>&1
check "skyvane reload is taken" sh -c "[ $? = 0 ] && grep -q 'settings again' '$work/reload.out'"
before=$(address_checks)
"$program" update >"$work/update.out" 2>&1
rc=$?
check "skyvane update prints the outcome of its pass (exit $rc)" \
  sh -c "[ $rc = 0 ] && grep -q '^forced update started' '$work/update.out' && grep -q '^  status:' '$work/update.out'"
check "and that pass asked for the address" test "$(address_checks)" -gt "$before"

kill -USR1 $service
check "SIGUSR1 pauses" until_true 5 has STATUS=paused 2
sleep 1  # a pass under way finishes
held=$(address_checks)
sleep 3.5
check "no pass while paused" test "$(address_checks)" -eq "$held"
kill -USR2 $service
check "SIGUSR2 continues" until_true 5 has STATUS=running 3
more() { [ "$(address_checks)" -gt "$held" ]; }
check "passes again after continue" until_true 5 more

# SIGHUP: the settings changed outside; the service reloads them before its
# next pass (its saves take outside edits in as well) and runs on.
"$regtool" add "$key\\Accounts" /v Count /t REG_DWORD /d 0 /f >/dev/null
kill -HUP $service
sleep 2.5  # the pass that follows the reload
reloaded=$(address_checks)
sleep 3
check "after SIGHUP it works with the changed settings: no account, no more passes against the stand-in" \
  test "$(address_checks)" -eq "$reloaded"
check "and SIGHUP did not end it" kill -0 $service
reg_add "$key\\Accounts" /v Count /t REG_DWORD /d 1

kill -TERM $service
sent=$(date +%s%N)
check "STOPPING=1 on SIGTERM" until_true 2 has STOPPING=1
wait $service
rc=$?
took=$((($(date +%s%N) - sent) / 1000000))
check "the service exits 0 on SIGTERM" test "$rc" = 0
# (ThreadSanitizer's own work at the exit takes about a second more)
limit=1000
ldd "$quick" 2>/dev/null | grep -q libtsan && limit=3000
check "within a second (${took} ms)" test "$took" -lt $limit
check "its log lines on standard error, for the journal" grep -q '成功初始化' "$work/service.out"
check "and why it stopped" grep -q 'The service stops: asked by the service manager' "$work/service.out"
# state checkpoint pairs as reported
tr -d '\r' <"$SKYVANE_ROOT/service-status.txt" | awk '{ print $2 "/" $4 }' | tr '\n' ' ' >"$work/sequence"
check "status sequence: start pending 1, 2, running, pause and continue (command, then signal), stop ($(cat "$work/sequence"))" \
  grep -qx '2/1 2/2 4/0 6/1 7/0 5/1 4/0 6/1 7/0 5/1 4/0 3/1 1/0 ' "$work/sequence"
grep -q ' accepts 0 ' <(head -n 2 "$SKYVANE_ROOT/service-status.txt") &&
  ! grep -v '^state 2 ' "$SKYVANE_ROOT/service-status.txt" | grep -vq ' accepts 7 ' &&
  ok "controls accepted: none while starting, 7 after" || bad "controls accepted"

# --- a stop at any moment of the start ends the service ---
# Not under ThreadSanitizer: it holds a signal back until the thread's next
# call it watches, and in loaded runs a stop held at a start point then never
# arrived (30 s alone, a hang beside the other suites). The plain and the
# AddressSanitizer builds run it.
points="1 2 3 4 5 6"
ldd "$quick" 2>/dev/null | grep -q libtsan && points=
for point in $points; do
  rm -f "$SKYVANE_ROOT/start-point.txt"
  # A start that a stop does not end fails here instead of holding the run.
  NOTIFY_SOCKET=$sock SKYVANE_TEST_START_POINT=$point timeout -k 5 20 "$quick" --service </dev/null \
    >"$work/start-$point.out" 2>&1 &
  held=$!
  until_true 5 test -s "$SKYVANE_ROOT/start-point.txt"
  kill -TERM $held
  wait $held
  check "SIGTERM while the start is held at point $point ends the service (exit 0)" test $? = 0
done

# --- a notify socket that cannot be used, or that nobody reads ---
deaf=$SKYVANE_ROOT/deaf.sock
"$listener" "$deaf" --deaf >"$work/deaf.out" 2>&1 &
pids+=($!)
until_true 5 grep -q '^listening' "$work/deaf.out" || die "deaf listener did not start"
touch "$SKYVANE_ROOT/plain-file"
for target in "$SKYVANE_ROOT/missing.sock" "$SKYVANE_ROOT/plain-file" "$deaf"; do
  name=${target##*/}
  before=$(address_checks)
  NOTIFY_SOCKET=$target timeout 20 "$quick" --service </dev/null >"$work/notify-$name.out" 2>&1 &
  svc=$!
  passed() { [ "$(address_checks)" -gt "$before" ]; }
  check "NOTIFY_SOCKET=$name: the service runs its passes" until_true 10 passed
  kill -TERM $svc
  wait $svc
  check "NOTIFY_SOCKET=$name: SIGTERM ends it (exit 0)" test $? = 0
  # (its log lines go to standard error too, for the journal)
  said=$(grep -c 'notify socket' "$work/notify-$name.out")
  if [ "$target" = "$deaf" ]; then
    check "NOTIFY_SOCKET=$name: nothing said about it (reports are dropped)" test "$said" = 0
  else
    check "NOTIFY_SOCKET=$name: one clear line on standard error" test "$said" = 1
  fi
done

# --- without accounts the service stops itself ---
"$regtool" delete "$key\\Accounts" /f >/dev/null
: >"$work/notify.out"
NOTIFY_SOCKET=$sock timeout 20 "$quick" --service </dev/null >"$work/service2.out" 2>&1 &
second=$!
check "without accounts: READY=1" until_true 5 has READY=1
check "without accounts: STOPPING=1 by itself (after 2 s)" until_true 10 has STOPPING=1
wait $second
check "without accounts: exit 0" test $? = 0
check "without accounts: it says why it stops" grep -q 'The service stops: no account is set up' "$work/service2.out"
"$program" status >"$work/status3.out" 2>&1
check "a stopped service: skyvane status says none runs" \
  sh -c "[ $? = 1 ] && grep -q 'no Skyvane Client is running' '$work/status3.out'"

# --- the unit, as `cmake --install --prefix` puts it in place ---
prefix=$work/prefix
if cmake --install "$(dirname "$unit")" --prefix "$prefix" >"$work/install.out" 2>&1; then
  installed=$prefix/lib/systemd/system/skyvane.service
  check "the installed unit starts the installed program" \
    grep -qx "ExecStart=$prefix/bin/skyvane --service" "$installed"
  if command -v systemd-analyze >/dev/null; then
    if systemd-analyze verify "$installed" >"$work/verify.out" 2>&1; then
      ok "systemd-analyze verify accepts the installed unit"
    else
      bad "systemd-analyze verify: $(cat "$work/verify.out")"
    fi
  else
    echo "skip systemd-analyze verify (not installed)"
  fi
else
  bad "cmake --install --prefix: $(cat "$work/install.out")"
fi
check "the unit is Type=notify and starts the service mode" \
  sh -c "grep -qx 'Type=notify' '$unit' && grep -q '^ExecStart=.* --service\$' '$unit'"

# --- unstall ---
configure
run='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
reg_add 'HKCU\Software\Microsoft\Windows\CurrentVersion\Run' /v Skyvane /t REG_SZ /d "\"$program\""
mkdir -p "$XDG_CONFIG_HOME/autostart"
printf '[Desktop Entry]\nType=Application\nExec="%s"\n' "$program" >"$XDG_CONFIG_HOME/autostart/skyvane.desktop"
reg_add 'HKCU\Software\Microsoft\Windows\CurrentVersion\Run' /v Other /t REG_SZ /d other
printf 'n\n' | "$program" unstall >"$work/no.out" 2>&1
rc=$?
check "unstall answered no: exit 1, nothing removed" \
  sh -c "[ $rc = 1 ] && '$regtool' query '$key' >/dev/null 2>&1 && '$regtool' query '$run' /v Skyvane >/dev/null 2>&1"
"$program" </dev/null >"$work/desktop.out" 2>&1 &
desktop=$!
pids+=($desktop)
until_true 10 test -S "$SKYVANE_ROOT/AmbrelApp-Ambrel.sock"
"$program" unstall --yes </dev/null >"$work/yes.out" 2>&1
rc=$?
check "unstall --yes: exit 0 and says so" sh -c "[ $rc = 0 ] && grep -q '^Skyvane is removed' '$work/yes.out'"
gone() { ! kill -0 $desktop 2>/dev/null; }
check "the running instance has ended" until_true 6 gone
check "the product key is gone" sh -c "! '$regtool' query '$key' >/dev/null 2>&1"
check "the Run value Skyvane is gone" sh -c "! '$regtool' query '$run' /v Skyvane >/dev/null 2>&1"
check "the XDG autostart entry is gone" test -z "$(ls -A "$XDG_CONFIG_HOME/autostart" 2>/dev/null)"
check "another program's Run value stays" sh -c "'$regtool' query '$run' /v Other >/dev/null 2>&1"
check "the parent key Software\\Quillon Inc stays" "$regtool" query 'HKLM\Software\Quillon Inc'
"$program" unstall --yes </dev/null >"$work/again.out" 2>&1
check "a second unstall --yes succeeds" test $? = 0
# An instance that does not end (stopped here) keeps everything: it would
# save the key back when it ends.
configure
"$program" </dev/null >"$work/desktop2.out" 2>&1 &
desktop=$!
pids+=($desktop)
until_true 10 test -S "$SKYVANE_ROOT/AmbrelApp-Ambrel.sock"
kill -STOP $desktop
"$program" unstall --yes </dev/null >"$work/refused.out" 2>&1
rc=$?
check "unstall with an instance that does not end: exit 1 and says so" \
  sh -c "[ $rc = 1 ] && grep -q 'did not end within 5 s' '$work/refused.out'"
check "and the product key stays" "$regtool" query "$key\\Accounts\\0" /v HostName
kill -CONT $desktop
check "that instance ends later (it had the exit command)" until_true 10 gone
check "and the key is still whole" "$regtool" query "$key\\Accounts\\0" /v HostName
"$program" unstall --now </dev/null >"$work/usage.out" 2>&1
check "unstall with an unknown word is a usage error" test $? = 2

echo "$fails failed"
[ "$fails" = 0 ]
