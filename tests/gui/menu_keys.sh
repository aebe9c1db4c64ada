# Sourced by the GUI tests: choosing from a popup menu with the keyboard.
#
# A popup takes the keyboard only once the X server has mapped it and the
# toolkit has grabbed; keys sent before that go to whatever had the focus and
# are lost, so a fixed pause before "Down Down ... Return" picks the wrong
# item on a slow machine. These helpers wait until the menu answers a key.

# A digest of a window's pixels.
window_digest() {
  /usr/bin/import -window "$1" rgb:- 2>/dev/null | md5sum | cut -d' ' -f1
}

# Waits until the picture of window $1 stops changing; prints its digest.
settled_digest() {
  local before now
  before=$(window_digest "$1")
  for _ in $(seq 1 30); do
    sleep 0.1
    now=$(window_digest "$1")
    [[ $now == "$before" ]] && break
    before=$now
  done
  echo "$before"
}

# Presses Down until the menu $1 lights its first item; fails when it never
# does. Each press is given a second to show before the next one.
menu_take_keys() {
  local menu=$1 before now
  before=$(settled_digest "$menu")
  for _ in $(seq 1 10); do
    xdotool key Down
    for _ in $(seq 1 10); do
      sleep 0.1
      now=$(window_digest "$menu")
      [[ $now != "$before" ]] && return 0
    done
  done
  return 1
}

# Chooses the n-th item (separators not counted) of the open menu $1.
menu_choose() {
  local menu=$1 n=$2
  menu_take_keys "$menu" || return 1
  if ((n > 1)); then
    xdotool key --delay 80 $(printf 'Down %.0s' $(seq 2 "$n"))
  fi
  sleep 0.2
  xdotool key Return
}
