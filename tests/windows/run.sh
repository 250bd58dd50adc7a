#!/usr/bin/env bash
# The Windows stage: Tessera's Windows build under Wine, in a Wine prefix of its own.
#   1. the cross-built suites (bitmap, files, palette, core, and tests/windows/ for the
#      Windows side of the rim and the command line), through ctest;
#   2. the same bytes: every depth, table and dithering choice joined by the Linux and
#      the Windows command line from the same inputs, compared byte for byte;
#   3. the real window on Xvfb (smoke.sh);
#   4. the installer: silent install, both programs run from Program Files, silent
#      uninstall leaving nothing.
# Wine is not Windows: what the tests rely on that Wine does differently, they say.
#   bash tests/windows/run.sh BUILD_WIN64 DIST [LINUX_BUILD]
# LINUX_BUILD (default build/) holds the Linux tessera-cli of stage 2.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:?usage: run.sh BUILD_WIN64 DIST [LINUX_BUILD]}" && pwd)
dist=$(cd "${2:?}" && pwd)
linux_cli=$(cd "${3:-$root/build}" && pwd)/cli/tessera-cli
version=$(sed -n 's/^project(Tessera VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
jobs=$(( $(nproc) < 4 ? $(nproc) : 4 ))

scratch=$(mktemp -d)
export WINEPREFIX=$scratch/prefix WINEDEBUG=-all LANG=C.UTF-8 WINEDLLOVERRIDES="mscoree,mshtml="
xvfb_pid=
cleanup() {
  wineserver -k 2>/dev/null || true
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT

# Wine looks at every mount point; one that stalls (another build's FUSE test) stalls
# it: a step that times out is tried once more.
with_retry() {  # SECONDS COMMAND...
  local limit=$1; shift
  timeout "$limit" "$@" && return 0
  local rc=$?
  ((rc == 124)) || return $rc
  echo "windows: '$*' timed out; once more" >&2
  wineserver -k 2>/dev/null || true
  timeout "$limit" "$@"
}

# An X display for what shows a window: the window, and the installer, whose silent
# run still makes windows of its own. Up before the prefix is made: Wine's desktop
# process, started with the prefix, takes the display it finds then.
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

echo "== Windows: a fresh Wine prefix"
with_retry 300 wineboot -i >/dev/null 2>&1
wineserver -w

echo "== Windows: the suites under Wine"
# Wine now and then fails to start one of many programs started at once: it ends at
# once, before the test's main prints a line. Each test gets a second start; a test
# that really fails fails both.
with_retry 1200 ctest --test-dir "$build" -j "$jobs" --output-on-failure --repeat until-pass:2 \
  -E '^(Layers|BmpSuite)\.'

echo "== Windows: the same bytes as the Linux build"
bash "$here/same_bytes.sh" "$linux_cli" "$build/cli/tessera-cli.exe" "$scratch/bytes"

echo "== Windows: the window"
bash "$here/smoke.sh" "$dist/tessera-$version-win64" "$linux_cli" "$scratch/window"

echo "== Windows: the installer"
setup=$dist/tessera-$version-win64-setup.exe
installed="$WINEPREFIX/drive_c/Program Files/Tessera"
with_retry 120 wine "$setup" /S
for f in tessera.exe tessera-cli.exe Qt6Widgets.dll plugins/platforms/qwindows.dll translations/qtbase_ja.qm uninstall.exe; do
  [[ -f $installed/$f ]] || { echo "windows: the installer left no $f" >&2; exit 1; }
done
[[ -f "$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Tessera.lnk" ]] ||
  { echo "windows: no Start-menu entry" >&2; exit 1; }
[[ $(timeout 60 wine "C:\\Program Files\\Tessera\\tessera-cli.exe" --version) == *"$version"* ]] ||
  { echo "windows: the installed tessera-cli does not run" >&2; exit 1; }
wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tessera' /v UninstallString >/dev/null 2>&1 ||
  { echo "windows: no entry in the installed programs" >&2; exit 1; }
with_retry 120 wine "C:\\Program Files\\Tessera\\uninstall.exe" /S
# The uninstaller runs on from a copy of itself and returns at once.
for _ in $(seq 100); do [[ -e $installed ]] || break; sleep 0.2; done
[[ ! -e $installed ]] || { echo "windows: the uninstaller left $(ls -R "$installed")" >&2; exit 1; }
echo "Windows stage passed: suites, same bytes, window, installer ($(stat -c %s "$setup") bytes)."
