#!/bin/bash
# The Linux program's command line from outside: what each form prints, its
# exit code, and that nothing starts or is written where nothing should be.
# usage: command_line.sh PROGRAM
set -u
program=$1
fails=0
bad() { echo "FAIL $1"; fails=$((fails + 1)); }
ok() { echo "ok   $1"; }

base=$(mktemp -d "${TMPDIR:-/tmp}/skyvane-cli.XXXXXX")
trap 'rm -rf "$base"' EXIT

# form | expected exit | stdout pattern | stderr pattern (empty: must be empty)
cases=(
  "--help|0|^usage: skyvane|"
  "--version|0|^Skyvane 2\.7\.0$|"
  "bogus|2||unknown command 'bogus'"
  "--help extra|2||^usage: skyvane"
  "--version --help|2||^usage: skyvane"
  "-h|2||unknown command '-h'"
)
n=0
for c in "${cases[@]}"; do
  IFS='|' read -r form code outpat errpat <<<"$c"
  n=$((n + 1))
  export SKYVANE_ROOT=$base/root$n
  # shellcheck disable=SC2086
  timeout 10 "$program" $form >"$base/out" 2>"$base/err"
  rc=$?
  what="skyvane $form"
  [ "$rc" = "$code" ] || { bad "$what: exit $rc, expected $code"; continue; }
  if [ -n "$outpat" ]; then grep -qE "$outpat" "$base/out" || { bad "$what: stdout"; continue; }
  else [ ! -s "$base/out" ] || { bad "$what: stdout not empty"; continue; }; fi
  if [ -n "$errpat" ]; then grep -qE "$errpat" "$base/err" || { bad "$what: stderr"; continue; }
  else [ ! -s "$base/err" ] || { bad "$what: stderr not empty"; continue; }; fi
  [ ! -e "$SKYVANE_ROOT" ] || { bad "$what: created the machine root"; continue; }
  ok "$what: exit $code"
done

# Fatal start-up errors: one line on standard error, exit 1, no instance.
fatal() {
  local what=$1 pattern=$2
  timeout 10 "$program" >"$base/out" 2>"$base/err"
  local rc=$?
  if [ "$rc" = 1 ] && [ "$(wc -l <"$base/err")" = 1 ] && grep -qE "$pattern" "$base/err" &&
     [ ! -S "$SKYVANE_ROOT/AmbrelApp-Ambrel.sock" ]; then
    ok "$what"
  else
    bad "$what (exit $rc: $(head -c 300 "$base/err"))"
  fi
}
export SKYVANE_ROOT=$base/plainfile
touch "$SKYVANE_ROOT"
fatal "machine root that is a file" "^skyvane: cannot use the state directory .*not a directory"
export SKYVANE_ROOT=$base/damaged
mkdir -p "$SKYVANE_ROOT"
echo "not a hive" >"$SKYVANE_ROOT/system.reg"
fatal "unreadable hive" "^skyvane: a registry file in .* cannot be read"
grep -qx "not a hive" "$SKYVANE_ROOT/system.reg" || bad "the unreadable hive was changed"
# Something that is no socket in the socket's place.
export SKYVANE_ROOT=$base/socket-taken
mkdir -p "$SKYVANE_ROOT/AmbrelApp-Ambrel.sock"
fatal "instance socket that cannot be created" "^skyvane: cannot create the instance socket"

echo "$fails failed"
[ "$fails" = 0 ]
