# Sourced by the terminal tests: a machine root of their own, a private tmux
# server, the program started in a session of it, and the keys and screen.
# Needs program, work and the stand-in setup; start_program starts the program
# (its exit code lands in $work/rc).
command -v tmux >/dev/null || die "tmux is not installed"
rm -rf "$work"; mkdir -p "$work"
export SKYVANE_ROOT=$(mktemp -d "${TMPDIR:-/tmp}/skyvane-term.XXXXXX") XDG_CONFIG_HOME=$work/config
server=skyvane-term-$$
tm() { tmux -L "$server" "$@"; }
cleanup() {
  tm kill-server 2>/dev/null
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  cp -r "$SKYVANE_ROOT" "$work/root"; rm -rf "$SKYVANE_ROOT"
}
trap cleanup EXIT
start_program() {
  tm new-session -d -x 100 -y 30 "env SKYVANE_ROOT='$SKYVANE_ROOT' XDG_CONFIG_HOME='$XDG_CONFIG_HOME' LANG=C.UTF-8 '$program'; echo exit \$? >'$work/rc'; sleep 60"
}
screen() { tm capture-pane -p >"$work/screen"; }
# The same with its colours and attributes, as escapes.
colour_screen() { tm capture-pane -p -e >"$work/screen"; }
shows() { screen; grep -q -- "$1" "$work/screen"; }
keys() { tm send-keys "$@"; sleep 0.3; }
type_in() { tm send-keys -l "$1"; sleep 0.3; }
