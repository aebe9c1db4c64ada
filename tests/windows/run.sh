#!/usr/bin/env bash
# The Windows part of the tests: cross-builds the program, its tests and the
# installer (scripts/build-windows), then, in one Wine prefix made for this
# run and removed after it:
#   - the unit tests over the headless backend and the Win32 backend tests
#     (ctest in build-windows/, each test under Wine);
#   - the preferences the window stores, read back by Wine's own `reg`;
#   - the GUI test (virtual display, trayer, the real dialog manager);
#   - the program's message when the IP Helper library is missing;
#   - the installer's silent install, start and uninstall.
#
#   bash tests/windows/run.sh            (from anywhere; builds into build-windows/)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
build=$root/build-windows
jobs=$(nproc)
((jobs > 2)) && jobs=2

echo "== Windows: cross build"
scripts/build-windows

work=$(mktemp -d)
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY
cleanup() {
  timeout 20 wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
echo "== Windows: a Wine prefix for this run"
timeout 180 wineboot -i >/dev/null 2>&1

echo "== Windows: unit and backend tests under Wine"
(cd "$build" && ctest --output-on-failure -j"$jobs")

echo "== Windows: the stored preferences as another program reads them"
timeout 120 wine "$build/tests/win32_services_test.exe" \
  --gtest_filter='RealRegistryWindowTest.PreferencesAreThreeDwordsUnderTheProductKey' >/dev/null
prefs=$(timeout 60 wine reg query 'HKCU\Software\Brivanta' | tr -d '\r')
for expected in "CheckPeriodNum REG_DWORD 0xc" "CheckPeriodCombo REG_DWORD 0x0" "AccelerateN REG_DWORD 0x9"; do
  # shellcheck disable=SC2086
  grep -Eq "^ +$(echo $expected | sed 's/ /[[:space:]]+/g')\$" <<<"$prefs" || {
    echo "FAIL: '$expected' not in HKCU\\Software\\Brivanta:" >&2
    echo "$prefs" >&2
    exit 1
  }
done
echo "ok: HKCU\\Software\\Brivanta holds the three values"

# The session so far ran without a display; the GUI test starts the
# prefix's next one on its own virtual display.
timeout 20 wineserver -k 2>/dev/null || true
timeout 60 wineserver -w 2>/dev/null || true

echo "== Windows: GUI under Xvfb, trayer and Wine"
bash tests/windows/gui_test.sh "$build"

echo "== Windows: the program without its IP Helper library"
bash tests/windows/missing_iphlpapi_test.sh "$build"

echo "== Windows: installer"
bash tests/windows/installer_test.sh "$build"
echo "== Windows: all tests passed"
