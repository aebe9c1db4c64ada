#!/usr/bin/env bash
# The real program when its hive or its settings file is not a regular file
# (a FIFO, a link to /dev/zero, a directory, a socket): the window shows
# within a few seconds, Alt+Q ends it normally, and the special file is
# exactly what it was. Before, a FIFO blocked the start for good and the
# link to /dev/zero filled the memory.
# Usage: unusual_files_test.sh <path-to-brivanta>
set -euo pipefail
binary=$(readlink -f "$1")
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../scripts/lib-display.sh"
. "$here/lib.sh"
start_scratch

make_special() {  # kind, path
  mkdir -p "$(dirname "$2")"
  case $1 in
    fifo) mkfifo "$2" ;;
    zero) ln -s /dev/zero "$2" ;;
    directory) mkdir "$2" ;;
    socket) perl -MIO::Socket::UNIX -e 'IO::Socket::UNIX->new(Local => $ARGV[0], Listen => 1) or die "$!\n"' "$2" ;;
  esac
}

describe() { stat -c '%F %i %N' "$1"; [ ! -d "$1" ] || ls -A "$1"; }

for store in hive settings; do
  for kind in fifo zero directory socket; do
    case_dir=$work/$store-$kind
    mkdir -p "$case_dir/home"
    copy_program "$binary" "$case_dir/app"
    if [ "$store" = hive ]; then
      special=$case_dir/home/.config/brivanta/registry.reg
    else
      special=$case_dir/app/brivanta.ini
    fi
    make_special "$kind" "$special"
    before=$(describe "$special")
    # An address-space limit turns a reader without a cap into a crash.
    (ulimit -v 4000000
     exec env HOME="$case_dir/home" XDG_CONFIG_HOME="$case_dir/home/.config" QT_QPA_PLATFORM=xcb \
       "$case_dir/app/brivanta") >"$work/out.log" 2>&1 &
    app=$!
    win=$(timeout 15 xdotool search --sync --onlyvisible --name '^Brivanta$' | head -n 1) ||
      fail "$store is a $kind: no window within 15 s"
    quit_with_alt_q "$win" || fail "$store is a $kind: still running 10 s after Alt+Q"
    [ "$status" -eq 0 ] || fail "$store is a $kind: exit status $status"
    [ "$(describe "$special")" = "$before" ] || fail "$store is a $kind: changed
before: $before
after:  $(describe "$special")"
  done
done
echo "hive and settings file as FIFO, link to /dev/zero, directory, socket: window shown, file untouched"
