#!/usr/bin/env bash
# Footprint at rest of the Windows program under Wine beside the Linux (Qt)
# program, both with acceleration on (as at every start), under one Xvfb
# with trayer, in one run. Not a test: it prints numbers and ratios and never
# fails on them.
#
#   bench/windows/footprint.sh [build-dir] [build-windows-dir]     (defaults build/, build-windows/)
#   FOOTPRINT_SECONDS=60 bench/windows/footprint.sh
#
# Each program runs from a copy of its folder with a temporary HOME (and,
# for Wine, a prefix of its own, made before the clock starts). After a
# 10 s settle, over FOOTPRINT_SECONDS:
#   CPU  utime+stime of the program's process (/proc/PID/stat); for Wine
#        also of wineserver, which carries every Windows program's window
#        messages and timers, and of Wine's own service processes;
#   RSS  VmRSS at the end, and of it the anonymous part (RssAnon: the heap
#        and stacks, without the mapped libraries); for Wine also the sum
#        over its service processes.
# Under Wine the capture socket is refused (no raw IP socket), so the
# Windows program captures nothing; the Linux one captures when its helper
# holds the capture privilege.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
linux_build=$(readlink -f "${1:-$repo/build}")
win_build=$(readlink -f "${2:-$repo/build-windows}")
seconds=${FOOTPRINT_SECONDS:-60}
[ -x "$linux_build/brivanta" ] || { echo "footprint: no $linux_build/brivanta (scripts/build)" >&2; exit 2; }
[ -f "$win_build/Brivanta.exe" ] || { echo "footprint: no $win_build/Brivanta.exe (scripts/build-windows)" >&2; exit 2; }

work=$(mktemp -d)
. "$repo/scripts/lib-display.sh"
linux_pid="" wine_pid=""
cleanup() {
  [ -n "$linux_pid" ] && kill "$linux_pid" 2>/dev/null || true
  [ -n "$wine_pid" ] && kill "$wine_pid" 2>/dev/null || true
  WINEPREFIX=$work/prefix timeout 20 wineserver -k 2>/dev/null || true
  stop_virtual_display
  rm -rf "$work"
}
trap cleanup EXIT

ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null || echo 0; }
rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status" 2>/dev/null || echo 0; }
anon_kb() { awk '/^RssAnon:/ { print $2 }' "/proc/$1/status" 2>/dev/null || echo 0; }
# Wine's own processes of this run's prefix only (other prefixes may run).
wine_services() {
  local p
  for p in $(pgrep -f 'wineserver|C:\\windows\\system32\\' || true); do
    if grep -qxzF "WINEPREFIX=$WINEPREFIX" "/proc/$p/environ" 2>/dev/null; then echo "$p"; fi
  done
}
sum() { local t=0 p; for p in $2; do t=$((t + $($1 "$p"))); done; echo $t; }

start_virtual_display
mkdir -p "$work/linux" "$work/home" "$work/win"
cp -a "$linux_build/brivanta" "$linux_build/Skin.skf" "$work/linux/" 2>/dev/null || cp -a "$linux_build/brivanta" "$work/linux/"
[ -x "$linux_build/brivanta-capture" ] && cp -a "$linux_build/brivanta-capture" "$work/linux/"
cp -a "$win_build/Brivanta.exe" "$win_build/Skin.skf" "$work/win/"

export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
timeout 180 wineboot -i >/dev/null 2>&1

(cd "$work/linux" && HOME=$work/home XDG_CONFIG_HOME=$work/home/.config exec ./brivanta) >/dev/null 2>&1 &
linux_pid=$!
(cd "$work/win" && exec wine Brivanta.exe) >/dev/null 2>&1 &
sleep 3
wine_pid=$(pgrep -f 'Brivanta.exe' | head -n 1 || true)
[ -n "$wine_pid" ] || { echo "footprint: the Windows program did not start" >&2; exit 1; }
sleep 10
services=$(wine_services)
l0=$(ticks "$linux_pid"); w0=$(ticks "$wine_pid"); s0=$(sum ticks "$services")
sleep "$seconds"
l1=$(ticks "$linux_pid"); w1=$(ticks "$wine_pid"); s1=$(sum ticks "$services")
hz=$(getconf CLK_TCK)
pct() { awk -v t="$1" -v hz="$hz" -v s="$seconds" 'BEGIN { printf "%.2f", 100 * t / hz / s }'; }
lr=$(rss_kb "$linux_pid"); wr=$(rss_kb "$wine_pid"); sr=$(sum rss_kb "$services")
la=$(anon_kb "$linux_pid"); wa=$(anon_kb "$wine_pid")
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }

echo "Footprint at rest, acceleration on, ${seconds} s, one Xvfb with trayer"
printf '%-34s %12s %12s %8s\n' "" "Linux (Qt)" "Win32/Wine" "ratio"
printf '%-34s %12s %12s %8s\n' "CPU, % of a core (program)" "$(pct $((l1 - l0)))" "$(pct $((w1 - w0)))" \
  "$(ratio $((w1 - w0)) $((l1 - l0)))"
printf '%-34s %12s %12s\n' "CPU, % of a core (Wine's services)" "-" "$(pct $((s1 - s0)))"
printf '%-34s %12s %12s %8s\n' "RSS, MiB (program)" "$(awk -v k="$lr" 'BEGIN{printf "%.1f", k/1024}')" \
  "$(awk -v k="$wr" 'BEGIN{printf "%.1f", k/1024}')" "$(ratio "$wr" "$lr")"
printf '%-34s %12s %12s %8s\n' "  of it anonymous (the heap), MiB" "$(awk -v k="$la" 'BEGIN{printf "%.1f", k/1024}')" \
  "$(awk -v k="$wa" 'BEGIN{printf "%.1f", k/1024}')" "$(ratio "$wa" "$la")"
printf '%-34s %12s %12s\n' "RSS, MiB (Wine's services)" "-" "$(awk -v k="$sr" 'BEGIN{printf "%.1f", k/1024}')"
