# Shared by the service tests: result lines, polling, the stand-in services
# and the settings that point one account at them. The caller sets work and
# pids and defines reg_add for its target.
. "$(dirname "${BASH_SOURCE[0]}")/checks.sh"
key='HKLM\Software\Quillon Inc\Skyvane'

# The stand-in on 127.0.0.1; sets port. $1: the stand-in program.
start_standin() {
  local standin=$1
  launch_standin --account demo:s3cret:demo.dyn-home.example --address 203.0.113.7
}
# Every pass asks the address page once.
address_checks() { grep -c '^GET /ip.net' "$work/standin.out"; }

# The servers, the web address check and no version check.
point_at_standin() {
  servers_to_standin
  reg_add "$key" /v Connection /t REG_DWORD /d 2
  reg_add "$key" /v VersionCheck /t REG_DWORD /d 0
}
