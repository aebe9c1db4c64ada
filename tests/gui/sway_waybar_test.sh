#!/usr/bin/env bash
# The real program on Wayland: a headless sway (which refuses to run as
# root, so the test runs it as the unprivileged user "nobody") with waybar
# as its bar and StatusNotifierItem tray, on a session bus of its own. The
# headless seat has no pointer or keyboard, so the program is driven as the
# tray and the compositor drive it:
# - it runs natively (an xdg-shell window, not through XWayland);
# - the item registers, waybar draws the icon, and its tray reads the menu:
#   the items in order, the check mark of "Run at &Startup" as the autostart
#   entry is; clicking that item toggles the entry;
# - the compositor's close hides the window into the tray; the item's
#   Activate brings it back;
# - "&About" from the menu opens the About box, and its close closes it;
# - "&Exit" from the menu ends the program with status 0.
#
# Usage: sway_waybar_test.sh <path-to-brivanta>
set -u

BIN=$(readlink -f "${1:?usage: sway_waybar_test.sh <path-to-brivanta>}")
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$HERE/lib.sh"
require_tools sway swaymsg waybar grim dbus-run-session gdbus setpriv jq /usr/bin/compare
QT_WAYLAND_PLUGIN=$(find /usr/lib/*/qt6/plugins/platforms -name 'libqwayland-generic.so' 2>/dev/null | head -n1)
[[ -n $QT_WAYLAND_PLUGIN ]] || { echo "FAIL: Qt's Wayland platform plugin (qt6-wayland) is not installed"; exit 1; }

# As root: a scratch folder the test user owns, then the rest as that user
# on a bus of its own that ends with the test.
if [[ -z ${BRV_TEST_INNER:-} ]]; then
  RUN_AS=nobody
  if [[ $(id -u) -ne 0 ]]; then RUN_AS=$(id -un); fi
  WORK=$(mktemp -d)
  trap 'rm -rf "$WORK"' EXIT
  mkdir -p "$WORK/home/.config" && mkdir -m 700 "$WORK/run"
  copy_program "$BIN" "$WORK/app"
  SELF=$(basename "${BASH_SOURCE[0]}")
  cp "$HERE/$SELF" "$HERE/lib.sh" "$HERE/sni_menu_lib.sh" "$WORK/"
  chmod 755 "$WORK"
  chown -R "$RUN_AS" "$WORK"
  env_vars=(BRV_TEST_INNER=1 WORK="$WORK" HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/.config"
    XDG_RUNTIME_DIR="$WORK/run" PATH="$PATH" LANG=C.UTF-8)
  if [[ $(id -u) -eq 0 ]]; then
    timeout -k 10 240 setpriv --reuid="$RUN_AS" --regid="$(id -g "$RUN_AS")" --clear-groups \
      env -i "${env_vars[@]}" dbus-run-session -- bash "$WORK/$SELF" "$WORK/app/brivanta"
  else
    timeout -k 10 240 env -i "${env_vars[@]}" dbus-run-session -- bash "$WORK/$SELF" "$WORK/app/brivanta"
  fi
  exit $?
fi

source "$HERE/sni_menu_lib.sh"
SWAY_PID="" APP_PID=""
# waybar is sway's child: it goes with sway.
cleanup() {
  stop "$APP_PID"
  [[ -n $SWAY_PID ]] && pkill -TERM -P "$SWAY_PID" 2>/dev/null
  stop "$SWAY_PID"
}
trap cleanup EXIT

# ---- sway, headless, with waybar's tray ----------------------------------------------

cat >"$WORK/waybar.json" <<'EOF'
{ "layer": "top", "position": "top", "height": 30, "modules-right": ["tray"], "tray": { "spacing": 4 } }
EOF
cat >"$WORK/sway.config" <<EOF
output HEADLESS-1 resolution 1280x800
xwayland disable
exec waybar -c $WORK/waybar.json
EOF
export WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1
export NO_AT_BRIDGE=1  # no accessibility bus and its daemons
sway -c "$WORK/sway.config" >"$WORK/sway.log" 2>&1 &
SWAY_PID=$!
sway_socket() { ls "$XDG_RUNTIME_DIR"/sway-ipc.*.sock 2>/dev/null | head -n1; }
wait_for 20 prints sway_socket || { echo "FAIL: sway did not start"; tail -20 "$WORK/sway.log"; exit 1; }
export SWAYSOCK=$(sway_socket)
wait_for 20 bash -c 'ls "$XDG_RUNTIME_DIR"/wayland-* >/dev/null 2>&1'
export WAYLAND_DISPLAY=$(basename "$(ls "$XDG_RUNTIME_DIR"/wayland-* | grep -v '\.lock$' | head -n1)")
wait_for 20 host_registered || { echo "FAIL: waybar's tray did not register as a host"; tail -20 "$WORK/sway.log"; exit 1; }

# ---- the program, natively -----------------------------------------------------------

# waybar's bar, as the compositor shows it.
bar_picture() { grim -g "0,0 1280x30" "$1" 2>/dev/null; }
bar_differs() {
  bar_picture "$WORK/bar-now.png" || return 1
  [[ $(/usr/bin/compare -metric AE "$WORK/bar-before.png" "$WORK/bar-now.png" null: 2>&1 | awk '{print int($1)}') -gt 0 ]]
}
sleep 1  # the bar has drawn itself
bar_picture "$WORK/bar-before.png"

AUTOSTART=$XDG_CONFIG_HOME/autostart/Brivanta.desktop
(cd "$(dirname "$1")" && QT_QPA_PLATFORM=wayland exec ./brivanta >"$WORK/brivanta.log" 2>&1) &
APP_PID=$!

# The views of the program's process: one "id title shell visible" per line,
# the main window first.
program_views() {
  swaymsg -t get_tree 2>/dev/null |
    jq -r --argjson pid "$APP_PID" '.. | objects | select(.pid? == $pid) | "\(.id) \(.name | gsub(" "; "_")) \(.shell) \(.visible)"'
}
main_shown() { program_views | head -n1 | grep -q '^[0-9]* Brivanta xdg_shell true$'; }
main_hidden() { [[ -z $(program_views) ]]; }
# The About box: a second view of the program.
about_view() { program_views | sed -n '2p' | cut -d' ' -f1; }
about_shown() { [[ -n $(about_view) ]]; }

wait_for 20 main_shown
check "the window shows natively on Wayland (an xdg-shell view)" main_shown
main_shown || cat "$WORK/brivanta.log"
wait_for 10 item_registered "$APP_PID"
check "the icon registers with waybar's tray" item_registered "$APP_PID"
wait_for 10 bar_differs
check "and waybar draws it in the bar" bar_differs

check_exported_menu
check_startup_clicks

# ---- hiding and coming back ----------------------------------------------------------------

swaymsg '[title="^Brivanta$"] kill' >/dev/null
wait_for 5 main_hidden
check "the compositor's close hides the window into the tray" main_hidden
check "and the program runs on" kill -0 "$APP_PID"
item_call Activate 0 0 >/dev/null
wait_for 5 main_shown
check "the item's Activate brings it back" main_shown

# ---- "&About" ---------------------------------------------------------------------------------

menu_click '_About'
wait_for 5 about_shown
check "\"&About\" opens the About box" about_shown
swaymsg "[con_id=$(about_view)] kill" >/dev/null
wait_for 5 prints_nothing about_view
check "closing it closes it" prints_nothing about_view
check "the window stays" main_shown

# ---- "&Exit" --------------------------------------------------------------------------------

menu_click '_Exit'
check_exit_ends_program

finish "all sway and waybar checks passed"
