#!/bin/bash
# The desktop program end to end, seen from outside: one account against the
# stand-in services on 127.0.0.1, the first pass, a forced update, disable and
# enable, the tray menu, a second instance and the exit.
# usage: desktop_e2e.sh win32|posix PROGRAM DRIVER STANDIN REG-TOOL WORK-DIR
# (win32: the Windows program and driver under Wine in a fresh prefix; the
# stand-in is always the Linux program; REG-TOOL is unused there.)
set -u
target=$1 program=$2 driver=$3 standin=$4 regtool=$5 work=$6
began=$(date +%s)
. "$(dirname "$0")/checks.sh"

[ -x "$standin" ] || die "no stand-in program at $standin (build the posix preset first)"
if [ "$target" = win32 ] && [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi
rm -rf "$work"
mkdir -p "$work"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  if [ "$target" = posix ]; then
    cp -r "$SKYVANE_ROOT" "$work/root" 2>/dev/null
    rm -rf "$SKYVANE_ROOT"
  fi
  if [ "$target" = win32 ]; then
    timeout 20 wineserver -k >/dev/null 2>&1
    # The prefix is large and never reused; the artefacts stay.
    rm -rf "$WINEPREFIX"
  fi
}
trap cleanup EXIT

key='HKLM\Software\Quillon Inc\Skyvane'
account="$key\\Accounts\\0"
if [ "$target" = win32 ]; then
  . "$(dirname "$0")/wine_prefix.sh"
  new_wine_prefix desktop
  app=$work/app
  mkdir -p "$app"
  cp "$program" "$app/skyvane.exe"
  cp "$driver" "$app/driver.exe"
  logfile=$app/skyvane.log
  # Wine's background processes must not hold a pipe of ours: files only.
  reg_add() { timeout 60 wine reg add "$@" /reg:32 /f </dev/null >/dev/null 2>&1; }
  reg_query() {
    timeout 60 wine reg query "$@" /reg:32 </dev/null >"$work/reg.out" 2>/dev/null
    tr -d '\r' <"$work/reg.out" | iconv -f GBK -t UTF-8
  }
  start_program() { (cd "$app" && exec timeout 120 wine skyvane.exe </dev/null >>"$work/program.out" 2>&1); }
  drive() {
    timeout 40 wine "$app/driver.exe" "$@" </dev/null >"$work/drive.out" 2>>"$work/drive.err"
    local rc=$?
    tr -d '\r' <"$work/drive.out"
    return $rc
  }
  log_text() { iconv -f GBK -t UTF-8 "$logfile" | tr -d '\r'; }
  log_caption='Skyvane 更新日志记录'
  about_caption='关于 Skyvane'
  shot() { import -display "$DISPLAY" -window root "$work/$1.png" 2>/dev/null; }
  # One line per painted row of the log window in screenshot $1: row, red pixels, dark pixels.
  row_pixels() {
    local x y w h
    read -r x y w h < <(drive client "$log_caption") || return 1
    convert "$work/$1.png" -crop "${w}x288+${x}+${y}" +repage -depth 8 txt:- | awk -F'[ ,:()]+' '
      NR > 1 { row = int($2 / 16); if ($3 > 200 && $4 < 60 && $5 < 60) red[row]++; else if ($3 < 60 && $4 < 60 && $5 < 60) dark[row]++ }
      END { for (i = 0; i < 18; i++) printf "%d %d %d\n", i, red[i] + 0, dark[i] + 0 }'
  }
else
  # A short machine root: the instance socket's path must fit a socket address.
  export SKYVANE_ROOT=$(mktemp -d "${TMPDIR:-/tmp}/skyvane-e2e.XXXXXX")
  logfile=$SKYVANE_ROOT/skyvane.log
  reg_add() { "$regtool" add "$@" /f >/dev/null; }
  reg_query() { "$regtool" query "$@"; }
  start_program() { exec "$program" </dev/null >>"$work/program.out" 2>&1; }
  drive() { timeout 40 "$driver" "$@"; }
  log_text() { cat "$logfile"; }
fi

# --- the stand-in services and the settings pointing at them ---
launch_standin --account demo:s3cret:demo.dyn-home.example --address 203.0.113.7
servers_to_standin
demo_account

value_of() { reg_query "$1" /v "$2" | awk -v n="$2" '$1 == n { print $3 }'; }
requests() { grep -c '^--- request' "$work/standin.out"; }
update_requests() { grep -c '^GET /nic/update.net' "$work/standin.out"; }

