# The checks of the system test scripts (sourced): one line per check, a
# count of failures, and polling.
fails=0
ok() { echo "ok   $1"; }
bad() { echo "FAIL $1"; fails=$((fails + 1)); }
check() {
  local what=$1; shift
  if "$@"; then ok "$what"; else bad "$what"; fi
}
die() { echo "FAIL $*"; exit 1; }
# launch_standin ARGS...: the stand-in services ($standin) on 127.0.0.1 with
# these accounts and answers, output in $work/standin.out; its pid joins
# pids, its port goes to $port.
launch_standin() {
  "$standin" --port 0 "$@" </dev/null >"$work/standin.out" 2>&1 &
  pids+=($!)
  until_true 10 grep -q '^listening on' "$work/standin.out" || die "stand-in did not start"
  port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/standin.out")
  echo "stand-in on 127.0.0.1:$port"
}
# servers_to_standin: every server role under $key moved to it, through reg_add.
servers_to_standin() {
  for role in MakerUpdateHost MakerWebHost DslReportsHost IpCheckHost; do
    reg_add "$key\\Servers" /v $role /t REG_SZ /d "127.0.0.1:$port"
  done
}
# demo_account: web detection, no version check, a first pass after 1 s and
# the stand-in's demo account as account 0 of $key, through reg_add.
demo_account() {
  reg_add "$key" /v Connection /t REG_DWORD /d 2
  reg_add "$key" /v VersionCheck /t REG_DWORD /d 0
  reg_add "$key" /v FirstCheck /t REG_DWORD /d 1
  add_account
}
# The demo account alone, as account 0 and the only one.
add_account() {
  reg_add "$key\\Accounts" /v Count /t REG_DWORD /d 1
  reg_add "$key\\Accounts\\0" /v Server /t REG_SZ /d dyn-home.example
  reg_add "$key\\Accounts\\0" /v HostName /t REG_SZ /d demo
  reg_add "$key\\Accounts\\0" /v UserName /t REG_SZ /d demo
  reg_add "$key\\Accounts\\0" /v Password /t REG_SZ /d s3cret
  reg_add "$key\\Accounts\\0" /v Update /t REG_DWORD /d 1
}
# Polls a command every 0.2 s for up to $1 seconds.
until_true() {
  local n=$(($1 * 5)); shift
  while [ $n -gt 0 ]; do "$@" && return 0; sleep 0.2; n=$((n - 1)); done
  return 1
}
