#!/usr/bin/env bash
# The tray icon of the real program, under Xvfb with an XEmbed tray (trayer)
# and no window manager: the icon appears; Esc, "&Minimize" and the close box
# hide the window and save the preferences; a double click on the icon brings
# it back; the popup's commands come in their order; "Run at &Startup" shows
# its check mark for an entry made from outside; "&About" works while hidden;
# the icon comes back when the tray does; "&Exit" ends the program with
# status 0.
# Without any tray the window does not hide, since nothing could restore it.
#
# Usage: tray_test.sh <path-to-brivanta>
set -u

BIN=$(readlink -f "${1:?usage: tray_test.sh <path-to-brivanta>}")
SRC=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
source "$SRC/tests/gui/menu_keys.sh"
source "$SRC/tests/gui/lib.sh"
require_tools Xvfb trayer xdotool xwininfo /usr/bin/import /usr/bin/convert python3
start_work

# What the program shows at a failure, for the log.
after_failure() {
  if [[ -n ${DISPLAY:-} ]]; then program_windows 2>/dev/null | sed 's/^/#   window /'; fi
}

# What a stuck program is doing, for the log.
describe() {
  local pid=$1
  kill -0 "$pid" 2>/dev/null || { echo "# process $pid has ended"; return; }
  echo "# process $pid waits in $(cat /proc/"$pid"/wchan 2>/dev/null)"
  command -v gdb >/dev/null && timeout 20 gdb -batch -p "$pid" -ex "thread apply all bt 15" 2>/dev/null | grep -E '^#' | sed 's/^/# /'
}

# ---- a private display, tray, home and shell ---------------------------------

# The window manager's close box, as the X server delivers it to the
# program: WM_DELETE_WINDOW in a WM_PROTOCOLS message (there is no window
# manager here to send it).
cat >"$WORK/close_box.py" <<'PY'
import ctypes, sys
x = ctypes.CDLL("libX11.so.6")
class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]
class Event(ctypes.Union):
    _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(Event)]
x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
display = x.XOpenDisplay(None)
if not display:
    sys.exit("close_box: no display")
window = int(sys.argv[1], 0)
event = Event()
event.xclient.type = 33  # ClientMessage
event.xclient.window = window
event.xclient.message_type = x.XInternAtom(display, b"WM_PROTOCOLS", 0)
event.xclient.format = 32
event.xclient.data[0] = x.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
if not x.XSendEvent(display, window, 0, 0, ctypes.byref(event)):
    sys.exit("close_box: the event could not be sent")
x.XSync(display, 0)
PY

export QT_QPA_PLATFORM=xcb
private_home
mkdir -p "$WORK/bin"
PREFS=$XDG_CONFIG_HOME/brivanta/registry.reg
AUTOSTART=$XDG_CONFIG_HOME/autostart/Brivanta.desktop
OPENED=$WORK/opened.txt
: >"$OPENED"

# Web pages go to a recorder instead of a browser.
cat >"$WORK/bin/xdg-open" <<EOF
#!/bin/sh
printf '%s\n' "\$1" >>"$OPENED"
EOF
chmod +x "$WORK/bin/xdg-open"
export PATH=$WORK/bin:$PATH

copy_program "$BIN" "$WORK"
start_xvfb
start_trayer || { echo "FAIL: trayer did not start"; exit 1; }

(cd "$WORK" && exec ./brivanta >"$WORK/brivanta.log" 2>&1) &
APP_PID=$!

# ---- finding the program's windows -----------------------------------------------

# Viewable windows of the program, one "id width height" per line.
program_windows() {
  local w
  for w in $(timeout 5 xdotool search --class brivanta 2>/dev/null); do
    viewable "$w" && echo "$w $(size_of "$w")"
  done
}
# The icon: the program's small window inside the tray.
icon_window() { program_windows | awk '$2 >= 8 && $2 <= 64 && $3 <= 64 {print $1; exit}'; }
icon_shown() { [[ -n $(icon_window) ]]; }
icon_gone() { [[ -z $(icon_window) ]]; }
# Windows larger than the icon other than the main window: menus, the About box.
other_windows() { program_windows | awk -v main="$MAIN" '$1 != main && ($2 > 64 || $3 > 64) {print $1}'; }
one_other_window() { [[ $(other_windows | wc -l) -eq 1 ]]; }
no_other_window() { [[ -z $(other_windows) ]]; }

