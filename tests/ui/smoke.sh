#!/usr/bin/env bash
# Runs the real program under Xvfb the way a user meets it.
#  1. No window manager, started in a folder of its own with a fresh home folder:
#     a full path typed into the open dialog and confirmed with Enter while the
#     completion list shows adds the file and leaves no pop-up; the keyboard is
#     back in the window (Alt+R opens the menu with the pointer elsewhere); the
#     next single click selects the row clicked; the save dialog takes a name;
#     quitting through the File menu, answered Yes, exits with code 0; the home
#     folder is as empty as before.
#  2. Under openbox: the window manager offers to maximize the window, and
#     maximized it fills the screen.
# Screenshots for eyes go to BUILD_DIR/smoke-*.png.
#   bash tests/ui/smoke.sh BUILD_DIR
set -euo pipefail

build=${1:?usage: smoke.sh BUILD_DIR}
build=$(cd "$build" && pwd)
program=$build/app/tessera
[[ -x $program ]] || { echo "smoke: $program not built" >&2; exit 1; }
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/work" "$scratch/home"
convert -size 4x3 xc:red BMP3:"$scratch/work/red.bmp"

cat >"$scratch/inner.sh" <<'INNER'
set -u
program=$1 build=$2 work=$3
export HOME=$4
unset QT_QPA_PLATFORM XDG_CONFIG_HOME XDG_CACHE_HOME XDG_DATA_HOME XDG_STATE_HOME
pid=
fail() { echo "smoke: $*" >&2; [[ -n $pid ]] && kill "$pid" 2>/dev/null; exit 1; }

# The program's windows on screen: the main window, dialogs, menus, pop-up lists.
shown() { xdotool search --onlyvisible --pid "$pid" 2>/dev/null | wc -l; }
until_shown() {  # COUNT WHAT
  for _ in $(seq 50); do [[ $(shown) -eq $1 ]] && return 0; sleep 0.1; done
  fail "$2: $(shown) windows shown, not $1"
}
# The colour of one pixel of window $id as "r g b".
pixel() { import -window "$id" -crop "1x1+$1+$2" -depth 8 txt:- | tail -1 | sed -E 's/^[^(]*\(([0-9]+),([0-9]+),([0-9]+).*/\1 \2 \3/'; }
selected_at() { read -r r g b < <(pixel "$1" "$2"); (( b > 150 && r < 120 )); }
start() {
  (cd "$work" && exec "$program") & pid=$!
  id=$(timeout 20 xdotool search --sync --onlyvisible --name '^Tessera$' | head -1) || true
  [[ -n $id ]] || fail "no window named Tessera within 20 s"
  sleep 0.5
}
quit() {
  xdotool key --clearmodifiers alt+f; sleep 0.3; xdotool key x; sleep 0.5
  xdotool key alt+y  # はい(Y) to the quit question
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && fail "still running 10 s after the quit question was answered Yes"
  wait "$pid"; local code=$?
  [[ $code -eq 0 ]] || fail "exit code $code"
}

# 1. No window manager: give the window the keyboard ourselves.
start
xdotool windowfocus --sync "$id"
import -window "$id" "$build/smoke-start.png"

xdotool key --clearmodifiers alt+f; sleep 0.3; xdotool key o
until_shown 2 "the open dialog"
xdotool type --delay 50 "$work/r"
until_shown 3 "the completion list"
xdotool type --delay 50 "ed.bmp"; sleep 0.3
xdotool key Return
until_shown 1 "after Enter in the open dialog"
sleep 1
[[ $(shown) -eq 1 ]] || fail "a pop-up came back after the open dialog closed"

# With no window manager, keys go where the pointer is unless the window takes
# the keyboard back itself.
xdotool mousemove 0 0
xdotool key --clearmodifiers alt+r
until_shown 2 "the Run menu after Alt+R"
xdotool key Escape
until_shown 1 "after Escape on the Run menu"

# Row 0 of the list, right of its text: menu bar 18, list at 40, its frame and
# header above the row, which is 13 pixels high.
row_x=290 row_y=$((18 + 40 + 24))
selected_at $row_x $row_y && fail "row 0 selected before any click"
xdotool mousemove --window "$id" $row_x $row_y click 1; sleep 0.5
selected_at $row_x $row_y || fail "the click on row 0 did not select it"

xdotool key --clearmodifiers alt+f; sleep 0.3; xdotool key s
until_shown 2 "the save dialog"
xdotool type --delay 50 "joined.bmp"; sleep 0.3
xdotool key Return
until_shown 1 "after Enter in the save dialog"
import -window "$id" "$build/smoke-used.png"
quit
written=$(find "$HOME" -mindepth 1)
[[ -z $written ]] || fail "written to the home folder: $written"
echo "smoke: typed path left no pop-up, click selected, Alt+R opened the menu, nothing stored, exit code 0"

# 2. Under a window manager, which reads what the window allows.
openbox >/dev/null 2>&1 & wm=$!
sleep 1
start
xprop -id "$id" _NET_WM_ALLOWED_ACTIONS | grep -q _NET_WM_ACTION_MAXIMIZE_HORZ \
  || fail "the window manager offers no maximize"
import -window root "$build/smoke-openbox.png"
wmctrl -i -r "$id" -b add,maximized_vert,maximized_horz
for _ in $(seq 50); do
  width=$(xdotool getwindowgeometry "$id" | sed -n 's/.*Geometry: \([0-9]*\)x.*/\1/p')
  [[ $width -eq 1024 ]] && break; sleep 0.1
done
[[ $width -eq 1024 ]] || fail "maximized, the window is $width pixels wide, not the screen's 1024"
sleep 0.5
import -window root "$build/smoke-maximized.png"
xdotool windowactivate --sync "$id"
quit
kill "$wm"
echo "smoke: under openbox the window maximizes to the screen's width"
INNER

timeout 120 xvfb-run -a -s '-screen 0 1024x768x24' \
  bash "$scratch/inner.sh" "$program" "$build" "$scratch/work" "$scratch/home"
