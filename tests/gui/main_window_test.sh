#!/usr/bin/env bash
# The real program on a virtual display with a tray host: the window comes up
# centred with every control of its template in place, the interface list
# drops down and closes, the window menu (from
# Alt+Space and from a right click on the background) opens the About box,
# and Alt+Q ends the process with status 0.
set -euo pipefail
binary=$(readlink -f "$1")
here=$(cd "$(dirname "$0")" && pwd)
artifacts=$(dirname "$binary")/gui-artifacts
mkdir -p "$artifacts"
. "$here/../../scripts/lib-display.sh"
. "$here/menu_keys.sh"
. "$here/lib.sh"
start_virtual_display
work=$(mktemp -d)
cleanup() { kill "${app:-}" 2>/dev/null || true; stop_virtual_display; rm -rf "$work"; }
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

layout=$work/layout.txt
HOME=$work XDG_CONFIG_HOME=$work/.config QT_QPA_PLATFORM=xcb BRIVANTA_LAYOUT_DUMP=$layout "$binary" >"$work/out.log" 2>&1 &
app=$!
win=$(timeout 20 xdotool search --sync --onlyvisible --name '^Brivanta$' | head -n 1) || fail "no main window"
sleep 2

# Centred on the 1280x800 screen (no window manager: no frame).
read -r ux uy x y w h < <(awk '/^dialog Brivanta/{print $4, $5, $7, $8, $10, $11; exit}' "$layout")
[ -n "${w:-}" ] || fail "no layout written"
dx=$(( x - (1280 - w) / 2 )); dy=$(( y - (800 - h) / 2 ))
[ "${dx#-}" -le 1 ] && [ "${dy#-}" -le 1 ] || fail "window at $x,$y size ${w}x$h is not centred"
import -window root -crop "${w}x${h}+${x}+${y}" +repage "$artifacts/main-window.png"

# Every control where its dialog units put it.
expected="1001 20 11 66 33
2 102 11 66 33
1007 184 11 66 33
1009 41 116 83 10
1011 177 104 83 10
1012 177 92 83 10
1015 41 104 83 10
1016 41 92 83 10
1017 11 92 28 8
1022 177 116 83 10
1024 41 131 219 44
1025 11 130 26 8
1027 11 149 26 8
1026 11 167 26 8
1006 73 61 185 95"
while read -r id bx by bw bh; do
  want=$(awk -v ux="$ux" -v uy="$uy" -v x="$bx" -v y="$by" -v w="$bw" -v h="$bh" \
    'function md(v,u,d){ return int((v*u + int(d/2)) / d) } BEGIN{ print md(x,ux,4), md(y,uy,8), md(w,ux,4), md(h,uy,8) }')
  got=$(awk -v id="$id" '$1=="control" && $2==id {print $4, $5, $7, $8; exit}' "$layout")
  [ -n "$got" ] || fail "control $id missing"
  if [ "$id" = 1006 ]; then  # a combo box keeps its own height; the rest is its drop-down list
    [ "$(echo "$got" | cut -d' ' -f1-3)" = "$(echo "$want" | cut -d' ' -f1-3)" ] || fail "control $id at '$got', want '$want'"
  else
    [ "$got" = "$want" ] || fail "control $id at '$got', want '$want'"
  fi
done <<<"$expected"

# The interface list drops down from its arrow (the list is built when it
# first drops down), at least as wide as the box, and Escape closes it.
read -r cx cy cw < <(awk '$1=="control" && $2==1006 {print $4, $5, $7; exit}' "$layout")
xdotool mousemove --window "$win" $((cx + cw - 8)) $((cy + 8)) click 1
list=""
for _ in $(seq 1 50); do list=$(popup_of "$win") && break; sleep 0.1; done
[ -n "$list" ] || fail "the interface list did not drop down"
read -r lw _ < <(size_of "$list")
[ "$lw" -ge "$cw" ] || fail "the interface list is ${lw} wide, the box ${cw}"
import -window root "$artifacts/interface-list.png"
xdotool key Escape
no_popup() { ! popup_of "$win" >/dev/null; }
wait_for 5 no_popup || fail "Escape did not close the interface list"

# The window menu ends with the About entry, which opens the box. Alt+Space
# opens it, and so does a right click on the window's background (here its
# top left corner, outside every control).
shown_named_brivanta() { { xdotool search --onlyvisible --name '^Brivanta$' 2>/dev/null || true; } | wc -l; }
# How many windows named Brivanta show, compared: shown_count -ge 2.
shown_count() { [ "$(shown_named_brivanta)" "$1" "$2" ]; }
about_from_window_menu() {
  local how=$1 menu=""
  xdotool windowactivate --sync "$win" 2>/dev/null || xdotool windowfocus --sync "$win"
  case $how in
    alt+space) xdotool key --window "$win" alt+space ;;
    right-click) xdotool mousemove --window "$win" 3 3 click 3 ;;
  esac
  for _ in $(seq 1 50); do menu=$(popup_of "$win") && break; sleep 0.1; done
  [ -n "$menu" ] || fail "the window menu did not open on $how"
  # Minimize, Close, the separator, About.
  menu_choose "$menu" 3 || fail "the window menu ($how) takes no keys"
  wait_for 6 shown_count -ge 2 || fail "About box did not open from the window menu ($how)"
  xdotool key Return
  wait_for 5 shown_count -eq 1 || fail "About box did not close ($how)"
}
about_from_window_menu alt+space
about_from_window_menu right-click
[ "$(grep -c '^dialog' "$layout")" -ge 3 ] || fail "About box not shown twice"

# Alt+Q ends the program with status 0.
xdotool windowfocus --sync "$win" 2>/dev/null || true
xdotool key --window "$win" alt+q
status=0
for _ in $(seq 1 50); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
wait "$app" || status=$?
app=
[ "$status" -eq 0 ] || fail "exit status $status"
echo "main window: centred, controls in place, the interface list drops down and closes, About from the window menu by key and by right click, Alt+Q exits 0"
