#!/usr/bin/env bash
# Footprint of Brivanta at rest, side by side with gkrellm (its default update
# rate) and a bare Qt 6 dialog with one label, under one Xvfb in one run. Not
# a test: it prints numbers and ratios, and never fails on them.
#
#   bench/footprint/run.sh [path/to/brivanta]      (root: it makes a network namespace)
#   FOOTPRINT_SECONDS=40 FOOTPRINT_RUNS=5 FOOTPRINT_STARTS=7 bench/footprint/run.sh
#   FOOTPRINT_BRIVANTA_ENV="QT_XCB_NO_MITSHM=1" bench/footprint/run.sh   (extra environment for Brivanta)
#
# The programs run in a private network namespace holding one veth pair with
# addresses and no traffic (an idle link), each with its own temporary HOME.
# Brivanta runs from a copy of its folder (its settings file is written next
# to it, its capture helper sits beside it), as root so its capture is really
# open: acceleration is on at start. The bare dialog (bare_dialog.cpp) and
# the map watcher (mapwait.c) are compiled by this script.
#
# Measured, per program:
#   start    time from the launch to its window being mapped, median of
#            FOOTPRINT_STARTS (default 5) starts of each, interleaved, each
#            program alone on the display. The map is seen from the X
#            server's structure events (mapwait), not by polling.
#   CPU      utime+stime from /proc/PID/stat over FOOTPRINT_SECONDS, all
#            running (in clock ticks, so coarse at rest); below it the time on
#            a CPU of all threads from /proc/PID/task/*/schedstat, in ns.
#   RSS      VmRSS from /proc/PID/status at the end; below it the peak, the
#            anonymous and file-backed parts, socket mappings (a packet ring)
#            from /proc/PID/smaps, and PSS (shared pages divided among their
#            users) from /proc/PID/smaps_rollup. Brivanta's capture helper
#            (its child brivanta-capture) is a row of its own.
#   wake/s   voluntary + nonvoluntary context switches of all threads
#            (/proc/PID/task/*/status) over the same interval, per second.
# Then each thread's share of the wake-ups; Brivanta's CPU and wake-ups with
# its window hidden in the tray (FOOTPRINT_HIDDEN_SECONDS, default 30; 0
# skips it). FOOTPRINT_RUNS (default 1) repeats the at-rest measurement with
# fresh programs, and a last table puts the runs side by side (the CPU goal
# holds on every run, not on average). Last, Brivanta's system calls over a
# few seconds (strace -c), hidden; FOOTPRINT_STRACE=0 skips them.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
binary=$(readlink -f "${1:-$repo/build/brivanta}")
seconds=${FOOTPRINT_SECONDS:-60}
starts=${FOOTPRINT_STARTS:-5}
runs=${FOOTPRINT_RUNS:-1}
hidden=${FOOTPRINT_HIDDEN_SECONDS:-30}
[ -x "$binary" ] || { echo "footprint: no program at $binary (build it first)" >&2; exit 2; }
[ "$(id -u)" -eq 0 ] || { echo "footprint: run as root (it creates a network namespace)" >&2; exit 2; }
for tool in Xvfb gkrellm xdotool ip cc c++ pkg-config; do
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

# The peer and the watcher, built with the system's Qt and xcb.
mkdir -p "$work/tools"
# shellcheck disable=SC2046  # pkg-config prints words
cc -O2 -o "$work/tools/mapwait" "$here/mapwait.c" $(pkg-config --cflags --libs xcb)
# shellcheck disable=SC2046
c++ -std=c++17 -O2 -fPIC -o "$work/tools/bare_dialog" "$here/bare_dialog.cpp" $(pkg-config --cflags --libs Qt6Widgets)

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
for extra in Skin.skf brivanta-capture; do
  [ -f "$(dirname "$binary")/$extra" ] && cp "$(dirname "$binary")/$extra" "$work/app/"
