# Shared by the service tests: result lines, polling, the stand-in services
# and the settings that point one account at them. The caller sets work and
# pids and defines reg_add for its target.
fails=0
ok() { echo "ok   $1"; }
bad() { echo "FAIL $1"; fails=$((fails + 1)); }
check() { local what=$1; shift; if "$@"; then ok "$what"; else bad "$what"; fi; }
die() { echo "FAIL $*"; exit 1; }
# Polls a command every 0.1 s for up to $1 seconds.
until_true() {
  local n=$(($1 * 10)); shift
  while [ $n -gt 0 ]; do "$@" && return 0; sleep 0.1; n=$((n - 1)); done
  return 1
}
key='HKLM\Software\Quillon Inc\Skyvane'

# The stand-in on 127.0.0.1; sets port. $1: the stand-in program.
start_standin() {
  "$1" --port 0 --account demo:s3cret:demo.dyn-home.example --address 203.0.113.7 \
    </dev/null >"$work/standin.out" 2>&1 &
  pids+=($!)
  until_true 10 grep -q '^listening on' "$work/standin.out" || die "stand-in did not start"
  port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/standin.out")
}
# Every pass asks the address page once.
address_checks() { grep -c '^GET /ip.net' "$work/standin.out"; }

# The servers, the web address check and no version check.
point_at_standin() {
  for role in MakerUpdateHost MakerWebHost DslReportsHost IpCheckHost; do
    reg_add "$key\\Servers" /v $role /t REG_SZ /d "127.0.0.1:$port"
  done
  reg_add "$key" /v Connection /t REG_DWORD /d 2
  reg_add "$key" /v VersionCheck /t REG_DWORD /d 0
}
add_account() {
  reg_add "$key\\Accounts" /v Count /t REG_DWORD /d 1
  reg_add "$key\\Accounts\\0" /v Server /t REG_SZ /d dyn-home.example
  reg_add "$key\\Accounts\\0" /v HostName /t REG_SZ /d demo
  reg_add "$key\\Accounts\\0" /v UserName /t REG_SZ /d demo
  reg_add "$key\\Accounts\\0" /v Password /t REG_SZ /d s3cret
  reg_add "$key\\Accounts\\0" /v Update /t REG_DWORD /d 1
}
