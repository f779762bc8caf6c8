#!/bin/bash
# The Linux program in a terminal, used the way a person uses it, under tmux:
# the status line, a resize drawn at once, the log window with its red error
# line, the menu on a key and its items by their order, the about window, the
# exit from the menu; a terminal type without a description and TERM=dumb
# run without the screen.
# usage: terminal_ui.sh PROGRAM STANDIN REG-TOOL WORK-DIR
set -u
program=$1 standin=$2 reg=$3 work=$4
. "$(dirname "$0")/standin_setup.sh"
. "$(dirname "$0")/terminal_session.sh"

# The stand-in knows another password: the pass fails and logs a red line.
start_standin --account demo:right:demo.dyn-home.example
one_account demo wrong

start_program

check "the status line shows the tray" until_true 10 shows 'Skyvane  已启用'
check "the failed pass shows in it" until_true 15 shows '更新失败'
cp "$work/screen" "$work/screen-status"

# A resize is drawn at once, without a key: the bottom lines move up to the new last rows.
tm resize-window -x 70 -y 16
redrawn() {
  screen
  [ "$(wc -l <"$work/screen")" -le 16 ] && grep -q 'Skyvane  ' "$work/screen" && tail -n 1 "$work/screen" | grep -q 'F10/m'
}
check "a resize is drawn at once (status and key lines on the new last rows)" until_true 3 redrawn
tm resize-window -x 100 -y 30

# A forced update asked for from a shell is answered there, not in boxes on
# the client's screen.
"$program" update >"$work/update.out" 2>&1
check "skyvane update prints the pass's outcome in the shell" grep -q '^  status:' "$work/update.out"
sleep 0.5
check "and puts no box on the client's screen" sh -c "! { tmux -L '$server' capture-pane -p | grep -q '注意\|正在更新 demo'; }"

keys l
check "l opens the log window" until_true 5 shows 'Skyvane 更新日志记录'
check "with this run's lines" grep -q ': Skyvane 版本 2.7.0 成功初始化。' "$work/screen"
# The error line in red: the colour escape right before its text.
colour_screen
check "and the error line in red" grep -qP '\e\[31m[^\n]*: \*\*\*' "$work/screen"
cp "$work/screen" "$work/screen-log"
keys Escape
check "Escape hides it" until_true 5 sh -c "! { tmux -L '$server' capture-pane -p | grep -q 'Skyvane 更新日志记录'; }"

keys F10
check "F10 opens the tray menu" until_true 5 shows '1 日志记录...'
check "with its items by their order" sh -c "grep -q '7 帐号设定...' '$work/screen' && grep -q 'b 退出' '$work/screen'"
cp "$work/screen" "$work/screen-menu"
keys a
check "a chooses the about window" until_true 5 shows '版本号: 2.7.0'
keys Enter
check "Enter closes it" until_true 5 sh -c "! { tmux -L '$server' capture-pane -p | grep -q '版本号'; }"

keys m
keys b
check "the menu's exit ends the program" until_true 10 test -s "$work/rc"
check "with exit code 0" grep -qx 'exit 0' "$work/rc"
check "through its shutdown" sh -c "tail -n 1 '$SKYVANE_ROOT/skyvane.log' | grep -q '正常终止'"

# Closing the terminal (its SIGHUP, then the end of its input) ends the program too.
rm -f "$work/rc"
tm new-session -d -s again -x 100 -y 30 "env SKYVANE_ROOT='$SKYVANE_ROOT' XDG_CONFIG_HOME='$XDG_CONFIG_HOME' LANG=C.UTF-8 '$program'"
check "a second start shows its status line" until_true 10 sh -c "tmux -L '$server' capture-pane -t again -p | grep -q 'Skyvane  '"
lines=$(grep -c '正常终止' "$SKYVANE_ROOT/skyvane.log")
tm kill-session -t again
ended() { [ "$(grep -c '正常终止' "$SKYVANE_ROOT/skyvane.log")" -gt "$lines" ]; }
check "closing its terminal ends it through its shutdown" until_true 10 ended
# A terminal type without a description: one clear line, then it runs without
# the screen, answers, and ends through its shutdown.
for term in unknown-term dumb; do
  rm -f "$work/rc"
  tm new-session -d -s "$term" -x 100 -y 30 "env TERM=$term SKYVANE_ROOT='$SKYVANE_ROOT' XDG_CONFIG_HOME='$XDG_CONFIG_HOME' LANG=C.UTF-8 '$program'; echo exit \$? >'$work/rc'; sleep 60"
  pane() { tm capture-pane -t "$term" -p >"$work/screen-$term"; }
  answers() { "$program" status >/dev/null 2>&1; }
  check "TERM=$term: the program runs and answers" until_true 10 answers
  pane
  if [ "$term" = dumb ]; then
    check "TERM=dumb: no screen, the tray as lines" \
      sh -c "grep -q '^tray: ' '$work/screen-$term' && ! grep -q 'Skyvane  ' '$work/screen-$term'"
  else
    check "TERM=$term: one clear line says it runs without the screen" \
      sh -c "[ \$(grep -c \"terminal type '$term' is not known\" '$work/screen-$term') = 1 ]"
  fi
  "$program" quit >/dev/null 2>&1
  check "TERM=$term: quit ends it with exit code 0" until_true 10 grep -qx 'exit 0' "$work/rc"
  check "TERM=$term: through its shutdown, the socket removed" \
    sh -c "tail -n 1 '$SKYVANE_ROOT/skyvane.log' | grep -q '正常终止' && [ ! -e '$SKYVANE_ROOT/AmbrelApp-Ambrel.sock' ]"
done

[ $fails -eq 0 ] && echo "terminal UI: all checks passed"
[ $fails -eq 0 ]
