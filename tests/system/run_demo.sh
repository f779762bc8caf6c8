#!/bin/bash
# ./run demo as a user runs it: the update succeeds, and the run leaves
# nothing behind outside its scratch directory (HOME stays empty).
# usage: run_demo.sh SOURCE-DIR BUILDS-DIR WORK-DIR
set -u
src=$1 builds=$2 work=$3
rm -rf "$work"
mkdir -p "$work/home" "$work/tmp"
HOME=$work/home TMPDIR=$work/tmp SKYVANE_BUILD=$builds XDG_CONFIG_HOME= XDG_STATE_HOME= \
  "$src/run" demo >"$work/demo.out" 2>&1
rc=$?
cat "$work/demo.out"
fails=0
[ $rc -eq 0 ] || { echo "FAIL ./run demo exited $rc"; fails=1; }
grep -q '^== the account was updated to 203.0.113.7$' "$work/demo.out" || { echo "FAIL no update"; fails=1; }
left=$(find "$work/home" "$work/tmp" -mindepth 1 | head)
[ -z "$left" ] || { echo "FAIL left behind: $left"; fails=1; }
[ $fails -eq 0 ] && echo "run demo: all checks passed"
[ $fails -eq 0 ]
