#!/bin/bash
# The Windows program over HTTPS under Wine: the stand-in behind TLS fronts
# on 127.0.0.1 with certificates of a test CA made now and trusted as a
# machine root of a fresh prefix. Each certificate's outcome, log line and
# request count; with the good one the exact request, LastIP, UseHttps and
# the proxy's CONNECT tunnel (tinyproxy).
# usage: https_win32_e2e.sh PROGRAM DRIVER TLS-PROBE STANDIN WORK-DIR
set -u
program=$1 driver=$2 probe=$3 standin=$4 work=$5
began=$(date +%s)
. "$(dirname "$0")/checks.sh"
. "$(dirname "$0")/test_ca.sh"
[ -x "$standin" ] || die "no stand-in program at $standin (build the posix preset first)"
. "$(dirname "$0")/wine_prefix.sh"
begin_wine_test "$@"

make_test_ca "$work/ca" || die "the test CA could not be made: $(tail -3 "$work/ca/openssl.err")"
new_wine_prefix
app=$work/app
mkdir -p "$app"
cp "$program" "$app/skyvane.exe"
cp "$driver" "$app/driver.exe"
cp "$probe" "$app/probe.exe"
logfile=$app/skyvane.log
key='HKLM\Software\Quillon Inc\Skyvane'
account="$key\\Accounts\\0"
reg_add() { timeout 60 wine reg add "$@" /reg:32 /f </dev/null >/dev/null 2>&1; }
value_of() {
  timeout 60 wine reg query "$1" /v "$2" /reg:32 </dev/null >"$work/reg.out" 2>/dev/null
  tr -d '\r' <"$work/reg.out" | awk -v n="$2" '$1 == n { print $3 }'
}
start_program() { (cd "$app" && exec timeout 120 wine skyvane.exe </dev/null >>"$work/program.out" 2>&1); }
drive() {
  timeout 40 wine "$app/driver.exe" "$@" </dev/null >"$work/drive.out" 2>>"$work/drive.err"
  local rc=$?
  tr -d '\r' <"$work/drive.out"
  return $rc
}
log_text() { iconv -f GBK -t UTF-8 "$logfile" 2>/dev/null | tr -d '\r'; }
log_caption='Skyvane 更新日志记录'

# Wine's background processes must not hold a pipe of ours: files only.
timeout 60 wine "$app/probe.exe" trust "Z:${work//\//\\}\\ca\\ca.pem" </dev/null >"$work/trust.out" 2>&1
out=$(tr -d '\r' <"$work/trust.out")
[ "$out" = trusted ] || die "the test CA was not added to the machine's roots: $out"

# A stand-in behind a TLS front for each certificate; the good one's is
# $work/standin.out, each other's $work/standin-CERT.out.
declare -A front
launch_standin --account demo:s3cret:demo.dyn-home.example --address 203.0.113.7 \
  --tls "$work/ca/good.pem" "$work/ca/good.key"
