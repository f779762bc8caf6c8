# Sourced by the Linux system tests: the checks, a stand-in on 127.0.0.1 and
# a machine root whose one account and servers point at it.
# Needs standin, reg and work set; fills pids, port, key and account.
. "$(dirname "${BASH_SOURCE[0]}")/checks.sh"
pids=()
key='HKLM\Software\Quillon Inc\Skyvane' account='HKLM\Software\Quillon Inc\Skyvane\Accounts\0'
add() { "$reg" add "$@" /f >/dev/null; }

# start_standin ARGS...: the stand-in with these accounts and answers.
start_standin() { launch_standin "$@" --address 203.0.113.7; }

# servers_only: every server moved to the stand-in, the first pass a second
# after the start, no version check, no account.
servers_only() {
  for role in MakerUpdateHost MakerWebHost DslReportsHost IpCheckHost; do
    add "$key\\Servers" /v $role /d "127.0.0.1:$port"
  done
  add "$key" /v VersionCheck /t REG_DWORD /d 0
  add "$key" /v FirstCheck /t REG_DWORD /d 1
}

# one_account USER PASSWORD: and one account on dyn-home.example, host "demo".
one_account() {
  servers_only
  add "$key\\Accounts" /v Count /t REG_DWORD /d 1
  add "$account" /v Server /d dyn-home.example
  add "$account" /v HostName /d demo
  add "$account" /v UserName /d "$1"
  add "$account" /v Password /d "$2"
}
