# Shared by the scripts: a virtual X display with a tray host when there is
# no display of our own. Source it, then call start_virtual_display.

free_display() {
  local n
  for n in $(seq 90 140); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
      echo ":$n"
      return 0
    fi
  done
  return 1
}

# Starts Xvfb and trayer; sets DISPLAY and VDISPLAY_PIDS. Qt then uses the
# XEmbed tray of trayer, so the session bus is left out.
start_virtual_display() {
  local display
  display=$(free_display)
  Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
  VDISPLAY_PIDS="$!"
  for _ in $(seq 1 50); do
    [ -e "/tmp/.X11-unix/X${display#:}" ] && break
    sleep 0.1
  done
  export DISPLAY="$display"
  unset DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY
  if command -v trayer >/dev/null; then
    trayer --edge bottom --align right --widthtype pixel --width 160 --height 28 \
      --transparent false --tint 0x303030 >/dev/null 2>&1 &
    VDISPLAY_PIDS="$VDISPLAY_PIDS $!"
  fi
  sleep 0.5
}

stop_virtual_display() {
  [ -n "${VDISPLAY_PIDS:-}" ] && kill $VDISPLAY_PIDS 2>/dev/null || true
  VDISPLAY_PIDS=""
}
