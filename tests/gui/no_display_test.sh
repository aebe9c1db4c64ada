#!/usr/bin/env bash
# With no display it can open, the program says so in one line on stderr and
# ends with status 1: no abort, no core, no window, nothing on stdout.
set -uo pipefail
binary=$(readlink -f "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# A display number with neither a socket, an abstract socket nor a lock.
nowhere=
for n in $(seq 999 -1 900); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ] && ! grep -q "/tmp/.X11-unix/X$n\$" /proc/net/unix; then
    nowhere=":$n"
    break
  fi
done
[ -n "$nowhere" ] || { echo "FAIL: no free display number" >&2; exit 1; }

# case | environment added to a clean one | text the line must contain
cases="no display at all||DISPLAY
empty DISPLAY|DISPLAY=|DISPLAY
X platform asked for, no DISPLAY|QT_QPA_PLATFORM=xcb|DISPLAY
DISPLAY pointing nowhere|DISPLAY=$nowhere|$nowhere
DISPLAY pointing nowhere, X platform asked for|DISPLAY=$nowhere QT_QPA_PLATFORM=xcb|$nowhere
Wayland socket that does not exist|WAYLAND_DISPLAY=brivanta-test-none|display"

while IFS='|' read -r name assignments expect; do
  rm -rf "$work/home"; mkdir -p "$work/home" "$work/run"; chmod 700 "$work/run"
  # shellcheck disable=SC2086  # the assignments are words for env
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u DBUS_SESSION_BUS_ADDRESS -u XDG_SESSION_TYPE \
    HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/run" $assignments \
    timeout 20 "$binary" >"$work/out" 2>"$work/err" </dev/null
  status=$?
  lines=$(grep -c '' "$work/err")
  problem=
  [ "$status" -eq 1 ] || problem="exit status $status, want 1"
  [ -z "$problem" ] && [ "$lines" -ne 1 ] && problem="$lines lines on stderr, want 1"
  [ -z "$problem" ] && ! grep -q '^brivanta: ' "$work/err" && problem="the line does not start with 'brivanta: '"
  [ -z "$problem" ] && ! grep -qF -- "$expect" "$work/err" && problem="the line does not name '$expect'"
  [ -z "$problem" ] && [ -s "$work/out" ] && problem="output on stdout"
  if [ -n "$problem" ]; then
    echo "FAIL: $name ($assignments): $problem; stderr was:" >&2
    sed 's/^/    /' "$work/err" >&2
    failures=$((failures + 1))
  else
    echo "ok: $name: $(cat "$work/err")"
  fi
done <<<"$cases"

[ "$failures" -eq 0 ]
