#!/usr/bin/env bash
# Installs the build that holds the given program into a temporary DESTDIR and
# checks what a desktop user gets: the program's own folder with Brivanta.lnk
# and the skin, the link on PATH, a launcher that starts the program from its
# folder and passes desktop-file-validate, metainfo that passes appstreamcli,
# the icons at their sizes, the capture privilege when installed as root, and
# an uninstall by the manifest that leaves no file behind. When cpack is
# there, the Debian package holds the same tree and lintian finds no error.
set -euo pipefail
binary=$(readlink -f "$1")
build=$(dirname "$binary")
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
prefix=/usr/local
id=example.brivanta.Brivanta

# On the build's file system, which keeps file capabilities (some /tmp do not).
work=$(mktemp -d "$build/install-test.XXXXXX")
manifest=$build/install_manifest.txt
[ -e "$manifest" ] && cp -p "$manifest" "$work/manifest.saved"
cleanup() {
  # The build folder's manifest belongs to whoever installed from it before.
  if [ -e "$work/manifest.saved" ]; then cp -p "$work/manifest.saved" "$manifest"; else rm -f "$manifest"; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

DESTDIR=$work/root cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log" >&2; fail "cmake --install failed"; }
cp "$manifest" "$work/manifest"
root=$work/root
top=$root$prefix
app=$top/lib/brivanta

# --- The tree: exactly these files and links, each of its kind.
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{ print $1*16777216+$2*65536+$3*256+$4 "x" $5*16777216+$6*65536+$7*256+$8 }'; }
expected="lib/brivanta/brivanta|program|
lib/brivanta/brivanta-capture|program|
lib/brivanta/Brivanta.lnk|link|brivanta
lib/brivanta/Skin.skf|same|$src/res/Skin.skf
bin/brivanta|link|../lib/brivanta/brivanta
share/applications/$id.desktop|file|
share/metainfo/$id.metainfo.xml|file|
share/icons/hicolor/scalable/apps/brivanta.svg|same|$src/res/icons/brivanta.svg
share/man/man1/brivanta.1.gz|gzip|
share/doc/brivanta/copyright|file|
share/doc/brivanta/changelog.gz|gzip|"
for png in "$src"/res/icons/brivanta-*.png; do
  n=${png##*-}; n=${n%.png}
  expected="$expected
share/icons/hicolor/${n}x${n}/apps/brivanta.png|png|${n}x${n}"
done

while IFS='|' read -r path kind arg; do
  f=$top/$path
  [ -e "$f" ] || [ -L "$f" ] || fail "$path not installed"
  case $kind in
    program) [ -f "$f" ] && [ ! -L "$f" ] && [ -x "$f" ] || fail "$path is not an executable file"
             head -c4 "$f" | grep -q 'ELF' || fail "$path is not an ELF program" ;;
    link)    [ -L "$f" ] || fail "$path is not a symbolic link"
             [ "$(readlink "$f")" = "$arg" ] || fail "$path points to '$(readlink "$f")', want '$arg'"
             [ "$(readlink -f "$f")" = "$app/brivanta" ] || fail "$path does not lead to the program" ;;
    same)    cmp -s "$f" "$arg" || fail "$path differs from $arg" ;;
    file)    [ -f "$f" ] && [ -s "$f" ] || fail "$path is empty" ;;
    gzip)    gzip -t "$f" 2>/dev/null || fail "$path is not gzip" ;;
    png)     [ "$(png_size "$f")" = "$arg" ] || fail "$path is $(png_size "$f"), want $arg" ;;
  esac
  [ -L "$f" ] || [ "$(stat -c %a "$f")" = 755 ] || [ "$(stat -c %a "$f")" = 644 ] || fail "$path has mode $(stat -c %a "$f")"
done <<<"$expected"

# Nothing else was installed, and the manifest lists exactly the tree.
want=$(cut -d'|' -f1 <<<"$expected" | sed "s|^|$prefix/|" | sort)
got=$(cd "$root" && find . ! -type d | sed 's|^\.||' | sort)
[ "$got" = "$want" ] || fail "installed tree differs from the expected one:
$(diff <(echo "$want") <(echo "$got") || true)"
[ "$(sort "$work/manifest")" = "$want" ] || fail "install_manifest.txt does not list exactly the tree"

# --- The launcher: valid, and it starts the program from the program's folder,
# where the stored start-up command "<folder>/Brivanta.lnk" -tray finds the link.
desktop=$top/share/applications/$id.desktop
desktop-file-validate "$desktop" || fail "desktop-file-validate rejects $id.desktop"
key() { sed -n "s/^$1=//p" "$desktop" | head -n 1; }
[ "$(key Path)" = "$prefix/lib/brivanta" ] || fail "Path is '$(key Path)', want $prefix/lib/brivanta"
[ "$(key Exec | cut -d' ' -f1)" = "$prefix/lib/brivanta/brivanta" ] || fail "Exec is '$(key Exec)'"
[ "$(readlink -f "$root$(key Path)/Brivanta.lnk")" = "$app/brivanta" ] || fail "Brivanta.lnk in the launcher's folder does not lead to the program"
for c in Network Monitor; do
  tr ';' '\n' <<<"$(key Categories)" | grep -qx "$c" || fail "Categories '$(key Categories)' lack $c"