# --- the splash of the first start, seen from a watcher started before it ---
if [ "$target" = win32 ]; then
  (timeout 60 wine "$app/driver.exe" wait-splash 40 'Z:'"$work/splash.bmp" </dev/null >"$work/splash.out" 2>&1) &
  splash_watch=$!
  sleep 1
fi

# --- a start while an instance runs signals it and ends ---
step_fake() {
  drive fake-instance 30 >"$work/fake.out" &
  local fake=$!
  if [ "$target" = win32 ]; then
    until_true 20 grep -q ready "$work/drive.out" 2>/dev/null
  else
    until_true 20 grep -q ready "$work/fake.out"
  fi
  ( start_program )
  echo "exit $?" >"$work/second.rc"
  wait $fake
  tr -d '\r' <"$work/fake.out" | grep -qx 'command 40012'
}
check "a second start posts 40012 to the running instance and ends" step_fake
check "that start ends with exit code 0" grep -qx 'exit 0' "$work/second.rc"
if [ "$target" = win32 ]; then
  wait $splash_watch
  tr -d '\r' <"$work/splash.out"
  check "the splash is 640 x 410 at 272,234 on the 1024 x 768 screen" sh -c "tr -d '\r' <'$work/splash.out' | grep -qx '272 234 640 410'"
  convert "$work/splash.bmp" "$work/splash.png" 2>/dev/null && rm -f "$work/splash.bmp"
  check "the splash screenshot is kept" test -s "$work/splash.png"
fi

# --- the program itself ---
( start_program ) &
program_pid=$!
pids+=($program_pid)
check "the main window appears" drive wait-window 30

expected_ip=0x77100cb  # 203.0.113.7 in network byte order, read as a little-endian word
lastip_updated() { [ "$(value_of "$account" LastIP)" = $expected_ip ]; }
check "the first pass records LastIP" until_true 30 lastip_updated
if [ "$target" = posix ]; then
  check "the tray reports the successful pass" until_true 5 sh -c "'$driver' status | grep -qx 'icon 1 124 成功更新'"
fi
last_update=$(value_of "$account" LastUpdate)
now=$(date +%s)
check "LastUpdate is the time of that pass" test $((last_update)) -ge $((began - 5)) -a $((last_update)) -le $((now + 5))

if [ "$target" = win32 ]; then
  # --- the log window: 40012 shows it, its close box hides it ---
  drive command 40012 >/dev/null
  check "40012 shows the log window" drive wait-visible "$log_caption" 10
  sleep 0.5
  shot log-window
  drive close-window "$log_caption" >/dev/null
  check "its close box hides it" drive wait-hidden "$log_caption" 10

  # --- the about window: two commands, one window ---
  drive command 40004 >/dev/null
  drive command 40004 >/dev/null
  check "40004 shows the about window" drive wait-visible "$about_caption" 10
  sleep 0.5
  check "two about commands open one window" test "$(drive count "$about_caption")" = 1
  check "the about window names the product and its version 2.7.0" \
    test "$(drive text "$about_caption" 1007)" = "Skyvane动态DNS更新器 版本号: 2.7.0"
  check "the about window gives the home page on the maker's web server" \
    test "$(drive text "$about_caption" 1009)" = "http://127.0.0.1:$port/skyvane/"
  shot about-window
  drive close-window "$about_caption" >/dev/null
  check "its close box closes it" drive wait-hidden "$about_caption" 10
fi

# The exact update request, credentials included (it goes to 127.0.0.1 only).
# The stand-in prints what it received a moment after answering, so wait for it.
until_true 5 grep -q '^GET /nic/update.net' "$work/standin.out"
awk '/^--- request [0-9]+ ---$/ { n++; next } n { print > (dir "/request." n) }' dir="$work" "$work/standin.out"
printf 'GET /nic/update.net?system=dyndns&hostname=demo.dyn-home.example&myip=203.0.113.7&wildcard=OFF&mx=&backmx=NO HTTP/1.1\r\nHost: 127.0.0.1:%s\r\nAuthorization: Basic ZGVtbzpzM2NyZXQ=\r\nContent-Type: application/x-www-form-urlencoded\r\nCache-Control: no-cache\r\nUser-Agent: Skyvane/2.6.0\r\n\r\n' \
  "$port" >"$work/expected-request"
first_update=$(grep -l '^GET /nic/update.net' "$work"/request.* 2>/dev/null | sort -t. -k2 -n | head -n 1)
check "the stand-in received exactly the update request" cmp -s "$work/expected-request" "${first_update:-/dev/null}"

# --- forced update: a pass although the address is unchanged ---
drive command 40013 >/dev/null
if [ "$target" = win32 ]; then
  drive close-box 注意 20 >"$work/forced-box.txt"
  cat "$work/forced-box.txt"
