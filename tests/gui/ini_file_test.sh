#!/usr/bin/env bash
# The settings file of the real program: a copy of the binary in a scratch
# folder is started on a virtual display and ended with "&Quit" (Alt+Q).
#  1. No settings file: the exit writes one next to the copy with all 25
#     keys and their defaults, in order.
#  2. A hand-edited file with out-of-range and malformed values, unknown keys
#     and comments: the exit puts the values in range and keeps every other
#     line; a key edited while the program runs is put back.
#  3. A read-only file: left byte for byte as it was.
# Usage: ini_file_test.sh <path-to-brivanta>
set -euo pipefail
binary=$(readlink -f "$1")
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../scripts/lib-display.sh"
. "$here/lib.sh"
start_scratch "$binary"
ini=$work/app/brivanta.ini

# Starts the copy, runs the optional command once its window is up, ends it
# with Alt+Q and checks that it exited with status 0.
run_and_quit() {
  local while_running=${1:-true} win
  HOME=$work/home XDG_CONFIG_HOME=$work/home/.config QT_QPA_PLATFORM=xcb \
    "$work/app/brivanta" >"$work/out.log" 2>&1 &
  app=$!
  win=$(timeout 20 xdotool search --sync --onlyvisible --name '^Brivanta$' | head -n 1) ||
    fail "no main window"
  sleep 1
  $while_running
  quit_with_alt_q "$win" || fail "still running 10 s after Alt+Q"
  [ "$status" -eq 0 ] || fail "exit status $status"
}

expect_file() {  # name, expected text
  local got
  got=$(cat "$ini"; echo .)  # the dot keeps trailing newlines
  [ "$got" = "$2." ] || fail "$1: settings file differs:
$(diff <(printf '%s' "$2") "$ini" || true)"
}

defaults='[main]
alwaysontop=0
nsresolve=0
portresolve=0
idleseconds=10

[filters]
filtertcp=0
filterudp=0
filtericmp=0

[mainwindow]
status=-1
top=-1
bottom=-1
left=-1
right=-1

[list]
srcaddr=120
destaddr=120
srcport=80
destport=80
proto=50
traffic=100
bs=80
abs=80

[log]
uselogfile=0
autodelete=0
mbdelete=1
logtype=0
logfile=
'

# 1. A first run creates the file.
[ ! -e "$ini" ] || fail "settings file before the first run"
run_and_quit
[ -f "$ini" ] || fail "no settings file next to the copy"
expect_file "first run" "$defaults"

# 2. Normalised: values in range, everything else kept, an edit undone.
printf '%s' '; written by hand
[main]
idleseconds=12abc
theme=dark
[log]
mbdelete=1000
logtype=7
logfile=/var/log/brivanta.log
' >"$ini"
edit_while_running() {
  sed -i 's/^theme=dark$/theme=light/; s/^logfile=.*/logfile=\/tmp\/other.log/' "$ini"
}
run_and_quit edit_while_running
expect_file "hand-edited file" '; written by hand
[main]
idleseconds=12
theme=light
alwaysontop=0
nsresolve=0
portresolve=0
[log]
mbdelete=1
logtype=0
logfile=/var/log/brivanta.log
uselogfile=0
autodelete=0

[filters]
filtertcp=0
filterudp=0
filtericmp=0

[mainwindow]
status=-1
top=-1
bottom=-1
left=-1
right=-1

[list]
srcaddr=120
destaddr=120
srcport=80
destport=80
proto=50
traffic=100
bs=80
abs=80
'

# 3. A read-only file is read and left alone.
printf '[log]\r\nmbdelete=5000\r\n' >"$ini"
chmod 0444 "$ini"
run_and_quit
expect_file "read-only file" $'[log]\r\nmbdelete=5000\r\n'
[ -z "$(find "$work/app" -name '.brivanta.ini.tmp-*')" ] || fail "temporary files left"

echo "settings file: created with defaults, normalised keeping other lines, read-only left alone"