done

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
    dialog)   exec ip netns exec "$ns" env HOME="$home" XDG_CONFIG_HOME="$home/.config" QT_QPA_PLATFORM=xcb \
                "$work/tools/bare_dialog" ;;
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
# The name mapwait knows each program's main window by (title or class).
window_name() {
  case $1 in
    brivanta) echo Brivanta ;;
    gkrellm)  echo gkrellm ;;
    dialog)   echo BareDialog ;;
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
# Milliseconds from launch to the mapped window, or "timeout".
map_time() {
  local name=$1 fd ready t0 t1 pid
  exec {fd}< <(exec "$work/tools/mapwait" "$(window_name "$name")" 30000)
  read -r -u "$fd" ready
  t0=$(date +%s%N)
  pid=$(launch "$name")
  read -r -u "$fd" t1 || t1=timeout
  exec {fd}<&-
  stop "$pid"
  if [[ $ready == ready && $t1 =~ ^[0-9]+$ ]]; then
    awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.1f\n", (b - a) / 1e6 }'
  else
    echo timeout
  fi
}
# Waits (up to 30 s) until NAME's main window is mapped.
wait_mapped() {
  local w
  w=$(window_name "$1")
  for _ in $(seq 1 300); do
    xdotool search --onlyvisible --name "^$w\$" >/dev/null 2>&1 && return 0
    xdotool search --onlyvisible --class "^$w\$" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
}
median() {
  grep -E '^[0-9.]+$' | sort -n |
    awk '{ v[NR] = $1 } END { if (NR == 0) print "timeout"; else printf "%.1f\n", (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }
mb() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }

echo "footprint: display $DISPLAY, namespace $ns (veth brv0/brv1, idle), $seconds s x $runs runs, $starts starts each"

# Start times, interleaved, after one unmeasured start of each (warm caches).
programs=(gkrellm brivanta dialog)
for p in "${programs[@]}"; do map_time "$p" >/dev/null; : >"$work/start-$p"; done
for _ in $(seq 1 "$starts"); do
  for p in "${programs[@]}"; do map_time "$p" >>"$work/start-$p"; done
