# Sourced by the GUI tests: what they all do around the program under test
# (a copy of it in a scratch folder, a display and a tray of their own,
# waiting for a process to end, reporting). It only defines functions and
# the failure count; each test still says what it checks.

# ---- processes -------------------------------------------------------------------

# Ends the test at once when a tool it drives the program with is missing,
# rather than failing its checks one by one for a reason they do not name.
require_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed"; exit 1; }
  done
}

# Polls a command for up to $1 seconds.
wait_for() {
  local tries=$(($1 * 10)); shift
  while ((tries-- > 0)); do "$@" && return 0; sleep 0.1; done
  return 1
}

# Succeeds when the function $1 prints something (prints) or nothing
# (prints_nothing): for wait_for, which runs a command, not a test of output.
prints() { [[ -n $("$1") ]]; }
prints_nothing() { [[ -z $("$1") ]]; }

# Ends a process of the test: TERM, then KILL when it has not gone in 5 s,
# so that a stuck program cannot hold the test (or the next one) up.
stop() {
  local pid=$1
  [[ -n $pid ]] || return 0
  kill "$pid" 2>/dev/null
  for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -9 "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
}

# Waits up to $2 seconds for the process $1 to end and sets status to its
# exit status. A process that still runs leaves status at 124 (timeout's
# own) and fails, so that the caller says which step did not end it.
await_end() {
  local pid=$1 tries=$(($2 * 10))
  while ((tries-- > 0)) && kill -0 "$pid" 2>/dev/null; do sleep 0.1; done
  status=124
  kill -0 "$pid" 2>/dev/null && return 1
  status=0
  wait "$pid" || status=$?
}

# ---- the program's copy and its home ---------------------------------------------

# A scratch folder $WORK for the test, and the processes it starts (the
# program, the tray, the X server) ended in that order when it ends, so that
# none outlives it on the shared machine.
start_work() {
  WORK=$(mktemp -d)
  XVFB_PID="" TRAYER_PID="" APP_PID=""
  trap end_work EXIT
}
end_work() {
  local pid
  for pid in $APP_PID $TRAYER_PID $XVFB_PID; do stop "$pid"; done
  rm -rf "$WORK"
}

# The program keeps its settings file beside itself: each test runs a copy
# of the binary $1 in the folder $2, with the skin when the build has one.
copy_program() {
  mkdir -p "$2"
  cp "$1" "$2/brivanta"
  if [ -f "$(dirname "$1")/Skin.skf" ]; then cp "$(dirname "$1")/Skin.skf" "$2/"; fi
}

# A home, configuration and runtime folder of the test's own in $WORK, and
# none of the caller's session: no session bus (Qt then takes the XEmbed
# tray), no Wayland, no desktop's settings.
private_home() {
  export HOME=$WORK/home XDG_CONFIG_HOME=$WORK/home/.config XDG_RUNTIME_DIR=$WORK/run
  unset DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY XDG_CURRENT_DESKTOP
  mkdir -p "$XDG_CONFIG_HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
}

# An autostart entry as another program (or the user) would make it.
write_autostart_entry() {
  mkdir -p "$(dirname "$1")"
  printf '[Desktop Entry]\nType=Application\nName=Brivanta\nExec=/bin/true\n' >"$1"
}

# ---- display and tray --------------------------------------------------------------

# Starts Xvfb on a display it picks itself and names (no race with other
# servers started at the same time); sets XVFB_PID and DISPLAY, ends the
# test when no server comes up.
start_xvfb() {
  local display_fd
  exec {display_fd}>"$WORK/display"
  Xvfb -displayfd "$display_fd" -nolisten tcp -screen 0 1024x768x24 >/dev/null 2>&1 &
  XVFB_PID=$!
  exec {display_fd}>&-
  wait_for 10 test -s "$WORK/display" || { echo "FAIL: Xvfb did not start"; exit 1; }
  export DISPLAY=:$(head -n1 "$WORK/display")
  wait_for 10 xwininfo -root >/dev/null 2>&1 || { echo "FAIL: no X server on $DISPLAY"; exit 1; }
}