main_shown() { viewable "$MAIN"; }
main_hidden() { ! viewable "$MAIN" && ! xdotool search --onlyvisible --class brivanta 2>/dev/null | grep -qx "$MAIN"; }

double_click_icon() {
  local icon
  icon=$(icon_window)
  [[ -n $icon ]] || return 1
  read -r _ w h <<<"$(program_windows | awk -v id="$icon" '$1 == id')"
  xdotool mousemove --window "$icon" $((w / 2)) $((h / 2))
  sleep 0.2
  xdotool click --repeat 2 --delay 80 1
}

# Opens the popup with a right click on the icon; prints the menu's window.
open_menu() {
  local icon
  icon=$(icon_window)
  [[ -n $icon ]] || return 1
  xdotool mousemove --window "$icon" 4 4 click 3
  wait_for 5 one_other_window || return 1
  other_windows
}

# Opens the popup and chooses its n-th command from the keyboard.
choose() {
  local n=$1 menu
  menu=$(open_menu) || return 1
  menu_choose "$menu" "$n" || return 1
  [[ $n -eq 8 ]] && return 0  # the About box opens in the menu's place
  wait_for 5 no_other_window
}

# ---- the icon appears ----------------------------------------------------------------

wait_for 15 icon_shown
check "the icon appears in the tray" icon_shown
MAIN=$(program_windows | awk '$2 > 300 && $3 > 200 {print $1; exit}')
[[ -n $MAIN ]] || { echo "FAIL: the main window did not appear"; cat "$WORK/brivanta.log"; exit 1; }

# ---- Esc and "&Minimize" hide the window and save the preferences -------------

rm -f "$PREFS"
press_on_main Escape
wait_for 5 main_hidden
check "Esc hides the window (unmapped, off the taskbar)" main_hidden
check "Esc saves the preferences" grep -q CheckPeriodNum "$PREFS"
check "the program goes on running in the tray" kill -0 "$APP_PID"

double_click_icon
wait_for 5 main_shown
check "a double click on the icon brings the window back" main_shown

rm -f "$PREFS"
press_on_main alt+m
wait_for 5 main_hidden
check "the \"&Minimize\" button hides the window" main_hidden
check "the \"&Minimize\" button saves the preferences" grep -q CheckPeriodNum "$PREFS"

double_click_icon
wait_for 5 main_shown
check "a second double click brings it back again" main_shown
# While shown, the whole restore runs again: the window comes to the front.
focus_main() { [[ $(xdotool getwindowfocus 2>/dev/null) == "$MAIN" ]]; }
timeout 5 xdotool windowfocus --sync "$(icon_window)" 2>/dev/null
double_click_icon
wait_for 5 focus_main
check "a double click while shown brings the window to the front" focus_main
check "and leaves it shown" main_shown

# The close box takes the toolkit's own way (not a key of ours): it hides
# and saves as Esc does.
rm -f "$PREFS"
python3 "$WORK/close_box.py" "$MAIN"
wait_for 5 main_hidden
check "the close box hides the window" main_hidden
check "the close box saves the preferences" grep -q CheckPeriodNum "$PREFS"
check "the close box leaves the program running" kill -0 "$APP_PID"
double_click_icon
wait_for 5 main_shown
check "a double click brings the window back after the close box" main_shown

# ---- the popup's commands in their order -----------------------------------------

# Items 2 to 7 open the web pages, in the menu's order of commands.
expected=$WORK/expected.txt
for id in kCmdSafety kCmdFileSharing kCmdTorrents kCmdMusicOffer kCmdMusicGames kCmdHelp; do
  sed -n "s/.*{$id, \"\([^\"]*\)\"}.*/\1/p" "$SRC/res/deployment.h"
