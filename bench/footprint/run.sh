#!/usr/bin/env bash
# Footprint of Brivanta at rest, side by side with gkrellm (its default update
# rate), under one Xvfb in one run. Not a test: it prints numbers and ratios,
# and never fails on them.
#
#   bench/footprint/run.sh [path/to/brivanta]      (root: it makes a network namespace)
#   FOOTPRINT_SECONDS=60 FOOTPRINT_STARTS=3 bench/footprint/run.sh
#   FOOTPRINT_BRIVANTA_ENV="QT_XCB_NO_MITSHM=1" bench/footprint/run.sh   (extra environment for Brivanta)
#
# Both programs run in a private network namespace holding one veth pair with
# addresses and no traffic (an idle link), with their own temporary HOME.
# Brivanta runs from a copy of its folder (its settings file is written next
# to it), as root so its capture is really open: acceleration is on at start.
#
# Measured, per program:
#   start    time from exec to its window being mapped, median of
#            FOOTPRINT_STARTS starts, each program alone. xdotool search --sync
#            polls every 0.5 s, so the window is polled here every 10 ms with
#            xdotool search --onlyvisible instead.
#   CPU      utime+stime from /proc/PID/stat over FOOTPRINT_SECONDS, both running
#            (in clock ticks, so coarse at rest); below it the time on a CPU
#            of all threads from /proc/PID/task/*/schedstat, in nanoseconds.
#   RSS      VmRSS from /proc/PID/status at the end; below it the peak, the
#            anonymous and file-backed parts, socket mappings (a packet ring)
#            from /proc/PID/smaps, and PSS (shared pages divided among their
#            users) from /proc/PID/smaps_rollup.
#   wake/s   voluntary + nonvoluntary context switches of all threads
#            (/proc/PID/task/*/status) over the same interval, per second.
# Then each thread's share of the wake-ups, which names the timer or thread
# that causes them; Brivanta's CPU and wake-ups with its window hidden in the
# tray (FOOTPRINT_HIDDEN_SECONDS, default 30; 0 skips it); and its system
# calls over a few seconds (strace -c), hidden.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
binary=$(readlink -f "${1:-$repo/build/brivanta}")
seconds=${FOOTPRINT_SECONDS:-60}
starts=${FOOTPRINT_STARTS:-3}
[ -x "$binary" ] || { echo "footprint: no program at $binary (build it first)" >&2; exit 2; }
[ "$(id -u)" -eq 0 ] || { echo "footprint: run as root (it creates a network namespace)" >&2; exit 2; }
for tool in Xvfb gkrellm xdotool ip; do
  command -v "$tool" >/dev/null || { echo "footprint: $tool is missing (scripts/install-deps; gkrellm is a Debian package)" >&2; exit 2; }
done

