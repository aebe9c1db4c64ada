# Sourced by the Windows tests that run the program under Wine on a virtual
# display (after scripts/lib-display.sh): the Wine session around them, the
# probes they build, and the program's end. It only defines functions.

# A scratch folder $work; the Wine prefix named by WINEPREFIX when it exists
# (run.sh shares one across the tests), else one of the test's own in $work
# (own_prefix=1). The wineserver, the display and $work go with the test,
# also when a time limit's signal ends it.
start_wine_session() {
  work=$(mktemp -d)
  own_prefix=0
  if [ -z "${WINEPREFIX:-}" ] || [ ! -d "$WINEPREFIX" ]; then
    export WINEPREFIX=$work/prefix
    own_prefix=1
  fi
  export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  app=""
  trap end_wine_session EXIT
  trap 'exit 1' INT TERM
}
end_wine_session() {
  [ -n "$app" ] && kill "$app" 2>/dev/null || true
  timeout 20 wineserver -k 2>/dev/null || true
  stop_virtual_display
  rm -rf "$work"
}

# The display, then a prefix of our own made on it.
start_wine_display() {
  start_virtual_display
  if [ "$own_prefix" = 1 ]; then timeout 120 wineboot -i >/dev/null 2>&1; fi
}

# A probe (a small Windows program that reads the windows from inside Wine)
# built from $2 into $1 when missing or older than its source; further
# arguments go to the compiler.
build_probe() {
  local out=$1 source=$2
  shift 2
  if [ ! -f "$out" ] || [ "$source" -nt "$out" ]; then
    x86_64-w64-mingw32-g++ -O1 -static "$@" -o "$out" "$source"
  fi
}

# The window $1 takes the keyboard once clicked, as there is no window
# manager to give it: a click on the main window's notice line at its foot,
# a label that does nothing.
click_notice_line() {
  # shellcheck disable=SC2034  # set by getwindowgeometry --shell
  local X Y WIDTH HEIGHT SCREEN WINDOW geometry
  geometry=$(xdotool getwindowgeometry --shell "$1") || return 1
  eval "$geometry"
  xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT - 12)) click 1
}

# Once $app should have ended: fails with $1 when it still runs, else sets
# status to its exit status.
take_status() {
  kill -0 "$app" 2>/dev/null && fail "$1"
  status=0
  wait "$app" || status=$?
  app=""
}
