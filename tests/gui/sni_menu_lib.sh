# Sourced by the GUI tests that drive the program as a StatusNotifierItem
# host does, over the session bus: finding the item, reading its exported
# menu, clicking its items.
#
# Needs: gdbus, and the item's service in $ITEM_SERVICE once item_registered
# has found it; the checks at the end also lib.sh (check, wait_for,
# await_end), $AUTOSTART and $APP_PID.

WATCHER_CALL=(gdbus call --session -d org.kde.StatusNotifierWatcher -o /StatusNotifierWatcher)

watcher_property() {
  timeout 5 "${WATCHER_CALL[@]}" -m org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierWatcher "$1" 2>/dev/null
}
host_registered() { watcher_property IsStatusNotifierHostRegistered | grep -q true; }

# The registered item of the process $1: sets ITEM_SERVICE and ITEM_PATH.
item_registered() {
  local pid=$1 entry service
  for entry in $(watcher_property RegisteredStatusNotifierItems | grep -o "'[^']*'" | tr -d "'"); do
    service=${entry%%/*}
    [[ $(timeout 5 gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus \
      -m org.freedesktop.DBus.GetConnectionUnixProcessID "$service" 2>/dev/null) == *" $pid,"* ]] || continue
    ITEM_SERVICE=$service
    ITEM_PATH=/${entry#*/}
    [[ $ITEM_PATH == / ]] && ITEM_PATH=/StatusNotifierItem
    return 0
  done
  return 1
}

item_call() { timeout 10 gdbus call --session -d "$ITEM_SERVICE" -o "$ITEM_PATH" -m "org.kde.StatusNotifierItem.$1" "${@:2}"; }
item_menu_path() {
  timeout 5 gdbus call --session -d "$ITEM_SERVICE" -o "$ITEM_PATH" \
    -m org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierItem Menu 2>/dev/null |
    sed -n "s/.*objectpath '\([^']*\)'.*/\1/p"
}
menu_call() { timeout 10 gdbus call --session -d "$ITEM_SERVICE" -o "$(item_menu_path)" -m "com.canonical.dbusmenu.$1" "${@:2}"; }

# The menu as a host opens it (AboutToShow, then the layout): one line per
# item, "id label toggle-state", a separator as "id - -", an item without
# a check box with "-" as its state.
menu_items() {
  menu_call AboutToShow 0 >/dev/null || return 1
  menu_call GetLayout 0 -- -1 '[]' | grep -o "<([0-9]*, {[^}]*}" | while read -r line; do
    local id label state
    id=$(sed -n 's/^<(\([0-9]*\),.*/\1/p' <<<"$line")
    if [[ $line == *"'type': <'separator'>"* ]]; then
      echo "$id - -"
      continue
    fi
    label=$(sed -n "s/.*'label': <'\([^']*\)'>.*/\1/p" <<<"$line")
    state=$(sed -n "s/.*'toggle-state': <\([0-9-]*\)>.*/\1/p" <<<"$line")
    echo "$id ${label// /_} ${state:--}"
  done
}
# The labels of the menu in order ("-" for a separator).
menu_labels() { menu_items | awk '{print $2}'; }
# The check state of the item labelled $1.
menu_state() { menu_items | awk -v l="${1// /_}" '$2 == l {print $3; exit}'; }
# Clicks the item labelled $1 as a host does.
menu_click() {
  local id
  id=$(menu_items | awk -v l="${1// /_}" '$2 == l {print $1; exit}')
  [[ -n $id ]] || return 1
  menu_call Event "$id" clicked '<0>' 0 >/dev/null
}

# The labels menu 129's tray popup has, in order.
expected_menu_labels() {
  printf '%s\n' "Run_at__Startup" - "Concerned_About_SAFETY?" "All_About_File_Sharing" \
    "Download_Torrents_Anonymously!" "eMusic:_25_Free_MP3_Downloads!" "Music,_Games,_Photos" "Help" \
    "_About" - "_Exit"
}

# ---- checks both hosts' tests make ------------------------------------------

# The menu as the host reads it: the items in order, "Run at &Startup"
# unchecked while there is no autostart entry.
check_exported_menu() {
  check "the exported menu lists the tray menu's items in order" diff -u <(expected_menu_labels) <(menu_labels)
  check "\"Run at &Startup\" is unchecked without the autostart entry" test "$(menu_state 'Run at _Startup')" = 0
}

# "Run at &Startup" clicked from the host's menu makes the entry and shows
# it checked; a second click takes the entry away.
check_startup_clicks() {
  menu_click 'Run at _Startup'
  wait_for 5 test -f "$AUTOSTART"
  check "clicking \"Run at &Startup\" makes the autostart entry" test -f "$AUTOSTART"
  check "and the menu shows it checked" test "$(menu_state 'Run at _Startup')" = 1
  menu_click 'Run at _Startup'
  wait_for 5 test ! -f "$AUTOSTART"
  check "clicking it again takes the entry away" test ! -f "$AUTOSTART"
}

# After "&Exit" was clicked: the program ends within 10 s with status 0.
check_exit_ends_program() {
  await_end "$APP_PID" 10
  check "clicking \"&Exit\" ends the program with status 0 (status $status)" test "$status" -eq 0
  APP_PID=""
}
