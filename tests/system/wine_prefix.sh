# Sourced by the Windows system tests: a fresh Wine prefix in $work/prefix,
# prepared as every test needs it (no crash dialog, unmanaged windows, the
# Chinese code page and readable Chinese glyphs), with one session on it.
# Needs work set and die defined (checks.sh).

# begin_wine_test "$@": the start of a Windows test: on a display of its own
# when none is set (the script runs again under xvfb-run), an empty $work,
# no processes yet, and end_wine_test at the exit.
begin_wine_test() {
  if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
  fi
  rm -rf "$work"
  mkdir -p "$work"
  pids=()
  trap end_wine_test EXIT
}

# The end of a Windows test: its processes ($pids), the Wine session, and
# the prefix, which is large and never reused.
end_wine_test() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  timeout 20 wineserver -k >/dev/null 2>&1
  rm -rf "$WINEPREFIX"
}

# wine_setting KEY /v NAME ...: one value of the prefix's own settings.
wine_setting() { timeout 60 wine reg add "$@" /f </dev/null >/dev/null 2>&1; }

# new_wine_prefix [desktop]: with "desktop" every program of the test runs on
# one virtual desktop with a taskbar, which shows the tray icon.
new_wine_prefix() {
  export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  export LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8
  timeout 120 wineboot -i </dev/null >/dev/null 2>&1 || die "wineboot failed"
  wine_setting 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0
  wine_setting 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N
  "$(dirname "${BASH_SOURCE[0]}")/../../cmake/wine-fonts" || die "the CJK font replacements could not be set"
  if [ "${1:-}" = desktop ]; then
    wine_setting 'HKCU\Software\Wine\Explorer' /v Desktop /t REG_SZ /d shell
    wine_setting 'HKCU\Software\Wine\Explorer\Desktops' /v shell /t REG_SZ /d 1024x768
  fi
  # The session that made the prefix ends slowly, and a program started
  # meanwhile gets a second service manager beside the first (each answering
  # every other call). End it wholly, then start one session for the test.
  timeout 30 wineserver -k >/dev/null 2>&1
  timeout 30 wineserver -w >/dev/null 2>&1
  setsid wineserver -p </dev/null >/dev/null 2>&1
}
