#!/usr/bin/env bash
# The throughput graph of the running program, grabbed from a virtual
# display: a black background, the grid in RGB(0,130,66) on every 13th row
# and column, and a red upload line. Where network namespaces can be made
# (root), the program watches one end of a veth pair that carries a steady
# download and a three times larger upload, and the green download line must
# show as well, apart from the red one. Ends the program with Alt+Q.
#
#   bash tests/gui/graph_test.sh <path-to-brivanta>
set -euo pipefail
binary=$(readlink -f "$1")
here=$(cd "$(dirname "$0")" && pwd)
artifacts=$(dirname "$binary")/gui-artifacts
mkdir -p "$artifacts"
. "$here/../../scripts/lib-display.sh"

work=$(mktemp -d)
app_ns="brvgraph$$"
peer_ns="brvpeer$$"
have_ns=0
pids=()
cleanup() {
  [ -n "${app:-}" ] && kill "$app" 2>/dev/null || true
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  if [ "$have_ns" = 1 ]; then
    ip netns del "$app_ns" 2>/dev/null || true
    ip netns del "$peer_ns" 2>/dev/null || true
  fi
  stop_virtual_display
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# ---- the watched interface and its traffic ---------------------------------

# A steady UDP stream: BYTES octets on the wire per 500 ms, sent in 50 ms
# slices. A socket bound to the same port on each side swallows what comes
# in without a reply, so each direction carries only its own stream.
cat >"$work/stream.py" <<'EOF'
import socket, sys, time
dest, per_half_second, seconds = sys.argv[1], int(sys.argv[2]), float(sys.argv[3])
sink = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
sink.bind(("0.0.0.0", 9))
out = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
per_slice = per_half_second / 10
overhead = 42  # Ethernet, IPv4 and UDP headers
payload = b"\0" * max(18, min(16000, int(per_slice) - overhead))  # large ones go out as fragments
owed, due, end = 0.0, time.monotonic(), time.monotonic() + seconds
while time.monotonic() < end:
    owed += per_slice
    while owed >= len(payload) + overhead:
        out.sendto(payload, (dest, 9))
        owed -= len(payload) + overhead
    due += 0.05
    time.sleep(max(0.0, due - time.monotonic()))
EOF

run_in_app_ns() { if [ "$have_ns" = 1 ]; then ip netns exec "$app_ns" "$@"; else "$@"; fi; }

# As root (as in CI) the traffic is a must: missing tools or namespaces fail
# the test rather than leave the green line unchecked.
if [ "$(id -u)" = 0 ]; then
  for tool in ip python3; do
    command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/install-deps installs it)"
  done
  ip netns add "$app_ns" || fail "cannot create a network namespace"
  have_ns=1
  ip netns add "$peer_ns"
  ip link add brvg0 netns "$app_ns" type veth peer name brvg1 netns "$peer_ns"
  ip -n "$app_ns" addr add 10.77.0.1/24 dev brvg0
  ip -n "$peer_ns" addr add 10.77.0.2/24 dev brvg1
  ip -n "$app_ns" link set brvg0 up
  ip -n "$peer_ns" link set brvg1 up
  # The figures are tenths of a percent of the nominal speed per 500 ms:
  # aim at 3 down and 8 up on the graph's lowest scale (1..10) when the speed
  # is known, and at 300 and 800 octets where it is not (divisor 1). A slow
  # machine that sends less still keeps the two lines apart.
  speed=$(ip netns exec "$app_ns" cat /sys/class/net/brvg0/speed 2>/dev/null || echo 0)
  [[ "$speed" =~ ^[0-9]+$ ]] || speed=0
  bits=$(( speed * 1000000 ))
  [ "$bits" -le 4294967295 ] || bits=4294967295  # the table's 32-bit speed saturates
  divisor=$(( bits / 16000 ))
  if [ "$divisor" -le 1 ]; then down=300; up=800; else down=$(( 3 * divisor )); up=$(( 8 * divisor )); fi
  ip netns exec "$peer_ns" python3 "$work/stream.py" 10.77.0.1 "$down" 60 &
  pids+=("$!")
  ip netns exec "$app_ns" python3 "$work/stream.py" 10.77.0.2 "$up" 60 &
  pids+=("$!")
  echo "watching a veth pair at $speed Mb/s: $down octets down and $up up per 500 ms"
else
  echo "not root, so no network namespaces: checking background, grid and the idle line only"
fi

# ---- the program -------------------------------------------------------------