fi
two_updates() { [ "$(update_requests)" -ge 2 ]; }
check "the forced update sends a second update request" until_true 20 two_updates

# --- disable: forced updates are refused with a box; enable: a pass follows ---
drive command 40006 >/dev/null
sleep 0.5
if [ "$target" = posix ]; then
  check "disabled: the tray shows the disabled icon" until_true 5 sh -c "'$driver' status | grep -q '^icon 1 128 '"
fi
before=$(requests)
drive command 40013 >/dev/null
if [ "$target" = win32 ]; then
  drive close-box 注意 20 >"$work/refusal.txt"
  check "disabled: the refusal box names the disabled client" grep -q 'Skyvane Client 被禁用,不能使用该功能!' "$work/refusal.txt"
else
  check "disabled: the forced update is refused" \
    until_true 5 grep -q 'Skyvane Client 被禁用,不能使用该功能!' "$work/program.out"
fi
sleep 1
check "disabled: no request is sent" test "$(requests)" -eq "$before"
drive command 40006 >/dev/null
more_requests() { [ "$(requests)" -gt "$before" ]; }
check "enabled: a pass follows within seconds" until_true 10 more_requests
if [ "$target" = posix ]; then
  # (once the pass that follows has shown its connecting icon)
  check "enabled: the tray shows the enabled icon" until_true 10 sh -c "'$driver' status | grep -q '^icon 1 124 '"
fi

# --- the tray menu, opened as the shell would on a right click ---
drive tray 516 >/dev/null
if [ "$target" = win32 ]; then
  if drive wait-menu 10; then
    ok "a right click opens the tray menu"
    sleep 0.5
    import -display "$DISPLAY" -window root "$work/tray-menu.png" 2>/dev/null
    check "the tray menu screenshot is kept" test -s "$work/tray-menu.png"
    check "the menu closes again" drive close-menu
  else
    bad "a right click opens the tray menu"
  fi
else
  sleep 0.5
  drive status >"$work/status.txt"
  check "the tray menu shows its items and states" \
    grep -q '^menu \*日志记录...\* | 升级软件 | 强制更新 | (自动更新) | 断线 | 禁用 | 帐号设定... | 属性... | - | 帮助... | 关于... | 退出$' \
    "$work/status.txt"
fi
drive tray 515 >/dev/null
if [ "$target" = win32 ]; then
  check "a double click on the tray icon shows the log window" drive wait-visible "$log_caption" 10
  drive close-window "$log_caption" >/dev/null
  drive wait-hidden "$log_caption" 10
fi

# --- a second start against the real instance, then the exit command ---
( start_program )
check "a second program ends at once with exit code 0" test $? -eq 0
if [ "$target" = posix ]; then
  check "and says that one runs (its process) and showed its log" \
    grep -q "already runs for .* (process $program_pid); it showed its log window" "$work/program.out"
fi
if [ "$target" = win32 ]; then
  check "the running instance shows its log window for it" drive wait-visible "$log_caption" 10
fi
check "the first instance still runs" drive wait-window 2
drive command 40005 >/dev/null
wait_exit() { wait $program_pid; }
if until_true 20 sh -c "! kill -0 $program_pid 2>/dev/null"; then
  wait_exit
  check "the exit command ends the program with exit code 0" test $? -eq 0
else
  bad "the exit command ends the program"
fi
check "the window is gone" drive wait-gone 10

# --- what the run left behind ---
log_text >"$work/log.txt"
cat "$work/log.txt"
check "the log starts with the start-up announcement" grep -q ': Skyvane 版本 2.7.0 成功初始化。$' "$work/log.txt"
check "the last log line names the product twice" sh -c "tail -n 1 '$work/log.txt' | grep -q ': Skyvane Skyvane 正常终止。\$'"
check "the shutdown saved every preference" test -n "$(value_of "$key" ShowTrayIcon)"
check "LastIP is still the updated address" lastip_updated
if [ "$target" = posix ]; then
  lf_utf8() { ! grep -q $'\r' "$logfile" && iconv -f UTF-8 -t UTF-8 "$logfile" >/dev/null; }
  check "the Linux log is UTF-8 with LF line ends" lf_utf8
fi

if [ "$target" = posix ]; then
  # SIGTERM ends the program as the exit command does.
  ( start_program ) &
  term_pid=$!
  pids+=($term_pid)
  drive wait-window 20 >/dev/null
  kill -TERM $term_pid 2>/dev/null
  wait $term_pid
  check "SIGTERM ends the program with exit code 0" test $? -eq 0
  check "and its shutdown logs the closing line" sh -c "tail -n 1 '$logfile' | grep -q ': Skyvane Skyvane 正常终止。'"