# Starts the XEmbed tray (trayer) at the screen's bottom and waits for its
# window; sets TRAYER_PID. A tray that died on start is started again (its
# last words go to the log).
trayer_up() { kill -0 "$TRAYER_PID" 2>/dev/null && xdotool search --class trayer >/dev/null 2>&1; }
start_trayer() {
  local attempt
  for attempt in 1 2 3; do
    trayer --edge bottom --align right --widthtype pixel --width 200 --height 32 --transparent false \
      >"$WORK/trayer.log" 2>&1 &
    TRAYER_PID=$!
    wait_for 10 trayer_up && return 0
    echo "# trayer did not come up (attempt $attempt): $(tail -c 300 "$WORK/trayer.log")"
    stop "$TRAYER_PID"
  done
  return 1
}

# ---- the program's windows ---------------------------------------------------------

viewable() { timeout 5 xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }
# "width height" of the window $1.
size_of() { timeout 5 xwininfo -id "$1" 2>/dev/null | awk '/^ *Width:/ {w=$2} /^ *Height:/ {h=$2} END {print w+0, h+0}'; }

# A popup of the program (a menu): its one visible window other than the
# main window $1 that is wider than a tray icon.
popup_of() {
  local w size
  for w in $(xdotool search --onlyvisible --class brivanta 2>/dev/null || true); do
    [ "$w" != "$1" ] || continue
    size=$(size_of "$w")
    [ "${size% *}" -gt 64 ] && echo "$w" && return 0
  done
  return 1
}

# A key to the main window $MAIN. With no window manager nothing gives it
# the focus, and a key sent before it has the focus is lost.
press_on_main() {
  [[ -n ${MAIN:-} ]] || return 1
  timeout 5 xdotool windowfocus --sync "$MAIN" 2>/dev/null || xdotool windowfocus "$MAIN"
  sleep 0.2
  xdotool key "$1"
}

# ---- tests that count their failures and report at the end --------------------------

failures=0
# A failed check; a test that can tell more about the state at that moment
# defines after_failure.
failed() {
  echo "FAIL - $1"
  failures=$((failures + 1))
  if declare -F after_failure >/dev/null; then after_failure; fi
  return 0
}
check() {
  local what=$1; shift
  if "$@"; then echo "ok   - $what"; else failed "$what"; fi
}
# The last line of such a test: the program's output when anything failed.
finish() {
  if ((failures > 0)); then
    echo "--- program output"
    cat "$WORK/brivanta.log"
    exit 1
  fi
  echo "$1"
}

# ---- tests that stop at their first failure (set -e) ---------------------------------

# A virtual display (scripts/lib-display.sh, sourced first), a scratch
# folder $work, and the program's process $app ended with the test. Given
# the binary, a copy of it in $work/app with an empty home in $work/home.
start_scratch() {
  start_virtual_display
  work=$(mktemp -d)
  app=
  trap end_scratch EXIT
  if [ $# -gt 0 ]; then
    mkdir -p "$work/home"
    copy_program "$1" "$work/app"
  fi
}
end_scratch() {
  if [ -n "$app" ]; then kill -9 "$app" 2>/dev/null || true; fi
  stop_virtual_display
  rm -rf "$work"
}
# Ends the test with the program's last words, which say why it failed.
fail() {
  echo "FAIL: $*" >&2
  [ -f "$work/out.log" ] && tail -n 20 "$work/out.log" >&2
  exit 1
}

# Alt+Q ("&Quit") on the window $1, then the end of $app within 10 s; sets
# status, fails when the program still runs.
quit_with_alt_q() {
  xdotool windowfocus --sync "$1" 2>/dev/null || true
  xdotool key --window "$1" alt+q
  await_end "$app" 10 || return 1
  app=
}