work=$(mktemp -d)
ns=brvfoot$$
pids=()
. "$repo/scripts/lib-display.sh"
cleanup() {
  # every program started, including those of the start-time runs
  for p in "${pids[@]}" $(cat "$work/launched" 2>/dev/null); do kill "$p" 2>/dev/null || true; done
  stop_virtual_display
  ip netns del "$ns" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The idle link: a veth pair, up, with IPv4 addresses; IPv6 off so that no
# neighbour or router messages cross it.
ip netns add "$ns"
nsx() { ip netns exec "$ns" "$@"; }
nsx sysctl -qw net.ipv6.conf.all.disable_ipv6=1 net.ipv6.conf.default.disable_ipv6=1
nsx ip link set lo up
nsx ip link add brv0 type veth peer name brv1
nsx ip addr add 10.213.0.1/24 dev brv0
nsx ip addr add 10.213.0.2/24 dev brv1
nsx ip link set brv0 up
nsx ip link set brv1 up

start_virtual_display
mkdir -p "$work/app"
cp "$binary" "$work/app/brivanta"
[ -f "$(dirname "$binary")/Skin.skf" ] && cp "$(dirname "$binary")/Skin.skf" "$work/app/"

# launch NAME: starts it in the namespace with a fresh HOME; prints its pid
# (the background shell execs ip, which execs env, which execs the program).
launch() {
  local home=$work/home-$1-$RANDOM
  mkdir -p "$home"
  case $1 in
    # shellcheck disable=SC2086  # FOOTPRINT_BRIVANTA_ENV is words for env
    brivanta) exec ip netns exec "$ns" env HOME="$home" XDG_CONFIG_HOME="$home/.config" QT_QPA_PLATFORM=xcb \
                ${FOOTPRINT_BRIVANTA_ENV:-} "$work/app/brivanta" ;;
    gkrellm)  exec ip netns exec "$ns" env HOME="$home" XDG_CONFIG_HOME="$home/.config" gkrellm ;;
  esac >"$work/log-$1" 2>&1 &
  echo $! >>"$work/launched"
  echo $!
}
# Ends a program started by launch (not a child of this shell, so it cannot
# be waited for) and waits until it is gone: gkrellm refuses to start while
# another one runs on the display.
stop() {
  kill "$1" 2>/dev/null || return 0
  for _ in $(seq 1 100); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.05; done
  kill -9 "$1" 2>/dev/null || true
}
window_query() {
  case $1 in
    brivanta) echo "--name ^Brivanta\$" ;;
    gkrellm)  echo "--class ^gkrellm\$" ;;
  esac
}
# The program itself, below `ip netns exec` and env (which exec it, so the pid
# is the same; this waits until the exec has happened).
program_pid() {
  local pid=$1 name=$2
  for _ in $(seq 1 200); do
    [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = "$name" ] && { echo "$pid"; return; }
    sleep 0.01
  done
  echo "$pid"
}
map_time() {
  local name=$1 t0 t1 pid
  t0=$(date +%s%N)
  pid=$(launch "$name")
  # shellcheck disable=SC2046
  until xdotool search --onlyvisible $(window_query "$name") >/dev/null 2>&1; do
    sleep 0.01
    if [ $(( $(date +%s%N) - t0 )) -gt 30000000000 ]; then echo "timeout"; stop "$pid"; return; fi
  done
  t1=$(date +%s%N)
  stop "$pid"
  echo $(( (t1 - t0) / 1000000 ))
}
median() {
  grep -E '^[0-9]+$' | sort -n |
    awk '{ v[NR] = $1 } END { if (NR == 0) print "timeout"; else print (NR % 2) ? v[(NR + 1) / 2] : int((v[NR / 2] + v[NR / 2 + 1]) / 2) }'
}

echo "footprint: display $DISPLAY, namespace $ns (veth brv0/brv1, idle), $seconds s, $starts starts each"

# Start times, alternating, after one unmeasured start of each (warm caches).
map_time gkrellm >/dev/null; map_time brivanta >/dev/null
: >"$work/start-gkrellm"; : >"$work/start-brivanta"
for _ in $(seq 1 "$starts"); do
  map_time gkrellm >>"$work/start-gkrellm"
  map_time brivanta >>"$work/start-brivanta"
done
start_g=$(median <"$work/start-gkrellm"); start_b=$(median <"$work/start-brivanta")

# Both at rest, side by side.
pg=$(launch gkrellm); pids+=("$pg")
pb=$(launch brivanta); pids+=("$pb")
pg=$(program_pid "$pg" gkrellm); pb=$(program_pid "$pb" brivanta)
xdotool search --sync --onlyvisible --class '^gkrellm$' >/dev/null
xdotool search --sync --onlyvisible --name '^Brivanta$' >/dev/null
sleep 5  # past the first ticks and the first sample's scale
for p in "$pg" "$pb"; do
  kill -0 "$p" 2>/dev/null || { echo "footprint: a program ended early; its output:" >&2; cat "$work"/log-* >&2; exit 1; }
done

cpu_ticks() { awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$1/stat"; }
# nanoseconds on a CPU, all threads: finer than the clock ticks of stat
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ n += $1 } END { printf "%d\n", n }'; }
# tid comm switches voluntary, for every thread: all context switches, and
# of them those where the thread went to sleep (the rest are preemptions)
thread_switches() {
  local t
  for t in /proc/"$1"/task/*; do
    awk -v tid="${t##*/}" -v comm="$(cat "$t/comm" 2>/dev/null)" \
      '/^(non)?voluntary_ctxt_switches/ { s += $2 } /^voluntary_ctxt_switches/ { v = $2 }
       END { gsub(/ /, "_", comm); print tid, comm, s, v }' "$t/status" 2>/dev/null || true
  done
}
for who in g b; do
  pid=$([ $who = g ] && echo "$pg" || echo "$pb")
  cpu_ticks "$pid" >"$work/cpu0-$who"
  cpu_ns "$pid" >"$work/ns0-$who"
  thread_switches "$pid" >"$work/sw0-$who"
