#!/usr/bin/env bash
# The real program under Xvfb with an XEmbed tray (trayer):
# - the window looks the same after it comes back from the tray: its static
#   texts keep their font (grabbed at start and after two hide/restore
#   rounds, compared pixel for pixel with the changing fields masked);
# - a tooltip breaks its text only when it is wider than the tip's maximum
#   width: "Accelerate Quorvel" stays on one line, like "Exit", at scale 1
#   and at scale 2;
# - while the tray is gone, Esc keeps the window (nothing could bring it
#   back); once the tray is back and has the icon, Esc hides it again.
#
# Usage: restore_look_test.sh <path-to-brivanta>
set -u

BIN=$(readlink -f "${1:?usage: restore_look_test.sh <path-to-brivanta>}")
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
require_tools Xvfb trayer xdotool xwininfo /usr/bin/import /usr/bin/convert /usr/bin/compare
start_work

export QT_QPA_PLATFORM=xcb
private_home
unset QT_SCALE_FACTOR
copy_program "$BIN" "$WORK"
start_xvfb

# "id x y width height" of each viewable window of the program.
program_windows() {
  local w
  for w in $(timeout 5 xdotool search --class brivanta 2>/dev/null); do
    viewable "$w" || continue
    timeout 5 xwininfo -id "$w" 2>/dev/null | awk -v id="$w" '
      /Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
      /^ *Width:/ {w=$2} /^ *Height:/ {h=$2} END {print id, x, y, w, h}'
  done
}
# The icon: the program's small window inside the tray at the screen's bottom.
icon_window() { program_windows | awk '$3 >= 768 - 32 && $4 >= 8 && $4 <= 64 && $5 <= 64 {print $1; exit}'; }
icon_shown() { [[ -n $(icon_window) ]]; }
icon_gone() { [[ -z $(icon_window) ]]; }
main_window() { program_windows | awk '$4 > 300 && $5 > 200 {print $1; exit}'; }
main_shown() { viewable "$MAIN"; }
main_hidden() { ! viewable "$MAIN"; }

start_app() {
  (cd "$WORK" && exec env BRIVANTA_LAYOUT_DUMP="$WORK/layout.txt" ./brivanta >>"$WORK/brivanta.log" 2>&1) &
  APP_PID=$!
  wait_for 20 prints main_window
  MAIN=$(main_window)
  wait_for 15 icon_shown
}

double_click_icon() {
  local icon
  icon=$(icon_window)
  [[ -n $icon ]] || return 1
  xdotool mousemove --window "$icon" 4 4
  sleep 0.2
  xdotool click --repeat 2 --delay 80 1
}

# The window's picture with every field that changes by itself (values,
# the graph) painted over: what remains are the static texts, the frames
# and the buttons.
tooltip_over() {
  local id=$1 x y w h wx wy tip
  # The layout is in the toolkit's pixels, the screen in the display's.
  read -r x y w h < <(awk -v id="$id" -v s="${QT_SCALE_FACTOR:-1}" \
    '$1 == "control" && $2 == id {print $4 * s, $5 * s, $7 * s, $8 * s; exit}' "$WORK/layout.txt")
  read -r _ wx wy _ _ < <(program_windows | awk -v id="$MAIN" '$1 == id')
  xdotool mousemove 5 5
  sleep 0.3
  xdotool mousemove $((wx + x + w / 2)) $((wy + y + h / 2))
  sleep 0.1
  xdotool mousemove $((wx + x + w / 2 + 1)) $((wy + y + h / 2))
  tooltip_window() { program_windows | awk -v main="$MAIN" -v icon="$(icon_window)" '$1 != main && $1 != icon {print $4, $5; exit}'; }
  wait_for 5 prints tooltip_window
  tooltip_window
}
static_picture() {
  local out=$1 masks="" id x y w h
  read -r _ _ _ _ dx dy _ _ _ _ < <(awk '/^dialog /{print; exit}' "$WORK/layout.txt")
  for id in 1006 1009 1011 1012 1015 1016 1022 1024; do
    read -r x y w h < <(awk -v id="$id" '$1 == "control" && $2 == id {print $4, $5, $7, $8; exit}' "$WORK/layout.txt")
    masks="$masks -draw 'rectangle $x,$y $((x + w)),$((y + h))'"
  done
  /usr/bin/import -window "$MAIN" "$WORK/raw.png" 2>/dev/null || return 1
  eval /usr/bin/convert "$WORK/raw.png" -fill black "$masks" "$out"
}
differing_pixels() { /usr/bin/compare -metric AE "$1" "$2" null: 2>&1 | awk '{print int($1)}'; }

# ---- the same look after coming back from the tray --------------------------------

start_trayer || { echo "FAIL: trayer did not start"; exit 1; }
start_app
[[ -n ${MAIN:-} ]] || { echo "FAIL: the main window did not appear"; cat "$WORK/brivanta.log"; exit 1; }
check "the icon appears in the tray" icon_shown
sleep 1
static_picture "$WORK/start.png"
for round in 1 2; do
  press_on_main Escape
  wait_for 5 main_hidden
  double_click_icon
  wait_for 5 main_shown
  sleep 1
  static_picture "$WORK/restored-$round.png"
  diff=$(differing_pixels "$WORK/start.png" "$WORK/restored-$round.png")
  check "restore $round: the static texts are drawn as at start ($diff pixels differ)" test "$diff" -eq 0
done

# ---- tooltips: one line where the text fits ---------------------------------------

# Rests the mouse on a control of the layout; prints the tooltip's "width
# height" once one is shown.

tooltip_rows() {
  local scale=$1 accelerate exit_tip
  accelerate=$(tooltip_over 1001)
  exit_tip=$(tooltip_over 1007)
  [[ -n $accelerate && -n $exit_tip ]] || { echo "# scale $scale: no tooltip ('$accelerate', '$exit_tip')"; return 1; }
  echo "# scale $scale: \"Accelerate Quorvel\" tip ${accelerate/ /x}, \"Exit\" tip ${exit_tip/ /x}"
  # The same height as a one-word tip: one line.
  [[ ${accelerate#* } -eq ${exit_tip#* } && ${accelerate% *} -gt ${exit_tip% *} ]]
}
check "tooltip at scale 1: \"Accelerate Quorvel\" on one line" tooltip_rows 1

stop "$APP_PID"
export QT_SCALE_FACTOR=2
start_app
check "tooltip at scale 2: \"Accelerate Quorvel\" on one line" tooltip_rows 2
stop "$APP_PID"
unset QT_SCALE_FACTOR

# ---- the tray goes away and comes back ----------------------------------------------

start_app
stop "$TRAYER_PID"
wait_for 10 icon_gone
check "the icon goes with the tray" icon_gone
sleep 2.5  # the program notices a tray's coming and going on a coarse timer
press_on_main Escape
sleep 1
check "with the tray gone, Esc keeps the window" main_shown
check "and the program runs on" kill -0 "$APP_PID"
start_trayer
wait_for 15 icon_shown
check "the icon comes back with the tray" icon_shown
press_on_main Escape
wait_for 5 main_hidden
check "with the icon back, Esc hides the window again" main_hidden
double_click_icon
wait_for 5 main_shown
check "and a double click brings it back" main_shown
stop "$APP_PID"
APP_PID=""

finish "all restore checks passed"
