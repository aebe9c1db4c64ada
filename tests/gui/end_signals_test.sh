#!/usr/bin/env bash
# SIGTERM (logout, systemctl --user stop), SIGINT (Ctrl+C) and SIGHUP (the
# terminal closed) end the real program as Quit does: status 0, the settings
# file written next to it, no temporary file left. Each signal comes while
# the window shows; SIGTERM also while the window is hidden in the tray and
# while the window's menu is open (a loop of its own inside the window's).
# A second signal while the end is under way ends the program at once.
# Usage: end_signals_test.sh <path-to-brivanta>
set -euo pipefail
binary=$(readlink -f "$1")
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../scripts/lib-display.sh"
. "$here/lib.sh"
start_scratch "$binary"
ini=$work/app/brivanta.ini

bring_to() {  # state, window id
  case $1 in
    shown) ;;
    hidden)
      xdotool key --window "$2" Escape
      # The window hides on the press, so xdotool's release never reaches the
      # X server: the key would stay down and repeat into the next program
      # started on this display, which would then hide itself at once.
      xdotool keyup Escape
      for _ in $(seq 1 50); do
        xdotool search --onlyvisible --name '^Brivanta$' >/dev/null 2>&1 || return 0
        sleep 0.1
      done
      fail "Esc did not hide the window" ;;
    menu)
      xdotool windowactivate --sync "$2" 2>/dev/null || xdotool windowfocus --sync "$2"
      xdotool key --window "$2" alt+space
      # The window's menu: the program's one other window larger than a tray icon.
      for _ in $(seq 1 50); do popup_of "$2" >/dev/null && return 0; sleep 0.1; done
      fail "the window menu did not open" ;;
  esac
}

while read -r sig state; do
  rm -f "$ini"
  # A shell's background job ignores SIGINT; the program gets the
  # dispositions a desktop session gives it.
  env --default-signal=INT,TERM,HUP HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" \
    QT_QPA_PLATFORM=xcb "$work/app/brivanta" >"$work/out.log" 2>&1 &
  app=$!
  win=$(timeout 20 xdotool search --sync --onlyvisible --name '^Brivanta$' | head -n 1) ||
    fail "SIG$sig: no main window"
  sleep 1
  bring_to "$state" "$win"
  kill -s "$sig" "$app"
  await_end "$app" 10 || fail "SIG$sig ($state): still running 10 s after the signal"
  app=
  [ "$status" -eq 0 ] || fail "SIG$sig ($state): exit status $status"
  grep -qx 'logfile=' "$ini" 2>/dev/null || fail "SIG$sig ($state): settings file not written"
  [ -z "$(find "$work/app" -name '.brivanta.ini.tmp-*')" ] || fail "SIG$sig ($state): temporary files left"
done <<'CASES'
TERM shown
INT shown
HUP shown
TERM hidden
TERM menu
CASES
# The end is held up at the settings file's lock, taken here on the folder;
# a second SIGTERM then ends the program at once, with the signal's status.
exec 9<"$work/app"
flock -x 9
env --default-signal=INT,TERM,HUP HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" \
  QT_QPA_PLATFORM=xcb "$work/app/brivanta" >"$work/out.log" 2>&1 9<&- &
app=$!
timeout 20 xdotool search --sync --onlyvisible --name '^Brivanta$' >/dev/null || fail "no main window"
sleep 1
kill -s TERM "$app"
sleep 2
kill -0 "$app" 2>/dev/null || fail "ended without waiting for the settings file's lock"
kill -s TERM "$app"
await_end "$app" 5 || fail "a second SIGTERM did not end it"
app=
exec 9<&-
[ "$status" -eq 143 ] || fail "second SIGTERM: exit status $status, not 143"

echo "SIGTERM, SIGINT, SIGHUP: normal end with the settings file written (window shown, hidden, menu open); a second signal ends it at once"
