#!/usr/bin/env bash
# The Windows program under Wine on a virtual display with a real tray host
# (trayer):
#   - the main window is centred in the work area and every control of its
#     template sits at its rectangle, dialog units turned into pixels by the
#     dialog manager's own base units for the dialog font; the graph takes
#     its placeholder's rectangle;
#   - the About box opens from the window menu and Esc closes it;
#   - the tray icon docks in trayer;
#   - Esc hides the window, a double click on the icon brings it back;
#   - the tray menu's Exit ends the program with status 0;
#   - Alt+Q ends the program with status 0.
# First, when it is built (in the build folder or its tests/), win32_ui_test.exe
# (the backend's own tests, which need the display and the shell too) runs in
# the same session.
# The windows are read from inside Wine by a small probe (gui_probe.cpp).
#
#   bash tests/windows/gui_test.sh <build-dir with Brivanta.exe>
# WINEPREFIX, when set to an existing prefix, is used (and its wineserver
# ended at the end); otherwise a prefix of its own is made and removed.
set -euo pipefail
build=$(readlink -f "$1")
here=$(cd "$(dirname "$0")" && pwd)
exe=$build/Brivanta.exe
[ -f "$exe" ] || { echo "FAIL: no $exe" >&2; exit 1; }
. "$here/../../scripts/lib-display.sh"
. "$here/lib.sh"

probe=$build/gui_probe.exe
build_probe "$probe" "$here/gui_probe.cpp"

start_wine_session
fail() {
  echo "FAIL: $*" >&2
  import -window root "$build/gui-windows-failure.png" 2>/dev/null || true
  exit 1
}

start_wine_display

probe() { timeout 30 wine "$probe" "$@" 2>/dev/null | tr -d '\r'; }

# Waits (up to $2 seconds, 20 by default) until the probe's state line is $1.
wait_state() {
  local want=$1 limit=${2:-20} now=""
  for _ in $(seq 1 $((limit * 2))); do
    now=$(probe state)
    [ "$now" = "$want" ] && return 0
    sleep 0.5
  done
  echo "state is '$now', expected '$want'" >&2
  return 1
}

# The program runs from a folder of its own (its settings file is written
# next to it) with no stored preferences, whatever ran in the prefix before.
mkdir -p "$work/app"
cp "$exe" "$work/app/"
[ -f "$build/Skin.skf" ] && cp "$build/Skin.skf" "$work/app/"
start_program() {
  timeout 30 wine reg delete 'HKCU\Software\Brivanta' /f >/dev/null 2>&1 || true
  wine "$work/app/Brivanta.exe" >"$work/app.log" 2>&1 &
  app=$!
  wait_state "main 1 about 0" 60 || fail "the main window did not appear"
  main=$(xdotool search --name '^Brivanta$' | head -n 1)
  [ -n "$main" ] || fail "no X window for the main window"
}

# Sets status to the program's exit status once it has ended (up to 20 seconds).
await_end() {
  for _ in $(seq 1 40); do
    kill -0 "$app" 2>/dev/null || break
    sleep 0.5
  done
  take_status "the program did not end"
}

# Keys go to the window that has the X focus, and there is no window
# manager to give it: a click on the main window's notice line makes Wine
# take it, then the X focus is set as well.
focus_main() {
  click_notice_line "$main"
  sleep 0.2
  xdotool windowfocus --sync "$main" 2>/dev/null || xdotool windowfocus "$main" 2>/dev/null || true
}

# The tray icon: a window of Wine's shell docked in trayer's panel.
icon_centre() {
  local id
  id=$(xwininfo -root -tree | awk '/"panel": \("panel" "trayer"\)/{p=1} p && /"explorer.exe"/{print $1; exit}')
  [ -n "$id" ] || return 1
  xwininfo -id "$id" | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF}
    /Width/{w=$NF} /Height/{h=$NF} END{print int(x + w / 2), int(y + h / 2)}'
}

# Waits until the program has one more visible X window than $1 (an open menu).
visible_windows() { xdotool search --onlyvisible --classname 'brivanta.exe' 2>/dev/null | wc -l; }
wait_more_windows() {
  for _ in $(seq 1 "${2:-40}"); do
    [ "$(visible_windows)" -gt "$1" ] && return 0
    sleep 0.25
  done
  return 1
}

# ---- the backend against the real user32, comctl32 and shell -----------------

ui_test=""
for candidate in "$build/win32_ui_test.exe" "$build/tests/win32_ui_test.exe"; do
  [ -f "$candidate" ] && { ui_test=$candidate; break; }
done
if [ -n "$ui_test" ]; then
  timeout 180 wine "$ui_test" >"$work/ui_test.log" 2>&1 ||
    { tr -d '\r' <"$work/ui_test.log" | grep -v '^\[ RUN' >&2; fail "win32_ui_test"; }
  echo "ok: win32_ui_test"
fi

# ---- layout -----------------------------------------------------------------

start_program
sleep 1
probe layout >"$work/layout"
read -r _ bx by < <(grep '^units' "$work/layout")
[ "${bx:-0}" -gt 0 ] && [ "${by:-0}" -gt 0 ] || fail "no base units: $(cat "$work/layout")"

