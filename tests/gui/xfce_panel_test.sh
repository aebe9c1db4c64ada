#!/usr/bin/env bash
# The real program beside Xfce's panel (its Status Tray, a StatusNotifierItem
# host) under Xvfb, on a session bus of its own. Driven as the panel drives
# it, over D-Bus:
# - the item registers and exports the tray menu: its items in order, the
#   check mark of "Run at &Startup" as the autostart entry is (also when the
#   entry is made or removed from outside);
# - clicking "Run at &Startup" in the exported menu toggles the entry;
# - Esc hides the window, the item's Activate brings it back;
# - the panel gone (no watcher), Esc keeps the window; the panel back, the
#   item registers again and Esc hides again;
# - the item's ContextMenu opens the same menu, at the point it names;
# - clicking "&Exit" ends the program with status 0.
#
# Usage: xfce_panel_test.sh <path-to-brivanta>
set -u

BIN=$(readlink -f "${1:?usage: xfce_panel_test.sh <path-to-brivanta>}")
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$HERE/lib.sh"
require_tools Xvfb xfce4-panel dbus-run-session gdbus xdotool xwininfo

# A private home first (the bus starts its services, xfconfd among them,
# with this environment), then a bus of our own that ends with the test.
if [[ -z ${BRV_TEST_OWN_BUS:-} ]]; then
  WORK=$(mktemp -d)
  trap 'rm -rf "$WORK"' EXIT
  private_home
  export XDG_CACHE_HOME=$WORK/home/.cache XDG_DATA_HOME=$WORK/home/.local/share
  mkdir -p "$XDG_CONFIG_HOME/xfce4/xfconf/xfce-perchannel-xml"
  # One panel with the tray alone: no launchers, no plugins of other processes.
  cat >"$XDG_CONFIG_HOME/xfce4/xfconf/xfce-perchannel-xml/xfce4-panel.xml" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=8;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="30"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
EOF
  export NO_AT_BRIDGE=1  # no accessibility bus and its daemons
  BRV_TEST_OWN_BUS=1 WORK=$WORK timeout -k 10 240 dbus-run-session -- bash "${BASH_SOURCE[0]}" "$@"
  exit $?
fi

source "$HERE/sni_menu_lib.sh"
XVFB_PID="" PANEL_PID="" APP_PID=""
cleanup() { for pid in $APP_PID $PANEL_PID $XVFB_PID; do stop "$pid"; done; }
trap cleanup EXIT

export QT_QPA_PLATFORM=xcb
AUTOSTART=$XDG_CONFIG_HOME/autostart/Brivanta.desktop
copy_program "$BIN" "$WORK"
start_xvfb

# Without a window manager the panel waits for one unless told not to.
start_panel() {
  xfce4-panel --disable-wm-check >>"$WORK/panel.log" 2>&1 &
  PANEL_PID=$!
  wait_for 20 host_registered
}
start_panel || { echo "FAIL: the panel's tray did not register as a host"; tail -20 "$WORK/panel.log"; exit 1; }

(cd "$WORK" && exec ./brivanta >"$WORK/brivanta.log" 2>&1) &
APP_PID=$!

main_window() { timeout 5 xdotool search --onlyvisible --name '^Brivanta$' 2>/dev/null | head -n1; }
main_shown() { viewable "$MAIN"; }
main_hidden() { ! viewable "$MAIN"; }

wait_for 20 prints main_window
MAIN=$(main_window)
[[ -n $MAIN ]] || { echo "FAIL: the main window did not appear"; cat "$WORK/brivanta.log"; exit 1; }
wait_for 10 item_registered "$APP_PID"
check "the icon registers as a StatusNotifierItem" item_registered "$APP_PID"
menu=$(item_menu_path)
check "the item exports a menu ($menu)" test -n "$menu" -a "$menu" != /NO_DBUSMENU

# ---- the exported menu --------------------------------------------------------------

check_exported_menu
write_autostart_entry "$AUTOSTART"
check "an entry made from outside checks it at the next opening" test "$(menu_state 'Run at _Startup')" = 1
rm -f "$AUTOSTART"
check "and its removal unchecks it again" test "$(menu_state 'Run at _Startup')" = 0

check_startup_clicks

# ---- hiding and the host's activation ------------------------------------------------

press_on_main Escape
wait_for 5 main_hidden
check "Esc hides the window" main_hidden
item_call Activate 0 0 >/dev/null
wait_for 5 main_shown
check "the item's Activate brings it back" main_shown

# ---- the host's ContextMenu --------------------------------------------------------------

# A popup of the program: a window other than the main one, larger than an
# icon, that takes input (the moving outline of a restore takes none).
popup_window() {
  local w
  for w in $(timeout 5 xdotool search --onlyvisible --class brivanta 2>/dev/null); do
    [[ $w == "$MAIN" ]] && continue
    timeout 5 xwininfo -id "$w" 2>/dev/null | awk -v id="$w" '
      /^ *Width:/ {w=$2} /^ *Height:/ {h=$2} END {if (w > 100 && h > 100) print id}'
  done | head -n1
}
# Where a window is on the screen: "x y".
window_origin() {
  timeout 5 xwininfo -id "$1" 2>/dev/null | awk '/Absolute upper-left X:/ {x=$4} /Absolute upper-left Y:/ {y=$4} END {print x, y}'
}
sleep 1  # the restore's outline has gone
xdotool mousemove 900 600  # away from the point the host names
item_call ContextMenu 300 200 >/dev/null
wait_for 5 prints popup_window
popup=$(popup_window)
check "the item's ContextMenu opens the tray menu" test -n "$popup"
origin=$(window_origin "$popup")
check "it opens at the point the host named, not at the pointer (at $origin)" test "$origin" = "300 200"
xdotool mousemove 5 5 click 1
wait_for 5 prints_nothing popup_window
check "a click elsewhere closes it" test -z "$(popup_window)"

# ---- the host goes away and comes back ---------------------------------------------------

stop "$PANEL_PID"
PANEL_PID=""
wait_for 10 bash -c '! gdbus call --session -d org.kde.StatusNotifierWatcher -o /StatusNotifierWatcher -m org.freedesktop.DBus.Peer.Ping >/dev/null 2>&1'
sleep 2.5  # the program notices a host's coming and going on a coarse timer
press_on_main Escape
sleep 1
check "with the panel gone, Esc keeps the window" main_shown
start_panel
wait_for 10 item_registered "$APP_PID"
check "the item registers again with the panel that came back" item_registered "$APP_PID"
press_on_main Escape
wait_for 5 main_hidden
check "and Esc hides the window again" main_hidden
item_call Activate 0 0 >/dev/null
wait_for 5 main_shown
check "which Activate brings back" main_shown

# ---- "&Exit" --------------------------------------------------------------------------

press_on_main Escape
wait_for 5 main_hidden
menu_click _Exit
check_exit_ends_program

finish "all Xfce panel checks passed"