done
sleep "$seconds"
for who in g b; do
  pid=$([ $who = g ] && echo "$pg" || echo "$pb")
  cpu_ticks "$pid" >"$work/cpu1-$who"
  cpu_ns "$pid" >"$work/ns1-$who"
  thread_switches "$pid" >"$work/sw1-$who"
  { awk '/^VmRSS/ { r = $2 } /^VmHWM/ { h = $2 } /^RssAnon/ { a = $2 } /^RssFile/ { f = $2 } END { printf "%d %d %d %d ", r, h, a, f }' "/proc/$pid/status"
    awk '/^Pss:/ { print $2 }' "/proc/$pid/smaps_rollup"
    # packet rings and other socket mappings
    awk '/^[0-9a-f]+-/ { s = ($6 ~ /^socket:/) } /^Rss:/ && s { k += $2 } END { print k + 0 }' "/proc/$pid/smaps"
  } | tr '\n' ' ' >"$work/mem-$who"
done
hz=$(getconf CLK_TCK)

# who -> "cpu% wakeups/s cpu%(schedstat) rss hwm anon file pss socket" (memory in kB)
figures() {
  local who=$1 c0 c1
  c0=$(cat "$work/cpu0-$who"); c1=$(cat "$work/cpu1-$who")
  local w
  w=$(join <(sort "$work/sw0-$who") <(sort "$work/sw1-$who") | awk '{ d += $6 - $3 } END { print d + 0 }')
  # threads born during the interval count whole
  w=$(( w + $(join -v 2 <(sort "$work/sw0-$who") <(sort "$work/sw1-$who") | awk '{ d += $3 } END { print d + 0 }') ))
  local v
  v=$(join <(sort "$work/sw0-$who") <(sort "$work/sw1-$who") | awk '{ d += $7 - $4 } END { print d + 0 }')
  v=$(( v + $(join -v 2 <(sort "$work/sw0-$who") <(sort "$work/sw1-$who") | awk '{ d += $4 } END { print d + 0 }') ))
  local n=$(( $(cat "$work/ns1-$who") - $(cat "$work/ns0-$who") ))
  awk -v c="$((c1 - c0))" -v hz="$hz" -v s="$seconds" -v w="$w" -v v="$v" -v n="$n" -v mem="$(cat "$work/mem-$who")" \
    'BEGIN { printf "%.3f %.2f %.2f %.3f %s\n", 100 * c / hz / s, w / s, v / s, 100 * n / 1e9 / s, mem }'
}
read -r cpu_g wake_g vol_g ns_g rss_g hwm_g anon_g file_g pss_g sock_g < <(figures g)
read -r cpu_b wake_b vol_b ns_b rss_b hwm_b anon_b file_b pss_b sock_b < <(figures b)

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }
echo
printf '%-22s %12s %12s %8s   %s\n' "" brivanta gkrellm ratio "goal for brivanta"
printf '%-22s %12s %12s %8s   %s\n' "CPU (% of a core)" "$cpu_b" "$cpu_g" "$(ratio "$cpu_b" "$cpu_g")" "<= 0.25 x gkrellm (utime+stime)"
printf '%-22s %12s %12s %8s\n' "  run time, schedstat" "$ns_b" "$ns_g" "$(ratio "$ns_b" "$ns_g")"
printf '%-22s %12s %12s %8s   %s\n' "RSS (MB)" "$(awk -v k="$rss_b" 'BEGIN{printf "%.1f", k/1024}')" \
  "$(awk -v k="$rss_g" 'BEGIN{printf "%.1f", k/1024}')" "$(ratio "$rss_b" "$rss_g")" "<= 35 MB (VmRSS)"
mb() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
for row in "  peak (VmHWM)|$hwm_b|$hwm_g" "  anonymous|$anon_b|$anon_g" "  files (libraries)|$file_b|$file_g" \
           "  of it socket (ring)|$sock_b|$sock_g" "PSS (MB)|$pss_b|$pss_g"; do
  IFS='|' read -r label b g <<<"$row"
  printf '%-22s %12s %12s %8s\n' "$label" "$(mb "$b")" "$(mb "$g")" "$(ratio "$b" "$g")"