done >"$expected"
opened_at_least() { (($(wc -l <"$OPENED") >= $1)); }
for n in 2 3 4 5 6 7; do
  choose "$n"
  wait_for 5 opened_at_least $((n - 1))
done
check "commands 2 to 7 open the six web pages in order" diff -u "$expected" "$OPENED"

choose 1
wait_for 5 test -f "$AUTOSTART"
check "command 1 is \"Run at &Startup\" (makes the autostart entry)" test -f "$AUTOSTART"
choose 1
wait_for 5 test ! -f "$AUTOSTART"
check "choosing it again takes the entry away" test ! -f "$AUTOSTART"

# ---- the check mark follows the entry made from outside ------------------------

# The menu's picture, as a digest of its pixels.
menu_picture() {
  local menu
  local menu digest
  menu=$(open_menu) || { echo none; return; }
  digest=$(settled_digest "$menu")
  menu_take_keys "$menu"
  xdotool key Escape
  wait_for 5 no_other_window
  echo "$digest"
}
without=$(menu_picture)
write_autostart_entry "$AUTOSTART"
with=$(menu_picture)
rm -f "$AUTOSTART"
again=$(menu_picture)
check "Esc closes the popup without a command" test ! -f "$AUTOSTART" -a "$without" != none
check "the popup looks different with the entry (check mark)" test "$with" != none -a "$without" != "$with"
check "the check mark goes when the entry goes" test "$without" = "$again"

# ---- "&About" while hidden ---------------------------------------------------------

press_on_main Escape
wait_for 5 main_hidden
choose 8
wait_for 5 one_other_window
check "\"&About\" (command 8) opens the About box while the window is hidden" one_other_window
check "the window stays hidden meanwhile" main_hidden
about=$(other_windows)
timeout 5 xdotool windowfocus --sync "$about" 2>/dev/null
xdotool key Escape
wait_for 5 no_other_window
check "the About box closes" no_other_window

# ---- the tray host goes and comes back ------------------------------------------------

stop "$TRAYER_PID"
wait_for 10 icon_gone
check "the icon goes with the tray" icon_gone
start_trayer
wait_for 15 icon_shown
check "the icon comes back with the tray" icon_shown
double_click_icon
wait_for 5 main_shown
check "the icon that came back still restores the window" main_shown

# ---- "&Exit" -----------------------------------------------------------------------

press_on_main Escape
wait_for 5 main_hidden
choose 9
await_end "$APP_PID" 10
check "\"&Exit\" (command 9) ends the program from the tray with status 0" test "$status" -eq 0
if ((status == 124)); then describe "$APP_PID"; stop "$APP_PID"; fi
APP_PID=""
wait_for 5 icon_gone
check "the icon disappears with the program" icon_gone

# ---- no tray host at all -------------------------------------------------------------

# Without an icon nothing could bring a hidden window back: it stays.
stop "$TRAYER_PID"
TRAYER_PID=""
sleep 1
(cd "$WORK" && exec ./brivanta >>"$WORK/brivanta.log" 2>&1) &
APP_PID=$!
main_window() { program_windows | awk '$2 > 300 && $3 > 200 {print $1; exit}'; }
wait_for 30 test -n "$(main_window)"
MAIN=$(main_window)
check "without a tray the window comes up all the same" test -n "$MAIN"
[[ -n $MAIN ]] || describe "$APP_PID"
rm -f "$PREFS"
press_on_main Escape
# Not the file alone: the save creates the key before it writes the values.
wait_for 5 grep -q CheckPeriodNum "$PREFS"
check "without a tray Esc saves the preferences" grep -q CheckPeriodNum "$PREFS"
sleep 1  # time for a wrong hide (the outline's move) to show
check "without a tray Esc leaves the window where it is" main_shown
check "and the program runs on" kill -0 "$APP_PID"
if start_trayer; then
  sleep 5
  check "a tray that comes later gets no icon" icon_gone
else
  failed "the tray host did not come up to show that a later tray gets no icon"
fi
stop "$APP_PID"
APP_PID=""

finish "all tray checks passed"