done
[ "$(key Icon)" = brivanta ] || fail "Icon is '$(key Icon)', want the theme name brivanta"
[ "$(key Type)" = Application ] && [ "$(key Terminal)" = false ] || fail "not a graphical application entry"

# --- The metainfo: no errors (warnings and hints allowed), and it names the
# launcher and this version.
metainfo=$top/share/metainfo/$id.metainfo.xml
appstreamcli validate --no-net "$metainfo" >"$work/appstream.log" 2>&1 || true
if grep -q '^E:' "$work/appstream.log" || ! grep -qi 'validation was successful\|^W:\|^I:' "$work/appstream.log"; then
  cat "$work/appstream.log" >&2
  fail "appstreamcli finds errors in the metainfo"
fi
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" || fail "metainfo does not launch $id.desktop"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")
grep -q "<release version=\"$version\"" "$metainfo" || fail "metainfo has no release $version"

# --- The installed program links and starts (through each of its names), and
# with no display ends as it should.
for name in lib/brivanta/brivanta lib/brivanta/Brivanta.lnk bin/brivanta; do
  set +e
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME="$work" XDG_CONFIG_HOME="$work/.config" \
    timeout 20 "$top/$name" >/dev/null 2>"$work/err"
  status=$?
  set -e
  [ "$status" -eq 1 ] && grep -q '^brivanta: .*display' "$work/err" ||
    fail "installed $name: status $status, stderr: $(cat "$work/err")"
done

# --- The privileged helper loads nothing but the C and C++ runtime: a library
# of the toolkit there would bring back every plugin path with the privilege.
needed=$(readelf -d "$app/brivanta-capture" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' |
  grep -Ev '^(libc|libm|libstdc\+\+|libgcc_s)\.so\.[0-9]+$|^ld-linux[-a-z0-9_]*\.so\.[0-9]+$' || true)
[ -z "$needed" ] || fail "the capture helper links more than the C and C++ runtime: $needed"

# --- The capture privilege: on the helper, and on nothing else.
if [ "$(id -u)" -eq 0 ] && command -v setcap >/dev/null; then
  caps=$(getcap -r "$root")
  [ "$caps" = "$app/brivanta-capture cap_net_raw=ep" ] || fail "installed as root, capabilities in the tree: '$caps'"
  grep -q 'Capture privilege: cap_net_raw+ep' "$work/install.log" || fail "the install did not say it gave the privilege"
else
  [ "$(grep -c 'Capture privilege not given' "$work/install.log")" -eq 1 ] || fail "no one-line message about the missing privilege"
fi

# --- Uninstall by the manifest: not one file or link of ours is left, only
# the settings file the runs above wrote beside the program.
sed "s|^|$root|" "$work/manifest" | xargs rm
left=$(cd "$root" && find . ! -type d ! -path ".$prefix/lib/brivanta/brivanta.ini")
[ -z "$left" ] || fail "left after removing the manifest's files: $left"

# --- The Debian package (when the tools are here).
if command -v cpack >/dev/null && command -v dpkg-deb >/dev/null; then
  (cd "$build" && cpack -G DEB -B "$work/pkg" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log" >&2; fail "cpack -G DEB failed"; }
  deb=$(ls "$work"/pkg/*.deb)
  pkg_want=$(sed "s|^$prefix/|/usr/|" <<<"$want" | sort)
  pkg_got=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sed 's|^\.||' | sort)
  [ "$pkg_got" = "$pkg_want" ] || fail "the package's files differ from the installed tree:
$(diff <(echo "$pkg_want") <(echo "$pkg_got") || true)"
  cmp -s "$manifest" "$work/manifest" || fail "cpack wrote over the build folder's install_manifest.txt"
  mkdir "$work/control"
  dpkg-deb -e "$deb" "$work/control"
  for s in postinst postrm; do
    [ -x "$work/control/$s" ] && sh -n "$work/control/$s" || fail "$s missing or not a valid script"
  done
  grep -q 'setcap cap_net_raw+ep "$program"' "$work/control/postinst" &&
    grep -q '^program="/usr/lib/brivanta/brivanta-capture"$' "$work/control/postinst" || fail "postinst does not give the privilege to /usr/lib/brivanta/brivanta-capture"
  dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/applications/$id.desktop | grep -qx 'Path=/usr/lib/brivanta' ||
    fail "the package's launcher does not start in /usr/lib/brivanta"
  if command -v lintian >/dev/null; then
    # 0: no findings to fail on, 1: findings (errors are looked for below);
    # anything else is lintian itself failing, which checks nothing.
    lintian_status=0
    lintian "$deb" >"$work/lintian.log" 2>&1 || lintian_status=$?
    if [ "$lintian_status" -gt 1 ]; then
      cat "$work/lintian.log" >&2
      fail "lintian could not check the package (status $lintian_status)"
    fi
    if grep -q '^E: ' "$work/lintian.log"; then
      cat "$work/lintian.log" >&2
      fail "lintian reports errors on the package"
    fi
  fi
fi
echo "install tree, launcher, metainfo, privilege, uninstall and package: ok"
