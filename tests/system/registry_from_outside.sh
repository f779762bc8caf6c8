#!/bin/bash
# Runs the settings writer under Wine, then reads what it stored with Wine's
# reg command (as a 32-bit program's view) and scans the prefix's registry
# files for the password in the clear.
set -u
runner=$1 writer=$2 build=$3
# A prefix of its own: the test ends its Wine session to make Wine write the
# registry files, which must not hit the suites sharing the build's prefix.
export SKYVANE_WINEPREFIX=$build/wineprefix-registry
export WINEPREFIX=$SKYVANE_WINEPREFIX
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8
cleanup() { wineserver -k >/dev/null 2>&1; rm -rf "$WINEPREFIX" "$WINEPREFIX.lock"; }
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }
rm -rf "$WINEPREFIX" "$WINEPREFIX.lock"

password="Pw-$RANDOM$RANDOM-outside"
out=$("$runner" "$writer" "$password" | tr -d '\r') || fail "writer failed: $out"
[ "$out" = "$password" ] || fail "password read back as '$out'"

key='HKLM\Software\Quillon Inc\Skyvane'
query() {
  # A 32-bit program's view; a prefix without a 64-bit side has only that one.
  timeout 60 wine reg query "$@" /reg:32 2>/dev/null || timeout 60 wine reg query "$@"
}
prefs=$(query "$key" | iconv -f GBK -t UTF-8 | tr -d '\r') || fail "no product key"
echo "$prefs"
for line in 'SleepTime    REG_DWORD    0xea60' 'OfflineIP    REG_SZ    192.168.0.1' 'ProxyPassword    REG_BINARY' \
            'ProxyPort    REG_DWORD    0x50'; do
  grep -qF "    $line" <<<"$prefs" || fail "missing '$line'"
done
acct=$(query "$key\\Accounts\\0" | iconv -f GBK -t UTF-8 | tr -d '\r') || fail "no account key"
echo "$acct"
for line in 'HostName    REG_SZ    outside' 'UserName    REG_SZ    viewer' 'LastIP    REG_DWORD    0x100000a' \
            'Password    REG_BINARY' 'Update    REG_DWORD    0x1'; do
  grep -qF "    $line" <<<"$acct" || fail "missing '$line'"
done
count=$(query "$key\\Accounts" /v Count | tr -d '\r')
grep -qF 'Count    REG_DWORD    0x1' <<<"$count" || fail "Accounts\\Count: $count"
grep -q "$password" <<<"$acct" && fail "password shown in the clear"

# Wine writes its registry files when the server ends.
wineserver -k >/dev/null 2>&1
sleep 1
hex=$(printf '%s' "$password" | od -An -tx1 | tr -d ' \n' | sed 's/../&,/g; s/,$//')
for f in "$WINEPREFIX/system.reg" "$WINEPREFIX/user.reg"; do
  [ -f "$f" ] || fail "no $f"
  grep -qF "$password" "$f" && fail "password in the clear in $f"
  tr -d '\\\n ' <"$f" | grep -qF "$hex" && fail "password bytes in $f"
done
grep -q 'Quillon Inc' "$WINEPREFIX/system.reg" || fail "settings not in system.reg"
echo "PASS"
