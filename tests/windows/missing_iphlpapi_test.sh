#!/usr/bin/env bash
# The program without its IP Helper library (a test build that looks it up
# under a name no system has), under Wine on a virtual display: it shows the
# message box "Error loading Iphlpapi.dll" captioned with the product name,
# no main window, and ends with status 0 once the box is answered.
#
#   bash tests/windows/missing_iphlpapi_test.sh <build-dir>
# WINEPREFIX, when set to an existing prefix, is used; otherwise a prefix of
# its own is made and removed.
set -euo pipefail
build=$(readlink -f "$1")
here=$(cd "$(dirname "$0")" && pwd)
exe=$build/tests/Brivanta-no-iphlpapi.exe
[ -f "$exe" ] || { echo "FAIL: no $exe" >&2; exit 1; }
. "$here/../../scripts/lib-display.sh"
. "$here/lib.sh"

probe=$build/tests/message_probe.exe
build_probe "$probe" "$here/message_probe.cpp" -municode

start_wine_session
fail() { echo "FAIL: $*" >&2; exit 1; }

start_wine_display

mkdir "$work/app"
cp "$exe" "$work/app/Brivanta.exe"
(cd "$work/app" && exec wine Brivanta.exe) >/dev/null 2>&1 &
app=$!
boxes=""
for _ in $(seq 1 60); do
  boxes=$(timeout 30 wine "$probe" Brivanta 2>/dev/null | tr -d '\r' || true)
  [ -n "$boxes" ] && break
  kill -0 "$app" 2>/dev/null || fail "the program ended without a message"
  sleep 0.5
done
[ "$boxes" = "Brivanta|Error loading Iphlpapi.dll" ] || fail "message boxes: '$boxes'"
echo "ok: the message box says Error loading Iphlpapi.dll"

# Answer it (OK is its default button); a key sent before Wine has given
# the box the focus is lost, so it is repeated.
box=$(xdotool search --name '^Brivanta$' | tail -n 1)
for _ in $(seq 1 10); do
  xdotool windowfocus "$box" 2>/dev/null || true
  xdotool key Return 2>/dev/null || true
  for _ in $(seq 1 10); do kill -0 "$app" 2>/dev/null || break 2; sleep 0.5; done
done
take_status "the program did not end after the message"
[ "$status" = 0 ] || fail "the program ended with status $status"
echo "ok: the program ends with status 0"