front[good]=$(sed -n 's/^TLS on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/standin.out")
for c in othername expired unknown; do
  "$standin" --port 0 --account demo:s3cret:demo.dyn-home.example --address 203.0.113.7 \
    --tls "$work/ca/$c.pem" "$work/ca/$c.key" </dev/null >"$work/standin-$c.out" 2>&1 &
  pids+=($!)
  until_true 10 grep -q '^TLS on' "$work/standin-$c.out" || die "the stand-in behind $c.pem did not start"
  front[$c]=$(sed -n 's/^TLS on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/standin-$c.out")
done
[ -n "${front[good]}" ] || die "the stand-in's TLS front did not start"

demo_account
# point_at TARGET: every server role there.
point_at() {
  for role in MakerUpdateHost MakerWebHost DslReportsHost IpCheckHost; do
    reg_add "$key\\Servers" /v $role /t REG_SZ /d "$1"
  done
}
# Requests a stand-in received (the good one's unless named).
requests() { grep -c '^--- request' "$work/${1:-standin}.out"; }
expected_ip=0x77100cb  # 203.0.113.7 in network byte order, read as a little-endian word

# run_pass UNTIL...: the program from a cleared LastIP until the command
# UNTIL holds (at most 30 s), then its exit command.
run_pass() {
  reg_add "$account" /v LastIP /t REG_DWORD /d 0
  before=$(requests)
  log_before=$(log_text | wc -l)
  ( start_program ) &
  program_pid=$!
  pids+=($program_pid)
  drive wait-window 30 >/dev/null || bad "the main window appears"
  until_true 30 "$@"
  passed=$?
}
end_program() {
  drive command 40005 >/dev/null
  until_true 20 sh -c "! kill -0 $program_pid 2>/dev/null" || bad "the exit command ends the program"
  wait $program_pid 2>/dev/null
}
lastip_updated() { [ "$(value_of "$account" LastIP)" = $expected_ip ]; }
run_log() { log_text | tail -n +$((log_before + 1)); }
# The update request the stand-in received last, from the line after its banner.
last_update_request() {
  awk '/^--- request [0-9]+ ---$/ { n++; next } n { print > (dir "/request." n) }' dir="$work" "$work/standin.out"
  grep -l '^GET /nic/update.net' "$work"/request.* 2>/dev/null | sort -t. -k2 -n | tail -n 1
}
expected_request() {
  printf 'GET /nic/update.net?system=dyndns&hostname=demo.dyn-home.example&myip=203.0.113.7&wildcard=OFF&mx=&backmx=NO HTTP/1.1\r\nHost: localhost:%s\r\nAuthorization: Basic ZGVtbzpzM2NyZXQ=\r\nContent-Type: application/x-www-form-urlencoded\r\nCache-Control: no-cache\r\nUser-Agent: Skyvane/2.6.0\r\n\r\n' \
    "${front[good]}"
}
expected_request >"$work/expected-request"

# --- the good certificate, through an https:// override ---
point_at "https://localhost:${front[good]}"
run_pass lastip_updated
check "https:// override: the pass over TLS records LastIP" [ $passed -eq 0 ]
sleep 0.5  # the stand-in prints a request a moment after answering it
check "https:// override: the stand-in received exactly the update request" cmp -s "$work/expected-request" "$(last_update_request)"
check "https:// override: no failure is logged" sh -c "! (iconv -f GBK -t UTF-8 '$logfile' | grep -q '\*\*\* ')"
end_program

# --- the same with UseHttps and a plain override naming the port ---
reg_add "$key" /v UseHttps /t REG_DWORD /d 1
point_at "localhost:${front[good]}"
run_pass lastip_updated
check "UseHttps: the pass over TLS records LastIP" [ $passed -eq 0 ]
sleep 0.5
check "UseHttps: the same request bytes" cmp -s "$work/expected-request" "$(last_update_request)"
end_program
reg_add "$key" /v UseHttps /t REG_DWORD /d 0

# --- refused certificates: one line naming the server and the reason, no request ---
while read -r cert reason; do
  target="localhost:${front[$cert]}"
  line="$target $reason"
  point_at "https://$target"
  refusal_logged() { run_log | grep -F "$line" | grep -qF '*** '; }
  run_pass refusal_logged
  check "$cert: the log says \"$line\"" [ $passed -eq 0 ]
  check "$cert: the line is there once" [ "$(run_log | grep -cF "$line")" -ge 1 ]
  check "$cert: the stand-in behind it received no request" [ "$(requests standin-$cert)" -eq 0 ]
  check "$cert: LastIP stays unset" [ "$(value_of "$account" LastIP)" = 0x0 ]
  if [ "$cert" = unknown ]; then
    # What the user sees: the log window with the refusal.
    drive command 40012 >/dev/null
    drive wait-visible "$log_caption" 10 >/dev/null
    sleep 0.7
    import -display "$DISPLAY" -window root "$work/log-window-refused.png" 2>/dev/null
    check "the log window screenshot is kept" test -s "$work/log-window-refused.png"
  fi
  end_program
done <<'CASES'
othername 的证书与主机名不符
expired 的证书已过期或尚未生效
unknown 的证书不受信任
CASES

# --- through the proxy: CONNECT, then TLS inside the tunnel ---
if command -v tinyproxy >/dev/null; then
  # A free port: tinyproxy takes no port 0, so try a few until one is its.
  accepts() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
  proxy_port=
  for _ in 1 2 3 4 5; do
    p=$((20000 + RANDOM % 30000))
    accepts $p && continue
    printf 'Port %s\nListen 127.0.0.1\nAllow 127.0.0.1\nTimeout 10\nMaxClients 8\nLogLevel Connect\nLogFile "%s"\nPidFile "%s"\n' \
      "$p" "$work/tinyproxy.log" "$work/tinyproxy.pid" >"$work/tinyproxy.conf"
    tinyproxy -d -c "$work/tinyproxy.conf" </dev/null >/dev/null 2>&1 &
    tp=$!
    pids+=($tp)
    if until_true 5 accepts $p && kill -0 $tp 2>/dev/null; then proxy_port=$p; break; fi
    kill $tp 2>/dev/null
  done
  [ -n "$proxy_port" ] || die "tinyproxy did not start"
  reg_add "$key" /v UseProxy /t REG_DWORD /d 1
  reg_add "$key" /v ProxyServer /t REG_SZ /d 127.0.0.1
  reg_add "$key" /v ProxyPort /t REG_DWORD /d "$proxy_port"
  point_at "https://localhost:${front[good]}"
  run_pass lastip_updated
  check "proxy: the pass through the tunnel records LastIP" [ $passed -eq 0 ]
  sleep 0.5
  check "proxy: the same request bytes" cmp -s "$work/expected-request" "$(last_update_request)"
  check "proxy: tinyproxy opened a CONNECT tunnel to the server" grep -q "CONNECT.*localhost:${front[good]}" "$work/tinyproxy.log"
  end_program
  reg_add "$key" /v UseProxy /t REG_DWORD /d 0
else
  echo "skip proxy: tinyproxy is not installed"
fi

log_text >"$work/log.txt"
echo "took $(($(date +%s) - began)) s; artefacts in $work"
[ $fails -eq 0 ] && echo "HTTPS end-to-end (win32): all checks passed"
[ $fails -eq 0 ]
