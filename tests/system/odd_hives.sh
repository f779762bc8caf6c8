#!/bin/bash
# The Linux program and skyvane-reg with hive files that are no hive: a FIFO,
# a link to a device and a huge file are refused at once with an alert and
# left alone; a large real hive (20 000 values) starts, SIGTERM ends a
# start at any moment, and an account count outside the table is no crash.
# usage: odd_hives.sh PROGRAM REG-TOOL WORK-DIR
set -u
program=$1 regtool=$2 work=$3
fails=0
ok() { echo "ok   $1"; }
bad() { echo "FAIL $1"; fails=$((fails + 1)); }
check() {
  local what=$1; shift
  if "$@"; then ok "$what"; else bad "$what"; fi
}
until_true() {
  local n=$(($1 * 10)); shift
  while [ $n -gt 0 ]; do "$@" && return 0; sleep 0.1; n=$((n - 1)); done
  return 1
}
rm -rf "$work"
mkdir -p "$work"
export SKYVANE_ROOT=$(mktemp -d "${TMPDIR:-/tmp}/skyvane-odd.XXXXXX")
trap 'rm -rf "$SKYVANE_ROOT"' EXIT
hive=$SKYVANE_ROOT/system.reg
log=$SKYVANE_ROOT/skyvane.log
key='HKLM\Software\Quillon Inc\Skyvane'

# Starts the program headless; its pid in $pid. A hung program is killed after 30 s (rc 137).
start() { timeout -s KILL 30 "$program" </dev/null >>"$work/program.out" 2>&1 & pid=$!; }
# SIGTERM, then its exit code (137 when it hung). The signal goes to the
# program itself: timeout(1) loses a SIGTERM that comes right after its fork
# and leaves the program running.
stop() {
  local child= n=50
  while [ -z "$child" ] && [ $n -gt 0 ] && kill -0 $pid 2>/dev/null; do
    child=$(pgrep -P $pid)
    [ -n "$child" ] || sleep 0.01
    n=$((n - 1))
  done
  kill -TERM ${child:-$pid} 2>/dev/null
  wait $pid
}

make_fifo() { mkfifo "$hive"; }
make_device() { ln -s /dev/zero "$hive"; }
make_huge() { printf 'REGEDIT4\n' >"$hive"; truncate -s 17M "$hive"; }
describe() { stat -c '%F %s' "$hive" 2>/dev/null; readlink "$hive"; }

for kind in fifo device huge; do
  rm -rf "$SKYVANE_ROOT"/*
  make_$kind
  before=$(describe)
  case $kind in fifo|device) why='not a regular file' ;; huge) why='larger than 16 MB' ;; esac
  for verb in query add export; do
    case $verb in
      query) args=(query "$key") ;;
      add) args=(add "$key" /v FirstCheck /t REG_DWORD /d 3 /f) ;;
      export) args=(export 'HKLM\Software' "$work/export.reg" /y) ;;
    esac
    timeout -s KILL 20 "$regtool" "${args[@]}" </dev/null >"$work/reg.out" 2>&1
    rc=$?
    check "$kind: skyvane-reg $verb fails at once (rc $rc)" test $rc -ne 0 -a $rc -ne 137
    check "$kind: skyvane-reg $verb says why" grep -q "cannot be read ($why)" "$work/reg.out"
  done
  : >"$work/program.out"
  start
  wait $pid
  rc=$?
  check "$kind: the program refuses to start at once (rc $rc)" test $rc -eq 1
  check "$kind: and says so on standard error" grep -q '^skyvane: a registry file in .* cannot be read' "$work/program.out"
  check "$kind: and logs why, once" test "$(grep -c "cannot be read ($why)" "$log")" -eq 1
  check "$kind: the file is left as it was" test "$(describe)" = "$before"
done

# A large hive of 20 000 values besides the product's own.
rm -rf "$SKYVANE_ROOT"/*
{
  echo REGEDIT4
  echo
  echo "[HKEY_LOCAL_MACHINE\\Software\\Quillon Inc\\Skyvane]"
  echo '"VersionCheck"=dword:00000000'
  for k in $(seq 0 19); do
    echo
    echo "[HKEY_LOCAL_MACHINE\\Software\\Bulk\\K$k]"
    seq 0 999 | sed 's/.*/"Value&"="some text of a value"/'
  done
} >"$work/large.reg"
cp "$work/large.reg" "$hive"
start
started() { grep -q '成功初始化' "$log" 2>/dev/null; }
check "a 20 000-value hive: the program starts" until_true 20 started
stop
check "and ends on SIGTERM with exit code 0" test $? -eq 0
check "and its values are all still there" test "$(grep -c '^"Value' "$hive")" -eq 20000

# SIGTERM at moments all through the start: it always ends, never hangs.
for delay in 0 0.005 0.01 0.02 0.05 0.1; do
  cp "$work/large.reg" "$hive"
  start
  sleep $delay
  stop
  rc=$?
  check "SIGTERM $delay s after the start ends it (rc $rc)" test $rc -eq 0 -o $rc -eq 143
done

# A stored account count outside 0..32, at the start and written while the
# program runs: read as the nearer end and told once, never a crash.
rm -rf "$SKYVANE_ROOT"/*
"$regtool" add "$key" /v VersionCheck /t REG_DWORD /d 0 /f >/dev/null
"$regtool" add "$key\\Accounts" /v Count /t REG_DWORD /d 0xFFFFFFFF /f >/dev/null
start
check "Count 0xFFFFFFFF: the program starts" until_true 20 started
check "and tells it once" test "$(grep -c 'is -1, outside 0 to 32' "$log")" -eq 1
"$regtool" add "$key\\Accounts" /v Count /t REG_DWORD /d 0x80000000 /f >/dev/null
told() { grep -q 'is -2147483648, outside 0 to 32; it is read as 0' "$log"; }
check "written while it runs: the reload tells it" until_true 10 told
answers() { timeout 10 "$program" status >/dev/null 2>&1; }
check "and the program still answers" answers
stop
check "and ends on SIGTERM with exit code 0" test $? -eq 0

echo "$fails failed"
[ $fails -eq 0 ]
