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
# Polls a command every 0.2 s for up to $1 seconds.
until_true() {
  local n=$(($1 * 5)); shift
  while [ $n -gt 0 ]; do "$@" && return 0; sleep 0.2; n=$((n - 1)); done
  return 1
}