done
printf '%-22s %12s %12s %8s   %s\n' "wake-ups per second" "$wake_b" "$wake_g" "$(ratio "$wake_b" "$wake_g")" "<= 3"
printf '%-22s %12s %12s %8s\n' "  of them sleeps ended" "$vol_b" "$vol_g" "$(ratio "$vol_b" "$vol_g")"
printf '%-22s %12s %12s %8s   %s\n' "start to mapped (ms)" "$start_b" "$start_g" "$(ratio "$start_b" "$start_g")" "<= gkrellm"
echo "  (starts in ms, brivanta: $(tr '\n' ' ' <"$work/start-brivanta")  gkrellm: $(tr '\n' ' ' <"$work/start-gkrellm"))"

echo
echo "wake-ups per second by thread (tid comm):"
for who in b g; do
  name=$([ $who = g ] && echo gkrellm || echo brivanta)
  join -a 2 -e 0 -o '2.1,2.2,1.3,2.3,1.4,2.4' <(sort "$work/sw0-$who") <(sort "$work/sw1-$who") |
    awk -v s="$seconds" -v n="$name" '{ printf "  %-9s %-8s %-18s %7.2f  (%.2f sleeps ended)\n", n, $1, $2, ($4 - $3) / s, ($6 - $5) / s }' |
    sort -k4 -nr
done

# Brivanta spends most of its life hidden in the tray: the same figures for
# it with its window hidden by Esc (gkrellm, which has no such state, as it is).
hidden=${FOOTPRINT_HIDDEN_SECONDS:-30}
main_window() {
  local w
  for w in $(xdotool search --onlyvisible --name '^Brivanta$' 2>/dev/null); do
    eval "$(xdotool getwindowgeometry --shell "$w")"
    [ "$WIDTH" -gt 300 ] && [ "$HEIGHT" -gt 200 ] && { echo "$w"; return; }
  done
}
win=$(main_window)
if [ -n "$win" ] && [ "$hidden" -gt 0 ]; then
  xdotool windowfocus --sync "$win" 2>/dev/null || xdotool windowfocus "$win"
  sleep 0.2
  xdotool key Escape
  for _ in $(seq 1 50); do [ -z "$(main_window)" ] && break; sleep 0.1; done
  if [ -z "$(main_window)" ]; then
    sleep 2
    for who in g b; do
      pid=$([ $who = g ] && echo "$pg" || echo "$pb")
      cpu_ns "$pid" >"$work/hns0-$who"; thread_switches "$pid" >"$work/hsw0-$who"
    done
    sleep "$hidden"
    echo
    echo "window hidden in the tray, $hidden s:"
    for who in b g; do
      pid=$([ $who = g ] && echo "$pg" || echo "$pb")
      name=$([ $who = g ] && echo gkrellm || echo brivanta)
      n=$(( $(cpu_ns "$pid") - $(cat "$work/hns0-$who") ))
      thread_switches "$pid" >"$work/hsw1-$who"
      read -r w v < <(join <(sort "$work/hsw0-$who") <(sort "$work/hsw1-$who") | awk '{ d += $6 - $3; e += $7 - $4 } END { print d + 0, e + 0 }')
      awk -v n="$n" -v w="$w" -v v="$v" -v s="$hidden" -v who="$name" \
        'BEGIN { printf "  %-9s CPU %.3f %% of a core (schedstat), %.2f wake-ups per second (%.2f sleeps ended)\n", who, 100 * n / 1e9 / s, w / s, v / s }'
    done
  else
    echo; echo "window hidden in the tray: Esc did not hide the window; not measured"
  fi
fi

if command -v strace >/dev/null; then
  echo
  echo "brivanta's system calls over 10 s, all threads (strace -c):"
  timeout -s INT 10 strace -f -c -p "$pb" -o "$work/strace" >/dev/null 2>&1 || true
  sed -n '1,20p' "$work/strace" 2>/dev/null | sed 's/^/  /'
  echo "files brivanta opens over 5 s (strace -e openat):"
  timeout -s INT 5 strace -f -e trace=openat,open -p "$pb" -o "$work/opens" >/dev/null 2>&1 || true
  grep -o '"[^"]*"[^=]*= -\?[0-9A-Z]*' "$work/opens" 2>/dev/null | sed 's/ *O_[A-Z|_]*//' | sort | uniq -c | sort -nr | head -n 10 | sed 's/^/  /'
fi
