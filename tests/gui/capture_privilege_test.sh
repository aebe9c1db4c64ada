#!/usr/bin/env bash
# The capture privilege as installed: only the capture helper carries
# cap_net_raw, and the window's program, started by an unprivileged user
# who points QT_PLUGIN_PATH at a plugin of their own (a style named by
# QT_STYLE_OVERRIDE), lends that plugin no
# right to open a packet socket, while the acceleration mode still captures
# for that user in the helper. The window's process never holds a packet
# socket, and the helper ends with it. Needs root (install, setcap, setpriv).
set -euo pipefail
binary=$(readlink -f "$1")
build=$(dirname "$binary")
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }
if [ "$(id -u)" -ne 0 ] || ! command -v setcap >/dev/null; then
  echo "SKIPPED: needs root and setcap"
  exit 0
fi

# A folder any user can reach, on a file system that keeps capabilities.
work=$(mktemp -d /var/tmp/brivanta-privilege.XXXXXX)
chmod 755 "$work"
manifest=$build/install_manifest.txt
[ -e "$manifest" ] && cp -p "$manifest" "$work/manifest.saved"
cleanup() {
  [ -n "${app:-}" ] && kill -9 "$app" 2>/dev/null || true
  [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null || true
  if [ -e "$work/manifest.saved" ]; then cp -p "$work/manifest.saved" "$manifest"; else rm -f "$manifest"; fi
  rm -rf "$work"
}
trap cleanup EXIT

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || { cat "$work/install.log" >&2; fail "install failed"; }
appdir=$prefix/lib/brivanta

# --- Exactly one file of the tree has a capability: the helper, and only
# cap_net_raw.
caps=$(getcap -r "$prefix")
[ "$caps" = "$appdir/brivanta-capture cap_net_raw=ep" ] || fail "capabilities in the installed tree: '$caps'"

# --- A plugin that tries to open a packet socket when loaded.
plugins=$work/plugins/styles
mkdir -p "$plugins"
qt_flags=$(pkg-config --cflags Qt6Widgets)
/usr/lib/qt6/libexec/moc $(tr ' ' '\n' <<<"$qt_flags" | grep '^-[ID]') "$here/capture_privilege/packet_probe_plugin.cpp" \
  -o "$work/packet_probe_plugin.moc" || fail "moc cannot read the probe plugin"
g++ -std=c++20 -shared -fPIC -o "$plugins/libpacketprobe.so" -I"$work" -I"$here/capture_privilege" \
  "$here/capture_privilege/packet_probe_plugin.cpp" $qt_flags $(pkg-config --libs Qt6Widgets) ||
  fail "the probe plugin does not build"

# --- The installed program as an unprivileged user, on a display it may use.
user_home=$work/home
mkdir -p "$user_home"
chown 65534:65534 "$user_home"
display=
for n in $(seq 150 190); do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { display=":$n"; break; }
done
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp -ac >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 1 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done

result=$user_home/probe-result
setpriv --reuid=65534 --regid=65534 --clear-groups --inh-caps=-all -- \
  env -i HOME="$user_home" DISPLAY="$display" QT_QPA_PLATFORM=xcb QT_PLUGIN_PATH="$work/plugins" QT_STYLE_OVERRIDE=brvprobe \
  BRV_PROBE_RESULT="$result" "$appdir/brivanta" >"$work/app.log" 2>&1 &
app=$!
DISPLAY=$display timeout 20 xdotool search --sync --onlyvisible --name '^Brivanta$' >/dev/null ||
  fail "no main window; log: $(cat "$work/app.log")"

# The plugin was loaded, and the socket was refused.
for _ in $(seq 1 50); do [ -s "$result" ] && break; sleep 0.1; done
[ -s "$result" ] || fail "the probe plugin was never loaded, so this test shows nothing"
[ "$(cat "$result")" = "errno 1" ] || fail "a user's plugin in the window's process got: $(cat "$result")"

# The window's process: no capability, no packet socket. Its helper: the
# user's, with no capability left, holding the packet socket.
packet_inodes() { awk 'NR > 1 { print $9 }' /proc/net/packet; }
sockets_of() { ls -l "/proc/$1/fd" 2>/dev/null | sed -n 's/.*socket:\[\([0-9]*\)\]$/\1/p'; }
holds_packet_socket() { comm -12 <(sockets_of "$1" | sort) <(packet_inodes | sort) | grep -q .; }
cap() { awk -v k="$2:" '$1 == k { print $2 }' "/proc/$1/status"; }
for k in CapEff CapPrm CapInh CapAmb; do
  [ "$(cap "$app" "$k")" = 0000000000000000 ] || fail "the window's process has $k $(cap "$app" "$k")"
done
helper=
for _ in $(seq 1 50); do
  helper=$(pgrep -P "$app" -x brivanta-captur || true)
  [ -n "$helper" ] && holds_packet_socket "$helper" && break
  sleep 0.1
done
[ -n "$helper" ] || fail "no capture helper runs for the user"
holds_packet_socket "$helper" || fail "the helper holds no packet socket"
holds_packet_socket "$app" && fail "the window's process holds a packet socket"
[ "$(awk '$1 == "Uid:" { print $2 }' "/proc/$helper/status")" = 65534 ] || fail "the helper does not run as the user"
for k in CapEff CapPrm CapInh CapAmb; do
  [ "$(cap "$helper" "$k")" = 0000000000000000 ] || fail "the helper kept $k $(cap "$helper" "$k") after opening its socket"
done
grep -q '^NoNewPrivs:[[:space:]]*1' "/proc/$helper/status" || fail "the helper may gain privileges again"
[ -z "$(tr '\0' '\n' <"/proc/$helper/environ")" ] || fail "the helper kept an environment"

# --- The helper ends with the window's process, even when that is killed.
kill -9 "$app"
wait "$app" 2>/dev/null || true
app=
for _ in $(seq 1 50); do kill -0 "$helper" 2>/dev/null || break; sleep 0.1; done
kill -0 "$helper" 2>/dev/null && fail "the helper outlived the window's process"
echo "capture privilege: helper alone privileged, user plugin refused, capture in the helper: ok"