done
start_g=$(median <"$work/start-gkrellm"); start_b=$(median <"$work/start-brivanta"); start_d=$(median <"$work/start-dialog")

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
# "rss hwm anon file pss socket" of a process, in kB
memory_of() {
  awk '/^VmRSS/ { r = $2 } /^VmHWM/ { h = $2 } /^RssAnon/ { a = $2 } /^RssFile/ { f = $2 } END { printf "%d %d %d %d ", r, h, a, f }' "/proc/$1/status"
  awk '/^Pss:/ { printf "%d ", $2 }' "/proc/$1/smaps_rollup"
  # packet rings and other socket mappings
  awk '/^[0-9a-f]+-/ { s = ($6 ~ /^socket:/) } /^Rss:/ && s { k += $2 } END { print k + 0 }' "/proc/$1/smaps"
}
# Brivanta's capture helpers: its children named brivanta-capture.
helpers_of() {
  local c
  for c in $(cat /proc/"$1"/task/*/children 2>/dev/null); do
    case "$(cat "/proc/$c/comm" 2>/dev/null)" in brivanta-captur*) echo "$c" ;; esac
  done
}
hz=$(getconf CLK_TCK)
# run who seconds -> "cpu% wakeups/s sleeps/s cpu%(schedstat)" over the interval
figures() {
  local run=$1 who=$2 w v n c
  c=$(( $(cat "$run/cpu1-$who") - $(cat "$run/cpu0-$who") ))
  w=$(join <(sort "$run/sw0-$who") <(sort "$run/sw1-$who") | awk '{ d += $6 - $3 } END { print d + 0 }')
  # threads born during the interval count whole
  w=$(( w + $(join -v 2 <(sort "$run/sw0-$who") <(sort "$run/sw1-$who") | awk '{ d += $3 } END { print d + 0 }') ))
  v=$(join <(sort "$run/sw0-$who") <(sort "$run/sw1-$who") | awk '{ d += $7 - $4 } END { print d + 0 }')
  v=$(( v + $(join -v 2 <(sort "$run/sw0-$who") <(sort "$run/sw1-$who") | awk '{ d += $4 } END { print d + 0 }') ))
  n=$(( $(cat "$run/ns1-$who") - $(cat "$run/ns0-$who") ))
  awk -v c="$c" -v hz="$hz" -v s="$seconds" -v w="$w" -v v="$v" -v n="$n" \
    'BEGIN { printf "%.3f %.2f %.2f %.3f\n", 100 * c / hz / s, w / s, v / s, 100 * n / 1e9 / s }'
}

main_window() {
  local w
  for w in $(xdotool search --onlyvisible --name '^Brivanta$' 2>/dev/null); do
    eval "$(xdotool getwindowgeometry --shell "$w")"
    [ "$WIDTH" -gt 300 ] && [ "$HEIGHT" -gt 200 ] && { echo "$w"; return; }
  done
}

# One measurement at rest: the three programs started afresh, side by side;
# shown, then Brivanta hidden. Prints its tables; appends a line to the
# summary of the runs.
rest_run() {
  local i=$1 run=$work/run-$1 who pid
  mkdir -p "$run"
  local -A pidof
  for who in gkrellm brivanta dialog; do
    pid=$(launch "$who"); pids+=("$pid")
    pidof[$who]=$(program_pid "$pid" "$([ "$who" = dialog ] && echo bare_dialog || echo "$who")")
  done
  for who in gkrellm brivanta dialog; do wait_mapped "$who"; done
  sleep 5  # past the first ticks and the first sample's scale
  for who in gkrellm brivanta dialog; do
    kill -0 "${pidof[$who]}" 2>/dev/null || { echo "footprint: $who ended early; its output:" >&2; cat "$work/log-$who" >&2; exit 1; }
  done
  for who in gkrellm brivanta dialog; do
    pid=${pidof[$who]}
    cpu_ticks "$pid" >"$run/cpu0-$who"; cpu_ns "$pid" >"$run/ns0-$who"; thread_switches "$pid" >"$run/sw0-$who"
  done
  sleep "$seconds"
  for who in gkrellm brivanta dialog; do
    pid=${pidof[$who]}
    cpu_ticks "$pid" >"$run/cpu1-$who"; cpu_ns "$pid" >"$run/ns1-$who"; thread_switches "$pid" >"$run/sw1-$who"
    memory_of "$pid" >"$run/mem-$who"
  done
  local helper_kb=0 h
  for h in $(helpers_of "${pidof[brivanta]}"); do
    helper_kb=$(( helper_kb + $(awk '/^VmRSS/ { print $2 }' "/proc/$h/status" 2>/dev/null || echo 0) ))
  done

  local cpu_b wake_b vol_b ns_b cpu_g wake_g vol_g ns_g cpu_d wake_d vol_d ns_d
  read -r cpu_b wake_b vol_b ns_b < <(figures "$run" brivanta)
  read -r cpu_g wake_g vol_g ns_g < <(figures "$run" gkrellm)
  read -r cpu_d wake_d vol_d ns_d < <(figures "$run" dialog)
  local rss_b hwm_b anon_b file_b pss_b sock_b rss_g hwm_g anon_g file_g pss_g sock_g rss_d hwm_d anon_d file_d pss_d sock_d
  read -r rss_b hwm_b anon_b file_b pss_b sock_b <"$run/mem-brivanta"
  read -r rss_g hwm_g anon_g file_g pss_g sock_g <"$run/mem-gkrellm"
  read -r rss_d hwm_d anon_d file_d pss_d sock_d <"$run/mem-dialog"

  echo
  echo "run $i of $runs, window shown, $seconds s:"
  printf '%-24s %10s %10s %10s %8s   %s\n' "" brivanta gkrellm "bare Qt" "b/gk" "goal for brivanta"
  printf '%-24s %10s %10s %10s %8s   %s\n' "CPU (% of a core)" "$cpu_b" "$cpu_g" "$cpu_d" "$(ratio "$cpu_b" "$cpu_g")" "(utime+stime, coarse)"
  printf '%-24s %10s %10s %10s %8s   %s\n' "  run time, schedstat" "$ns_b" "$ns_g" "$ns_d" "$(ratio "$ns_b" "$ns_g")" "<= 0.25 x gkrellm"
  printf '%-24s %10s %10s %10s %8s   %s\n' "RSS, window (MB)" "$(mb "$rss_b")" "$(mb "$rss_g")" "$(mb "$rss_d")" "$(ratio "$rss_b" "$rss_g")" "<= 32 MB (VmRSS)"
  printf '%-24s %10s %10s %10s %8s   %s\n' "RSS, capture helper (MB)" "$(mb "$helper_kb")" "" "" "" \
    "window + helper $(mb $(( rss_b + helper_kb ))) <= 35 MB"
  local row label b g d
  for row in "  peak (VmHWM)|$hwm_b|$hwm_g|$hwm_d" "  anonymous|$anon_b|$anon_g|$anon_d" \
             "  files (libraries)|$file_b|$file_g|$file_d" "  of it socket (ring)|$sock_b|$sock_g|$sock_d" \
             "PSS (MB)|$pss_b|$pss_g|$pss_d"; do
    IFS='|' read -r label b g d <<<"$row"
    printf '%-24s %10s %10s %10s %8s\n' "$label" "$(mb "$b")" "$(mb "$g")" "$(mb "$d")" "$(ratio "$b" "$g")"
  done
  printf '%-24s %10s %10s %10s %8s   %s\n' "wake-ups per second" "$wake_b" "$wake_g" "$wake_d" "$(ratio "$wake_b" "$wake_g")" "<= 3"
  printf '%-24s %10s %10s %10s %8s\n' "  of them sleeps ended" "$vol_b" "$vol_g" "$vol_d" "$(ratio "$vol_b" "$vol_g")"
  echo "wake-ups per second by thread (tid comm):"
  for who in brivanta gkrellm; do
    join -a 2 -e 0 -o '2.1,2.2,1.3,2.3,1.4,2.4' <(sort "$run/sw0-$who") <(sort "$run/sw1-$who") |
      awk -v s="$seconds" -v n="$who" '{ printf "  %-9s %-8s %-18s %7.2f  (%.2f sleeps ended)\n", n, $1, $2, ($4 - $3) / s, ($6 - $5) / s }' |
      sort -k4 -nr
  done

  # Brivanta spends most of its life hidden in the tray: the same figures
  # for it with its window hidden by Esc (the others as they are).
  local hidden_b=- hidden_g=- hidden_wake_b=- win n
  win=$(main_window)
  if [ -n "$win" ] && [ "$hidden" -gt 0 ]; then
    xdotool windowfocus --sync "$win" 2>/dev/null || xdotool windowfocus "$win"
    sleep 0.2
    xdotool key Escape
    for _ in $(seq 1 50); do [ -z "$(main_window)" ] && break; sleep 0.1; done
    if [ -z "$(main_window)" ]; then
      sleep 2
      for who in gkrellm brivanta; do
        cpu_ns "${pidof[$who]}" >"$run/hns0-$who"; thread_switches "${pidof[$who]}" >"$run/hsw0-$who"
      done
      sleep "$hidden"
      echo "window hidden in the tray, $hidden s:"
      for who in brivanta gkrellm; do
        n=$(( $(cpu_ns "${pidof[$who]}") - $(cat "$run/hns0-$who") ))
        thread_switches "${pidof[$who]}" >"$run/hsw1-$who"
        read -r w v < <(join <(sort "$run/hsw0-$who") <(sort "$run/hsw1-$who") | awk '{ d += $6 - $3; e += $7 - $4 } END { print d + 0, e + 0 }')
        awk -v n="$n" -v w="$w" -v v="$v" -v s="$hidden" -v who="$who" \
          'BEGIN { printf "  %-9s CPU %.3f %% of a core (schedstat), %.2f wake-ups per second (%.2f sleeps ended)\n", who, 100 * n / 1e9 / s, w / s, v / s }'
        local pct
        pct=$(awk -v n="$n" -v s="$hidden" 'BEGIN { printf "%.3f", 100 * n / 1e9 / s }')
        if [ "$who" = brivanta ]; then
          hidden_b=$pct; hidden_wake_b=$(awk -v w="$w" -v s="$hidden" 'BEGIN { printf "%.2f", w / s }')
        else
          hidden_g=$pct
        fi
      done
    else
      echo "window hidden in the tray: Esc did not hide the window; not measured"
    fi
  fi

  printf '%4s %9s %9s %6s %9s %9s %6s %8s %8s %8s %7s %7s\n' "$i" "$ns_b" "$ns_g" "$(ratio "$ns_b" "$ns_g")" \
    "$hidden_b" "$hidden_g" "$(ratio "$hidden_b" "$hidden_g")" "$(mb "$rss_b")" "$(mb "$helper_kb")" "$(mb "$rss_d")" \
    "$wake_b" "$hidden_wake_b" >>"$work/summary"

  if [ "$i" = "$runs" ] && [ "${FOOTPRINT_STRACE:-1}" != 0 ] && command -v strace >/dev/null; then
    echo
    echo "brivanta's system calls over 10 s, all threads (strace -c):"
    timeout -s INT 10 strace -f -c -p "${pidof[brivanta]}" -o "$work/strace" >/dev/null 2>&1 || true
    sed -n '1,20p' "$work/strace" 2>/dev/null | sed 's/^/  /'
    echo "files brivanta opens over 5 s (strace -e openat):"
    timeout -s INT 5 strace -f -e trace=openat,open -p "${pidof[brivanta]}" -o "$work/opens" >/dev/null 2>&1 || true
    grep -o '"[^"]*"[^=]*= -\?[0-9A-Z]*' "$work/opens" 2>/dev/null | sed 's/ *O_[A-Z|_]*//' | sort | uniq -c | sort -nr | head -n 10 | sed 's/^/  /'
  fi
  for who in gkrellm brivanta dialog; do stop "${pidof[$who]}"; done
}

: >"$work/summary"
for i in $(seq 1 "$runs"); do rest_run "$i"; done

echo
echo "start to mapped window, ms (median of $starts, interleaved):"
printf '  %-9s %8s   (%s)\n' brivanta "$start_b" "$(tr '\n' ' ' <"$work/start-brivanta")"
printf '  %-9s %8s   (%s)\n' gkrellm "$start_g" "$(tr '\n' ' ' <"$work/start-gkrellm")"
printf '  %-9s %8s   (%s)\n' "bare Qt" "$start_d" "$(tr '\n' ' ' <"$work/start-dialog")"
echo "  brivanta / bare Qt dialog: $(ratio "$start_b" "$start_d") (goal <= 1.15); brivanta / gkrellm: $(ratio "$start_b" "$start_g") (goal <= 1)"
# On a shared machine a start's time follows the load of the moment, which
# moves all three programs of a round alike: the ratio within each round,
# and the fastest start of each, vary far less than the medians.
paired() {
  paste -d' ' "$work/start-brivanta" "$work/start-$1" | grep -E '^[0-9.]+ [0-9.]+$' | awk '{ print $1 / $2 }' | median_ratio
}
median_ratio() {
  sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else printf "%.2f\n", (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
fastest() { grep -E '^[0-9.]+$' "$work/start-$1" | sort -g | head -n 1; }
echo "  within each round, median: brivanta / bare Qt dialog $(paired dialog), brivanta / gkrellm $(paired gkrellm)"
echo "  fastest start: brivanta $(fastest brivanta), gkrellm $(fastest gkrellm), bare Qt $(fastest dialog)"
echo
echo "runs side by side (CPU: % of a core from schedstat; goal brivanta/gkrellm <= 0.25 on every run, shown and hidden):"
printf '%4s %9s %9s %6s %9s %9s %6s %8s %8s %8s %7s %7s\n' run "shown b" "shown gk" ratio "hidden b" "hidden gk" ratio \
  "RSS b" helper "RSS bare" "wake/s" hidden
cat "$work/summary"
