#!/usr/bin/env bash
# The installer under Wine, silently: it puts the program, the default skin
# and the shortcut the start-up entry names into the chosen folder, adds a
# Start-menu entry and an uninstaller listed in Add/Remove Programs; the
# installed program starts, shows its window and, ended with Alt+Q, writes
# its settings file next to itself; the silent uninstall removes what the
# installer put there and leaves the user's own files and preferences.
#
#   bash tests/windows/installer_test.sh <build-dir with Brivanta-*-setup.exe>
# WINEPREFIX, when set to an existing prefix, is used; otherwise a prefix of
# its own is made and removed.
set -euo pipefail
build=$(readlink -f "$1")
here=$(cd "$(dirname "$0")" && pwd)
setup=$(ls "$build"/Brivanta-*-setup.exe 2>/dev/null | head -n 1)
[ -n "$setup" ] || { echo "FAIL: no installer in $build" >&2; exit 1; }
. "$here/../../scripts/lib-display.sh"
. "$here/lib.sh"

start_wine_session
fail() { echo "FAIL: $*" >&2; exit 1; }

start_wine_display

drive=$WINEPREFIX/drive_c
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Brivanta'
# `reg` writes to a pipe in the console's code page (437 here).
reg_value() {
  timeout 60 wine reg query "$1" /v "$2" 2>/dev/null | iconv -f CP437 -t UTF-8 | tr -d '\r' |
    awk -v n="$2" '$1 == n { $1 = ""; $2 = ""; sub(/^ +/, ""); print }'
}
# A shortcut names its target in UTF-16 or in the code page; either will do.
lnk_names() {
  local text
  text=$({ strings -a "$1"; strings -a -el "$1"; })
  grep -qiF -- "$2" <<<"$text"
}

check_installed() {  # folder (Unix path), folder (Windows path)
  local dir=$1 windir=$2 f
  for f in Brivanta.exe Skin.skf Brivanta.lnk Uninstall.exe; do
    [ -f "$dir/$f" ] || fail "$f missing in $dir"
  done
  cmp -s "$dir/Brivanta.exe" "$build/Brivanta.exe" || fail "installed program differs from the build"
  lnk_names "$dir/Brivanta.lnk" "Brivanta.exe" || fail "Brivanta.lnk does not name the program"
  local menu="$drive/ProgramData/Microsoft/Windows/Start Menu/Programs/Brivanta.lnk"
  [ -f "$menu" ] || fail "no Start-menu entry"
  lnk_names "$menu" "Brivanta.exe" || fail "the Start-menu entry does not name the program"
  [ "$(reg_value "$uninstall_key" DisplayName)" = "Brivanta" ] || fail "not in Add/Remove Programs"
  [ "$(reg_value "$uninstall_key" DisplayVersion)" = "3.7.0" ] || fail "wrong version in Add/Remove Programs"
  [ "$(reg_value "$uninstall_key" UninstallString)" = "\"$windir\\Uninstall.exe\"" ] \
    || fail "uninstall command is '$(reg_value "$uninstall_key" UninstallString)'"
}

uninstall() {  # folder (Unix path)
  timeout 120 wine "$1/Uninstall.exe" /S || fail "uninstaller failed"
  # The uninstaller runs on from a copy of itself: wait for it to end.
  timeout 120 wineserver -w || true
}

check_removed() {  # folder (Unix path)
  local f
  for f in Brivanta.exe Skin.skf Brivanta.lnk Uninstall.exe; do
    [ ! -e "$1/$f" ] || fail "$f left behind in $1"
  done
  [ ! -e "$drive/ProgramData/Microsoft/Windows/Start Menu/Programs/Brivanta.lnk" ] || fail "Start-menu entry left behind"
  [ -z "$(reg_value "$uninstall_key" DisplayName)" ] || fail "still in Add/Remove Programs"
}

echo "-- silent install into the default folder"
timeout 180 wine "$setup" /S || fail "silent install failed"
timeout 60 wineserver -w || true
dir="$drive/Program Files/Brivanta"
check_installed "$dir" 'C:\Program Files\Brivanta'

# Starts the installed program in its folder, waits for its window, ends it
# with Alt+Q and checks its status and the settings file it wrote.
run_and_quit() {  # folder (Unix path)
  local dir=$1 main=""
  (cd "$dir" && exec wine Brivanta.exe) >/dev/null 2>&1 &
  app=$!
  for _ in $(seq 1 120); do
    main=$(xdotool search --name '^Brivanta$' 2>/dev/null | head -n 1 || true)
    [ -n "$main" ] && break
    kill -0 "$app" 2>/dev/null || fail "the installed program ended at start"
    sleep 0.5
  done
  [ -n "$main" ] || fail "no window of the installed program"
  # A key sent before the window has taken the keyboard is lost, so the
  # click and the key are repeated.
  for _ in $(seq 1 10); do
    xdotool windowfocus "$main" 2>/dev/null || true
    click_notice_line "$main" 2>/dev/null || true
    sleep 0.5
    xdotool key alt+q 2>/dev/null || true
    for _ in $(seq 1 16); do kill -0 "$app" 2>/dev/null || break 2; sleep 0.5; done
  done
  take_status "Alt+Q did not end the installed program"
  [ "$status" = 0 ] || fail "the installed program ended with status $status"
  [ -f "$dir/Brivanta.ini" ] || fail "no settings file next to the installed program in $dir"
  grep -q "^alwaysontop=0" "$dir/Brivanta.ini" || fail "settings file without its keys"
}

echo "-- the installed program starts and writes its settings file at exit"
run_and_quit "$dir"

echo "-- silent uninstall keeps the user's settings file and preferences"
timeout 60 wine reg add 'HKCU\Software\Brivanta' /v AccelerateN /t REG_DWORD /d 9 /f >/dev/null 2>&1
uninstall "$dir"
check_removed "$dir"
[ -f "$dir/Brivanta.ini" ] || fail "the uninstaller removed the user's settings file"
[ "$(reg_value 'HKCU\Software\Brivanta' AccelerateN)" = "0x9" ] || fail "the user's preferences went"
rm -rf "$dir"

echo "-- the user's choice of folder, with a non-ASCII name"
timeout 180 wine "$setup" /S '/D=C:\Tools\Zoë-Net' || fail "install into a chosen folder failed"
timeout 60 wineserver -w || true
check_installed "$drive/Tools/Zoë-Net" 'C:\Tools\Zoë-Net'
run_and_quit "$drive/Tools/Zoë-Net"
rm "$drive/Tools/Zoë-Net/Brivanta.ini"
uninstall "$drive/Tools/Zoë-Net"
check_removed "$drive/Tools/Zoë-Net"
[ ! -e "$drive/Tools/Zoë-Net" ] || fail "the emptied folder is left behind"
echo "PASS: installer"