start_virtual_display
layout=$work/layout.txt
run_in_app_ns env -u DBUS_SESSION_BUS_ADDRESS HOME="$work" XDG_CONFIG_HOME="$work/.config" QT_QPA_PLATFORM=xcb \
  DISPLAY="$DISPLAY" BRIVANTA_LAYOUT_DUMP="$layout" "$binary" >"$work/out.log" 2>&1 &
app=$!
win=$(timeout 20 xdotool search --sync --onlyvisible --name '^Brivanta$' | head -n 1) || fail "no main window"
# 8 seconds: 16 ticks of the graph, each drawing the history again.
sleep 8

read -r dx dy < <(awk '/^dialog Brivanta/{print $7, $8; exit}' "$layout")
read -r gx gy gw gh < <(awk '$1=="control" && $2==1024 {print $4, $5, $7, $8; exit}' "$layout")
[ -n "${gw:-}" ] || fail "no layout written for the graph's placeholder"
shot=$work/screen.png
import -window root "$shot"
/usr/bin/convert "$shot" -crop "${gw}x${gh}+$((dx + gx))+$((dy + gy))" +repage "$artifacts/graph.png"

# ---- the picture -------------------------------------------------------------

# Pixels of the graph as "x y RRGGBB". The client area starts inside the
# sunken edge: the first pixel of the diagonal that is black or grid.
/usr/bin/convert "$artifacts/graph.png" txt:- |
  awk 'NR > 1 { split($1, p, /[,:]/); print p[1], p[2], substr($3, 2, 6) }' >"$work/pixels.txt"
edge=$(awk '$1 == $2 && ($3 == "000000" || $3 == "008242") { print $1; exit }' "$work/pixels.txt")
[ -n "$edge" ] || fail "no graph picture inside the placeholder"

verdict=$(awk -v e="$edge" -v W="$((gw - 2 * edge))" -v H="$((gh - 2 * edge))" '
  {
    x = $1 - e; y = $2 - e
    if (x < 0 || y < 0 || x >= W || y >= H) next
    total++
    if ($3 == "000000") black++
    if ($3 == "008242") { grid++; rowGrid[y]++; colGrid[x]++ }
    if ($3 == "00FF00") { green++; greenRows[y] = 1 }
    if ($3 == "FF0000") { red++; redRows[y] = 1 }
  }
  END {
    # Every 13th row from row 12 is a grid line across the picture (lines
    # of the series may cross it); the others carry only vertical lines.
    badRows = 0
    for (y = 0; y < H; y++) {
      share = rowGrid[y] / W
      if ((y % 13 == 12 && share < 0.8) || (y % 13 != 12 && share > 0.3)) badRows++
    }
    # Vertical lines: columns mostly of grid colour, 13 apart. Where the
    # lattice of the last rebuild meets the scrolled one a single gap may
    # differ.
    columns = 0; last = -1; badGaps = 0
    for (x = 0; x < W; x++) {
      if (colGrid[x] / H < 0.6) continue
      if (last >= 0 && x - last != 13) badGaps++
      last = x; columns++
    }
    sameRows = 0
    for (y in greenRows) if (y in redRows) sameRows++
    printf "total=%d black=%d grid=%d green=%d red=%d badRows=%d columns=%d badGaps=%d greenRowsShared=%d\n",
           total, black, grid, green, red, badRows, columns, badGaps, sameRows
  }' "$work/pixels.txt")
echo "graph ${gw}x${gh}, client edge $edge: $verdict"
value() { echo "$verdict" | tr ' ' '\n' | awk -F= -v k="$1" '$1 == k { print $2 }'; }

total=$(value total)
[ "$total" -gt 1000 ] || fail "graph picture too small"
[ $(( 100 * $(value black) / total )) -ge 70 ] || fail "background is not black"
[ "$(value badRows)" -eq 0 ] || fail "horizontal grid lines are not on every 13th row from row 12"
[ "$(value columns)" -ge $(( (gw - 2 * edge) / 13 - 2 )) ] || fail "too few vertical grid lines"
[ "$(value badGaps)" -le 1 ] || fail "vertical grid lines are not 13 pixels apart"
[ "$(value red)" -ge 15 ] || fail "no red (upload) line"
if [ "$have_ns" = 1 ]; then
  [ "$(value green)" -ge 15 ] || fail "no green (download) line with traffic fed"
fi

# ---- Alt+Q ends the program ---------------------------------------------------
xdotool windowfocus --sync "$win" 2>/dev/null || true
xdotool key --window "$win" alt+q
for _ in $(seq 1 50); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
status=0
wait "$app" || status=$?
app=
[ "$status" -eq 0 ] || fail "exit status $status"
echo "graph: black background, grid every 13 pixels$([ "$have_ns" = 1 ] && echo ", green and red lines with traffic"), Alt+Q exits 0"