fi

# --- a stored StartDisabled of 1: the client starts disabled and sends nothing ---
reg_add "$key" /v StartDisabled /t REG_DWORD /d 1
before=$(requests)
( start_program ) &
disabled_pid=$!
pids+=($disabled_pid)
drive wait-window 30 >/dev/null
if [ "$target" = posix ]; then
  check "StartDisabled: the tray shows the disabled icon" until_true 5 sh -c "'$driver' status | grep -q '^icon 1 128 '"
fi
sleep 3  # FirstCheck is 1 s: a pass would have run by now
check "StartDisabled: no pass runs" test "$(requests)" -eq "$before"
drive command 40005 >/dev/null
wait $disabled_pid
check "StartDisabled: the program still ends normally" test $? -eq 0

# --- a failed pass: the icon flashes until the user looks at the tray, the
# --- failure line is red in the log window ---
"$standin" --port 0 --account demo:other-password:demo.dyn-home.example --address 203.0.113.7 \
  </dev/null >"$work/standin-badauth.out" 2>&1 &
pids+=($!)
until_true 10 grep -q '^listening on' "$work/standin-badauth.out"
port2=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/standin-badauth.out")
for role in MakerUpdateHost MakerWebHost DslReportsHost IpCheckHost; do
  reg_add "$key\\Servers" /v $role /t REG_SZ /d "127.0.0.1:$port2"
done
reg_add "$key" /v StartDisabled /t REG_DWORD /d 0
out_before=$(wc -l <"$work/program.out")
log_before=$(log_text | wc -l)
( start_program ) &
failing_pid=$!
pids+=($failing_pid)
drive wait-window 20 >/dev/null
if [ "$target" = posix ]; then
  # Both images of the flashing show up, with the failure tooltip.
  check "a failed pass flashes the icon" until_true 15 sh -c \
    "'$driver' status | grep -qx 'icon 1 126 更新失败' && sleep 0.6 && '$driver' status | grep -qx 'icon 1 124 更新失败'"
  drive tray 515 >/dev/null
  sleep 1.2
  check "a double click acknowledges it: the normal icon, no more flashing" \
    sh -c "'$driver' status | grep -qx 'icon 1 124 Skyvane Client 已启用'"
else
  # The lines of this run as the log window lists them (stamped lines only).
  run_lines() { log_text | tail -n +$((log_before + 1)) | grep -E '^[0-9]+/[0-9]+/[0-9]+ '; }
  alert_logged() { run_lines | grep -q ': \*\*\* '; }
  check "the failed pass logs an alert" until_true 20 alert_logged
  sleep 1
  drive tray 515 >/dev/null
  check "a double click shows the log window" drive wait-visible "$log_caption" 10
  # A slow machine may show the window before its rows are painted: look again.
  for _ in 1 2 3 4 5 6; do
    sleep 0.5
    shot log-window-failure
    row_pixels log-window-failure >"$work/log-rows.txt"
    awk '$2 > 20 { r = 1 } $3 > 20 { d = 1 } END { exit !(r && d) }' "$work/log-rows.txt" && break
  done
  run_lines >"$work/log-run.txt"
  cat "$work/log-rows.txt" | tr '\n' ';'; echo
  check "a row of the log window is red and has no black" awk '$2 > 20 && $3 == 0 { f = 1 } END { exit !f }' "$work/log-rows.txt"
  check "another row is black and has no red" awk '$3 > 20 && $2 == 0 { f = 1 } END { exit !f }' "$work/log-rows.txt"
  check "no row mixes red and black" awk '$2 > 0 && $3 > 0 { f = 1 } END { exit f }' "$work/log-rows.txt"
  red_rows=$(awk '$2 > 0 { printf "%d ", $1 + 1 }' "$work/log-rows.txt")
  red_ok=1
  for r in $red_rows; do sed -n "${r}p" "$work/log-run.txt" | grep -q ': \*\*\* ' || red_ok=0; done
  check "the red rows are the run's alert lines" test -n "$red_rows" -a $red_ok = 1
fi
drive command 40005 >/dev/null
wait $failing_pid
if [ "$target" = posix ]; then
  failed_lines=$(tail -n +$((out_before + 1)) "$work/program.out" | grep -c '^tray: failed - 更新失败$')
  check "without a terminal the failure is one line, not one per flash" test "$failed_lines" -eq 1
fi

echo "took $(($(date +%s) - began)) s; artefacts in $work"
[ $fails -eq 0 ] && echo "desktop end-to-end ($target): all checks passed"
[ $fails -eq 0 ]
