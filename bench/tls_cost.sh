#!/bin/bash
# What HTTPS costs the running program: one forced pass of N accounts (the
# address check and N updates), over plain HTTP and over TLS, against the
# stand-in (behind its TLS front for the second) on 127.0.0.1, trusting the
# system's CA bundle plus a test root made here. Peak RSS, user+sys CPU and
# the time from the start to the last update request; medians of RUNS runs.
#   bench/tls_cost.sh [BUILD-DIR] [N...]   from the project's root (default: build/posix, 1 32)
set -eu
dir=${1:-build/posix}; shift || true
runs=${RUNS:-5}
work=$(mktemp -d "${TMPDIR:-/tmp}/skyvane-tls-cost.XXXXXX")
trap 'kill $standin 2>/dev/null; rm -rf "$work"' EXIT
cd "$work" && top=$OLDPWD
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout ca.key -out ca.crt -days 2 \
  -subj "/CN=Skyvane Bench CA" 2>/dev/null
openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout srv.key -out srv.csr -subj /CN=localhost 2>/dev/null
printf 'subjectAltName = DNS:localhost\n' >srv.ext
openssl x509 -req -in srv.csr -CA ca.crt -CAkey ca.key -set_serial 1 -days 2 -extfile srv.ext -out srv.crt 2>/dev/null
cat ${BUNDLE-/etc/ssl/certs/ca-certificates.crt} ca.crt >bundle.pem
cd "$top"

accounts=""
for i in $(seq 0 31); do accounts="$accounts --account u$i:pw$i:h$i.dyn-home.example"; done
"$dir/tools/skyvane-standin" --address 203.0.113.7 --tls "$work/srv.crt" "$work/srv.key" $accounts >"$work/standin.out" &
standin=$!
for _ in $(seq 100); do grep -q '^TLS on' "$work/standin.out" 2>/dev/null && break; sleep 0.05; done
plain=$(sed -n 's/^listening on 127.0.0.1://p' "$work/standin.out")
tls=$(sed -n 's/^TLS on 127.0.0.1://p' "$work/standin.out")

# run N SCHEME PORT: one measured run; prints "rss_kib cpu_ms last_update_ms"
run() {
  local n=$1 https=$2 port=$3 root=$work/root i before
  rm -rf "$root"; mkdir -p "$root"
  export SKYVANE_ROOT=$root
  local k='HKLM\Software\Quillon Inc\Skyvane' reg=$dir/tools/skyvane-reg
  for v in FirstCheck VersionCheck AutoStart Interface; do "$reg" add "$k" /v $v /t REG_DWORD /d 0 /f >/dev/null; done
  "$reg" add "$k" /v Connection /t REG_DWORD /d 2 /f >/dev/null
  "$reg" add "$k" /v UseHttps /t REG_DWORD /d "$https" /f >/dev/null
  "$reg" add "$k\\Servers" /v MakerUpdateHost /d "localhost:$port" /f >/dev/null
  "$reg" add "$k\\Servers" /v MakerWebHost /d "localhost:$port" /f >/dev/null
  "$reg" add "$k\\Accounts" /v Count /t REG_DWORD /d "$n" /f >/dev/null
  for ((i = 0; i < n; i++)); do
    "$reg" add "$k\\Accounts\\$i" /v Server /d "dyn-home.example" /f >/dev/null
    "$reg" add "$k\\Accounts\\$i" /v HostName /d "h$i" /f >/dev/null
    "$reg" add "$k\\Accounts\\$i" /v UserName /d "u$i" /f >/dev/null
    "$reg" add "$k\\Accounts\\$i" /v Password /d "pw$i" /f >/dev/null
  done
  before=$(grep -c '^GET /nic/update.net' "$work/standin.out" || true)
  local start=$(date +%s%N)
  rm -f "$work/pid" "$work/usage"
  # The child's CPU as wait4 reports it.
  env -u XDG_CONFIG_HOME HOME="$work" LANG=C.UTF-8 SSL_CERT_FILE="$work/bundle.pem" python3 -c '
import os, sys
pid = os.fork()
if pid == 0:
    os.execv(sys.argv[1], sys.argv[1:2])
open(sys.argv[2], "w").write(str(pid))
_, _, ru = os.wait4(pid, 0)
open(sys.argv[3], "w").write("%d %.1f" % (ru.ru_maxrss, (ru.ru_utime + ru.ru_stime) * 1000))
' "$dir/skyvane" "$work/pid" "$work/usage" </dev/null >/dev/null 2>&1 &
  local runner=$! last=""
  for _ in $(seq 400); do
    [ "$(grep -c '^GET /nic/update.net' "$work/standin.out" || true)" -ge $((before + n)) ] && { last=$(date +%s%N); break; }
    sleep 0.01
  done
  sleep 0.25
  # The program's own high-water mark (wait4's would count the runner's fork).
  local pid=$(cat "$work/pid") hwm
  hwm=$(awk '$1 == "VmHWM:" { print $2 }' "/proc/$pid/status")
  kill -TERM "$pid" 2>/dev/null || true
  wait $runner 2>/dev/null || true
  echo "$hwm $(cut -d' ' -f2 "$work/usage") $(( (${last:-$start} - start) / 1000000 ))"
}
median() { sort -n | sed -n "$(( (runs + 1) / 2 ))p"; }

printf '| scheme | N | peak RSS KiB | CPU ms | to last update ms |\n|---|---:|---:|---:|---:|\n'
for n in ${@:-1 32}; do
  for scheme in http https; do
    if [ $scheme = http ]; then port=$plain https=0; else port=$tls https=1; fi
    for _ in $(seq "$runs"); do run "$n" "$https" "$port"; done >"$work/runs"
    printf '| %s | %s | %s | %s | %s |\n' $scheme "$n" "$(cut -d' ' -f1 "$work/runs" | median)" \
      "$(cut -d' ' -f2 "$work/runs" | median)" "$(cut -d' ' -f3 "$work/runs" | median)"
  done
done