# id, text (for the unnamed ones), x, y, width, height in dialog units. The
# combo box's height is the open list's: only its top-left and width count.
layout_cases=(
  "1001|ACCELLERATE!|20|11|66|33" "2|&Minimize|102|11|66|33" "1007|&Quit|184|11|66|33"
  "-1|Brivanta keeps your Quorvel connection in view.|0|185|269|8"
  "-1|Duration|11|116|28|8" "-1|Network Interface|11|62|60|12" "-1|Bytes Sent|127|92|45|8"
  "-1|Bytes Received|127|104|49|8" "1009||41|116|83|10" "1011||177|104|83|10" "1012||177|92|83|10"
  "1015||41|104|83|10" "-1|Status|11|104|28|8" "1016||41|92|83|10" "1017|Type|11|92|28|8"
  "-1|Actions|8|1|256|50" "-1|Statistics|8|82|256|99" "-1|DurationAcc|127|116|45|8"
  "1022||177|116|83|10" "1024||41|131|219|44" "1025||11|130|26|8" "1027||11|149|26|8"
  "1026||11|167|26|8" "1006||73|61|185|-" "-1|Settings|8|52|256|27" "1000||41|131|219|44"
)
# MulDiv: rounded, halves away from zero.
px() { echo $(( ($1 * $2 * 2 / $3 + 1) / 2 )); }
near() { local d=$(( $1 - $2 )); [ "${d#-}" -le 1 ]; }
for case in "${layout_cases[@]}"; do
  IFS='|' read -r id text x y cx cy <<<"$case"
  if [ "$id" = -1 ]; then
    line=$(awk -v t="$text" '$2 == -1 { s = $0; for (k = 0; k < 6; k++) sub(/^[^ ]+ /, "", s); if (s == t) { print; exit } }' "$work/layout")
  else
    line=$(awk -v i="$id" '$2 == i { print; exit }' "$work/layout")
  fi
  [ -n "$line" ] || fail "control $id '$text' is missing"
  read -r _ _ left top right bottom _ <<<"$line"
  want_left=$(px "$x" "$bx" 4)
  want_top=$(px "$y" "$by" 8)
  want_width=$(px "$cx" "$bx" 4)
  near "$left" "$want_left" && near "$top" "$want_top" && near $((right - left)) "$want_width" ||
    fail "control $id '$text' at $left,$top width $((right - left)), expected $want_left,$want_top width $want_width"
  if [ "$cy" != - ]; then
    want_height=$(px "$cy" "$by" 8)
    near $((bottom - top)) "$want_height" || fail "control $id '$text' height $((bottom - top)), expected $want_height"
  fi
done
read -r _ wl wt wr wb < <(grep '^window' "$work/layout")
read -r _ al at ar ab < <(grep '^work' "$work/layout")
near $((wl + wr)) $((al + ar)) && near $((wt + wb)) $((at + ab)) ||
  fail "main window $wl,$wt-$wr,$wb is not centred in the work area $al,$at-$ar,$ab"
echo "ok: layout of the main window (base units $bx x $by), centred"

# ---- tray icon ----------------------------------------------------------------

icon=""
for _ in $(seq 1 20); do
  icon=$(icon_centre) && break
  sleep 0.5
done
[ -n "$icon" ] || fail "the tray icon did not dock in trayer"
read -r ix iy <<<"$icon"
echo "ok: tray icon docked at $ix,$iy"

# ---- About from the window menu -------------------------------------------------

# A key sent before Wine has taken the focus is lost: try again a few times.
before=$(visible_windows)
opened=0
for _ in 1 2 3 4; do
  focus_main
  sleep 0.3
  xdotool key alt+space
  wait_more_windows "$before" 12 && { opened=1; break; }
done
[ "$opened" = 1 ] || fail "the window menu did not open"
# The program's entry is the menu's last: Up from the first item wraps to it.
xdotool key Up
sleep 0.3
xdotool key Return
wait_state "main 1 about 1" || fail "the About box did not open from the window menu"
import -window root "$build/gui-windows-about.png" 2>/dev/null || true
xdotool key Escape
wait_state "main 1 about 0" || fail "Esc did not close the About box"
echo "ok: About box from the window menu"

# ---- Esc hides, a double click on the icon restores -----------------------------

# Each step may be tried again: a second Esc or double click does no harm.
hidden=0
for _ in 1 2 3; do
  focus_main
  xdotool key Escape
  wait_state "main 0 about 0" 8 && { hidden=1; break; }
done
[ "$hidden" = 1 ] || fail "Esc did not hide the main window"
shown=0
for _ in 1 2 3; do
  xdotool mousemove "$ix" "$iy" click --repeat 2 --delay 80 1
  wait_state "main 1 about 0" 8 && { shown=1; break; }
done
[ "$shown" = 1 ] || fail "a double click on the tray icon did not restore the window"
echo "ok: Esc hides, a double click on the icon restores"

# ---- the tray menu's Exit ----------------------------------------------------------

before=$(visible_windows)
xdotool mousemove "$ix" "$iy" click 3
wait_more_windows "$before" || fail "the tray menu did not open"
sleep 0.3
# Settings (the first item) opens its submenu; Exit is its "&Exit".
xdotool key Down
sleep 0.2
xdotool key Right
sleep 0.5
xdotool key e
await_end
[ "$status" = 0 ] || fail "the tray menu's Exit ended the program with status $status"
echo "ok: the tray menu's Exit ends with status 0"

# ---- Alt+Q --------------------------------------------------------------------------

start_program
for _ in 1 2 3; do
  focus_main
  xdotool key alt+q
  for _ in $(seq 1 16); do
    kill -0 "$app" 2>/dev/null || break 2
    sleep 0.5
  done
done
await_end
[ "$status" = 0 ] || fail "Alt+Q ended the program with status $status"
echo "ok: Alt+Q ends with status 0"
