#!/usr/bin/env bash
# Runs the real program under Xvfb the way users meet it.
#  1. No window manager, started in a folder of its own with a fresh home folder,
#     once plainly and once on a GNOME desktop with Debian's GTK platform theme:
#     the open dialog is Qt's own, with its title; a folder typed and entered
#     leaves no completion list, and the next click selects the file clicked in
#     the dialog; a full path typed and confirmed with Enter while the completion
#     list shows adds the file and leaves no pop-up; the keyboard is back in the
#     window (Alt+R opens the menu with the pointer elsewhere); the next single
#     click selects the row clicked; the save dialog takes a name; quitting
#     through the File menu, answered Yes, exits with code 0; the home folder is
#     as empty as before.
#  2. Under openbox, then under mutter: the window manager offers to maximize
#     the window, its frame's corner dragged out leaves its size, and maximized it
#     fills the screen; under openbox it offers no minimize for the About dialog,
#     the file dialogs or the quit question, which come up centred over the
#     main window moved off the middle of the screen.
#  3. As an unprivileged user (nobody) on a 1600 x 1200 screen, the files in a
#     folder of its empty home folder: three full paths typed in quotes, out of
#     the list's order, all reach the list in the typed order; the join writes
#     their tiles in that order.
#  4. At a scale factor of 2 on a 1280 x 1024 screen: every dialog lies within the
#     screen.
#  5. Long work: 25,000 files selected with Ctrl+A in the open dialog all reach
#     the list (their join is 25,000 pixels wide); 全て削除 with the last row
#     current lets the window answer at once; a join of 3 GB over an existing
#     output, stopped with キャンセル in its progress box, leaves the folder as it
#     was and the old output byte for byte.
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

cat >"$scratch/common.sh" <<'COMMON'
set -u
pid=
fail() { echo "smoke: $*" >&2; [[ -n $pid ]] && kill "$pid" 2>/dev/null; exit 1; }

# The program's windows on screen: the main window, dialogs, menus, pop-up lists.
shown() { xdotool search --onlyvisible --pid "$pid" 2>/dev/null | wc -l; }
until_shown() {  # COUNT WHAT
  for _ in $(seq 50); do [[ $(shown) -eq $1 ]] && return 0; sleep 0.1; done
  fail "$2: $(shown) windows shown, not $1"
}
# The window shown under the exact title $1.
window_named() {  # TITLE WHAT
  local w
  w=$(timeout 10 xdotool search --sync --onlyvisible --name "^$1\$" | head -1) || true
  [[ -n $w ]] || fail "$2: no window titled '$1'"
  echo "$w"
}
# The colour of one pixel of window $2 (default: the main window) as "r g b".
pixel() { import -window "${3:-$id}" -crop "1x1+$1+$2" -depth 8 txt:- | tail -1 | sed -E 's/^[^(]*\(([0-9]+),([0-9]+),([0-9]+).*/\1 \2 \3/'; }
selected_at() { read -r r g b < <(pixel "$@"); (( b > 150 && r < 120 )); }
# x y width height of window $1, frame excluded.
geometry() {
  xdotool getwindowgeometry "$1" | sed -n 's/.*Position: \([0-9-]*\),\([0-9-]*\).*/\1 \2/p;s/.*Geometry: \([0-9]*\)x\([0-9]*\).*/\1 \2/p' | tr '\n' ' '
}
# Client width and height, and the top-left corner on the screen, of window $1.
client_box() { xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4} /Width:/{w=$2} /Height:/{h=$2} END{print x, y, w, h}'; }
# Drags the frame's bottom-right corner, just outside the client area, 120 pixels
# out, as a user resizing the window would: the window keeps its size.
drag_keeps_size() {  # WINDOW WHAT
  local x y w h w2 h2
  read -r x y w h < <(client_box "$1")
  local fx=$((x + w - 3)) fy=$((y + h + 3))
  xdotool mousemove $fx $fy; sleep 0.3; xdotool mousedown 1; sleep 0.3
  for d in 10 30 60 90 120; do xdotool mousemove $((fx + d)) $((fy + d)); sleep 0.1; done
  sleep 0.3; xdotool mouseup 1; sleep 0.7
  read -r _ _ w2 h2 < <(client_box "$1")
  [[ "$w2 $h2" == "$w $h" ]] || fail "$2: dragging the frame's corner resized the window from ${w}x$h to ${w2}x$h2"
}
# Maximizes window $1 through the window manager: it must fill the screen's width.
maximize_fills() {  # WINDOW SCREEN-WIDTH WHAT
  wmctrl -i -r "$1" -b add,maximized_vert,maximized_horz
  local width
  for _ in $(seq 50); do
    width=$(xdotool getwindowgeometry "$1" | sed -n 's/.*Geometry: \([0-9]*\)x.*/\1/p')
    [[ $width -eq $2 ]] && return 0; sleep 0.1
  done
  fail "$3: maximized, the window is $width pixels wide, not the screen's $2"
}
start() {  # [ENV=VALUE...]
  (cd "$work" && exec env "$@" "$program") & pid=$!
  id=$(timeout 20 xdotool search --sync --onlyvisible --name '^Tessera$' | head -1) || true
  [[ -n $id ]] || fail "no window named Tessera within 20 s"
  sleep 0.5
}
quit() {
  xdotool key --clearmodifiers alt+f; sleep 0.3; xdotool key x; sleep 0.5
  xdotool key alt+y  # はい(Y) to the quit question
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && fail "still running 10 s after the quit question was answered Yes"
  wait "${runner:-$pid}"; local code=$?
  [[ $code -eq 0 ]] || fail "exit code $code"
}
# A run as the desktop's own user: PROGRAM BUILD WORK HOME, the home folder fresh.
desktop_user() {
  program=$1 build=$2 work=$3
  export HOME=$4
  unset QT_QPA_PLATFORM XDG_CONFIG_HOME XDG_CACHE_HOME XDG_DATA_HOME XDG_STATE_HOME
}
COMMON

cat >"$scratch/desktop.sh" <<'INNER'
source "$5"
desktop_user "$@"

# 1. No window manager: give the window the keyboard ourselves.
typed_path_run() {  # NAME [ENV=VALUE...]
  local name=$1; shift
  start "$@"
  xdotool windowfocus --sync "$id"
  import -window "$id" "$build/smoke-start.png"

  xdotool key --clearmodifiers alt+f; sleep 0.3; xdotool key o
  until_shown 2 "$name: the open dialog"
  local dialog; dialog=$(window_named 開く "$name: Qt's open dialog")
  import -window "$dialog" "$build/smoke-open-$name.png"

  # A folder typed and entered: the dialog goes into it and keeps no list up.
  xdotool type --delay 50 "$work/"
  until_shown 3 "$name: the completion list of the folder"
  xdotool key Return
  until_shown 2 "$name: after Enter on a folder"
  sleep 0.5
  # Row 0 of the dialog's file list: below its header, right of the names.
  local row_x=400 row_y=72
  selected_at $row_x $row_y "$dialog" && fail "$name: a file selected in the dialog before any click"
  xdotool mousemove --window "$dialog" $row_x $row_y click 1; sleep 0.5
  selected_at $row_x $row_y "$dialog" || fail "$name: the first click into the dialog's list selected nothing"
  import -window "$dialog" "$build/smoke-clicked-$name.png"

  # A full path typed in the name field, confirmed while its completion list shows.
  xdotool mousemove --window "$dialog" 380 388 click 1; sleep 0.3  # the name field
  xdotool key ctrl+a
  xdotool type --delay 50 "$work/r"
  until_shown 3 "$name: the completion list"
  xdotool type --delay 50 "ed.bmp"; sleep 0.3
  xdotool key Return
  until_shown 1 "$name: after Enter in the open dialog"
  sleep 1
  [[ $(shown) -eq 1 ]] || fail "$name: a pop-up came back after the open dialog closed"

  # With no window manager, keys go where the pointer is unless the window takes
  # the keyboard back itself.
  xdotool mousemove 0 0
  xdotool key --clearmodifiers alt+r
  until_shown 2 "$name: the Run menu after Alt+R"
  xdotool key Escape
  until_shown 1 "$name: after Escape on the Run menu"

  # Row 0 of the list, right of its text: menu bar 18, list at 40, its frame and
  # header above the row, which is 13 pixels high.
  local list_x=290 list_y=$((18 + 40 + 24))
  selected_at $list_x $list_y && fail "$name: row 0 selected before any click"
  xdotool mousemove --window "$id" $list_x $list_y click 1; sleep 0.5
  selected_at $list_x $list_y || fail "$name: the click on row 0 did not select it"

  xdotool key --clearmodifiers alt+f; sleep 0.3; xdotool key s
  until_shown 2 "$name: the save dialog"
  window_named 名前を付けて保存 "$name: Qt's save dialog" >/dev/null
  xdotool type --delay 50 "joined.bmp"; sleep 0.3
  xdotool key Return
  until_shown 1 "$name: after Enter in the save dialog"
  import -window "$id" "$build/smoke-used-$name.png"
  quit
  local written; written=$(find "$HOME" -mindepth 1)
  [[ -z $written ]] || fail "$name: written to the home folder: $written"
  echo "smoke: $name: Qt's dialogs, a folder entered left no list, typed path added, clicks selected, nothing stored"
}
typed_path_run plain
typed_path_run gnome XDG_CURRENT_DESKTOP=GNOME QT_QPA_PLATFORMTHEME=gtk3

# 2. Under a window manager, which reads what the window allows.
openbox >/dev/null 2>&1 & wm=$!
sleep 1
start
xprop -id "$id" _NET_WM_ALLOWED_ACTIONS | grep -q _NET_WM_ACTION_MAXIMIZE_HORZ \
  || fail "the window manager offers no maximize"
import -window root "$build/smoke-openbox.png"
drag_keeps_size "$id" "under openbox"

# Each dialog: offered no minimize; each box and file dialog centred over the
# main window moved off the middle of the screen (the About dialog opens in the
# middle of the screen).
xdotool windowmove --sync "$id" 300 250; sleep 0.5
read -r mx my mw mh < <(geometry "$id")
check_dialog() {  # KEYS TITLE CLOSE-KEY MENU-LETTER [anywhere]
  xdotool windowactivate --sync "$id"
  xdotool key --clearmodifiers "$1"; sleep 0.3; [[ -n $4 ]] && xdotool key "$4"
  local box; box=$(window_named "$2" "under openbox")
  sleep 0.5
  xprop -id "$box" _NET_WM_ALLOWED_ACTIONS | grep -q _NET_WM_ACTION_MINIMIZE \
    && fail "the window manager offers to minimize '$2'"
  read -r bx by bw bh < <(geometry "$box")
  local dx=$(( (bx + bw / 2) - (mx + mw / 2) )) dy=$(( (by + bh / 2) - (my + mh / 2) ))
  # Within the title bar's height of the middle: the frames differ by that.
  [[ ${5:-} == anywhere ]] || (( ${dx#-} <= 4 && ${dy#-} <= 24 )) || fail "'$2' at $bx,$by ${bw}x$bh, not over the main window at $mx,$my ${mw}x$mh"
  import -window root "$build/smoke-openbox-$2.png"
  xdotool key "$3"; sleep 0.5
}
check_dialog alt+h "Tesseraのバージョン情報" Return a anywhere
check_dialog alt+f 開く Escape o
check_dialog alt+f 名前を付けて保存 Escape s
check_dialog alt+f 確認 alt+n x

maximize_fills "$id" 1024 "under openbox"
sleep 0.5
import -window root "$build/smoke-maximized.png"
xdotool windowactivate --sync "$id"
quit
kill "$wm"
echo "smoke: under openbox a dragged edge keeps the window's size, it maximizes to the screen's width; no dialog minimizes; each is over the window"

# 2b. Under GNOME's window manager, mutter, as an X11 window manager.
dbus-run-session -- mutter --x11 --replace --sm-disable >/dev/null 2>&1 & wm=$!
sleep 2
start
drag_keeps_size "$id" "under mutter"
maximize_fills "$id" 1024 "under mutter"
import -window root "$build/smoke-mutter-maximized.png"
xdotool windowactivate --sync "$id"
quit
kill "$wm"
echo "smoke: under mutter a dragged edge keeps the window's size, and it maximizes to the screen's width"
INNER

# 3. As nobody: the files in a folder of its own empty home folder.
cat >"$scratch/nobody.sh" <<'INNER'
build=$1 users=$2
source "$3"
work=$users/home/f program=$4
tile_colours() {  # the colour of each 4-pixel tile of row 1 of $1
  local width; width=$(identify -format '%w' "$1")
  for ((x = 1; x < width; x += 4)); do
    convert "$1" -crop "1x1+$x+1" -depth 8 txt:- | tail -1 | grep -o '#[0-9A-F]*'
  done | tr '\n' ' '
}
cp "$XAUTHORITY" "$users/xauth"; chown nobody "$users/xauth"
runuser -u nobody -- env -i PATH="$PATH" DISPLAY="$DISPLAY" XAUTHORITY="$users/xauth" \
  HOME="$users/home" XDG_CONFIG_HOME="$users/home/.config" XDG_CACHE_HOME="$users/home/.cache" \
  XDG_DATA_HOME="$users/home/.local/share" XDG_RUNTIME_DIR="$users/run" LANG=C.UTF-8 LC_ALL=C.UTF-8 \
  DBUS_SESSION_BUS_ADDRESS=unix:path="$users/no-bus" GIO_USE_VFS=local QT_QPA_PLATFORM=xcb \
  bash -c 'cd "$1" && exec "$2"' _ "$work" "$program" & runner=$! pid=$!
id=$(timeout 20 xdotool search --sync --onlyvisible --name '^Tessera$' | head -1) || true
[[ -n $id ]] || fail "as nobody: no window named Tessera within 20 s"
sleep 0.5
pid=$(xdotool getwindowpid "$id")
xdotool mousemove --window "$id" 28 $((18 + 20)) click 1  # the open button
dialog=$(window_named 開く "as nobody: the open dialog")
xdotool windowfocus --sync "$dialog"
sleep 0.5
xdotool key ctrl+a
xdotool type --delay 40 "\"$work/c.bmp\" \"$work/a.bmp\" \"$work/b.bmp\""
sleep 0.3
import -window "$dialog" "$build/smoke-nobody-typed.png"
xdotool key Return
until_shown 1 "as nobody: after Enter in the open dialog"
xdotool windowfocus --sync "$id"
xdotool key --clearmodifiers alt+r; sleep 0.3; xdotool key r
done_box=$(window_named 確認 "as nobody: the join's result")
import -window "$id" "$build/smoke-nobody-joined.png"
xdotool windowfocus --sync "$done_box"; xdotool key Return
until_shown 1 "as nobody: after the join's result"
xdotool windowfocus --sync "$id"
quit
[[ -f $work/OUTPUT.BMP ]] || fail "as nobody: no OUTPUT.BMP in the working folder"
colours=$(tile_colours "$work/OUTPUT.BMP")
[[ $colours == "#0000FF #FF0000 #00FF00 " ]] \
  || fail "as nobody: the tiles are '$colours', not blue, red, green as the names were typed"
echo "smoke: as nobody, three typed full paths reached the list and the picture in the typed order"
INNER

# 4. At twice the scale on a small screen.
cat >"$scratch/scale.sh" <<'INNER'
source "$5"
desktop_user "$@"
start QT_SCALE_FACTOR=2
within_screen() {  # KEYS TITLE CLOSE-KEY
  xdotool windowfocus --sync "$id"
  xdotool key --clearmodifiers "$1"; sleep 0.3; xdotool key "$4"
  local box; box=$(window_named "$2" "at scale 2")
  sleep 0.5
  read -r bx by bw bh < <(geometry "$box")
  (( bx >= 0 && by >= 0 && bx + bw <= 1280 && by + bh <= 1024 )) \
    || fail "at scale 2 '$2' lies at $bx,$by ${bw}x$bh, off the 1280x1024 screen"
  import -window root "$build/smoke-scale2-$2.png"
  xdotool key "$3"; sleep 0.5
}
within_screen alt+f 開く Escape o
within_screen alt+f 名前を付けて保存 Escape s
within_screen alt+h "Tesseraのバージョン情報" Return a
xdotool windowfocus --sync "$id"
quit
echo "smoke: at scale 2 every dialog lies within the 1280x1024 screen"
INNER

# 5. Long work: 25,000 files through the open dialog, cleared with the last row
# current, and a join of 3 GB stopped with キャンセル.
cat >"$scratch/long.sh" <<'INNER'
source "$5"
desktop_user "$1" "$2" "$3" "$4"
tiles=$6 big=$7
start
xdotool windowfocus --sync "$id"

# Every file of a folder of 25,000, selected with Ctrl+A in the dialog's list.
xdotool key --clearmodifiers alt+f; sleep 0.3; xdotool key o
until_shown 2 "long work: the open dialog"
dialog=$(window_named 開く "long work: the open dialog")
xdotool type --delay 20 "$tiles/"; sleep 0.5
xdotool key Return
until_shown 2 "long work: after Enter on the folder of 25,000 files"
sleep 3  # the folder read
xdotool mousemove --window "$dialog" 400 72 click 1; sleep 0.5  # a file: the list takes the keyboard
xdotool key ctrl+a; sleep 1
xdotool key Return
# Taking them in may show its progress box for a while.
for _ in $(seq 600); do [[ $(shown) -eq 1 ]] && break; sleep 0.1; done
until_shown 1 "long work: after the files were added"
import -window "$id" "$build/smoke-long-added.png"
xdotool key --clearmodifiers alt+r; sleep 0.3; xdotool key r
done_box=$(window_named 確認 "long work: the join of 25,000 files")
xdotool windowfocus --sync "$done_box"; xdotool key Return
until_shown 1 "long work: after the join's result"
# From the header: ImageMagick's policy refuses pictures this wide.
width=$(/usr/bin/python3 -c 'import struct, sys; print(struct.unpack_from("<i", open(sys.argv[1], "rb").read(26), 18)[0])' "$work/OUTPUT.BMP")
[[ $width -eq 25000 ]] || fail "long work: the join of every file chosen is $width pixels wide, not 25000"

# 全て削除 with the last row current: the window answers at once.
xdotool windowfocus --sync "$id"
xdotool mousemove --window "$id" 290 $((18 + 40 + 24)) click 1; sleep 0.3
xdotool key End; sleep 0.5
xdotool mousemove --window "$id" 332 38 click 1  # 全て削除
xdotool key --clearmodifiers alt+r
until_shown 2 "long work: the Run menu within 5 s of 全て削除 with the last row current"
xdotool key r; sleep 1  # disabled with the list empty: no question comes
[[ $(shown) -eq 2 ]] || fail "long work: 実行 ran after 全て削除: the list was not empty"
xdotool key Escape
until_shown 1 "long work: after Escape on the Run menu"

# A join of 3 GB over the last output, stopped with キャンセル once its box is up.
xdotool key --clearmodifiers alt+f; sleep 0.3; xdotool key o
dialog=$(window_named 開く "long work: the open dialog again")
xdotool windowfocus --sync "$dialog"
xdotool key ctrl+a
xdotool type --delay 20 "\"$big/h1.bmp\" \"$big/h2.bmp\" \"$big/h3.bmp\""
xdotool key Return
until_shown 1 "long work: after the three large tiles were chosen"
cp "$work/OUTPUT.BMP" "$big/old.bmp"
before=$(ls -A "$work")
xdotool windowfocus --sync "$id"
xdotool key --clearmodifiers alt+r; sleep 0.3; xdotool key r
question=$(window_named 確認 "long work: the question before replacing the output")
xdotool windowfocus --sync "$question"; xdotool key alt+y
box=$(window_named 結合処理中 "long work: the progress box of a 3-GB join")
sleep 0.3
read -r _ _ bw bh < <(geometry "$box")
import -window root "$build/smoke-long-progress.png"
xdotool mousemove --window "$box" $((bw / 2)) $((bh - 20)) click 1  # キャンセル
for _ in $(seq 100); do [[ $(shown) -eq 1 ]] && break; sleep 0.1; done
until_shown 1 "long work: after キャンセル"
sleep 1
[[ $(shown) -eq 1 ]] || fail "long work: a box came after キャンセル"
cmp -s "$work/OUTPUT.BMP" "$big/old.bmp" || fail "long work: the stopped join changed the old output"
[[ $(ls -A "$work") == "$before" ]] || fail "long work: the stopped join left $(ls -A "$work")"
xdotool windowfocus --sync "$id"
quit
echo "smoke: 25,000 files through the dialog joined, cleared at once with the last row current, a 3-GB join stopped leaving the old output"
INNER

run() {  # SCREEN SCRIPT ARGS...
  local screen=$1; shift
  timeout 180 xvfb-run -a -s "-screen 0 $screen -dpi 96" bash "$@"
}
run 1024x768x24 "$scratch/desktop.sh" "$program" "$build" "$scratch/work" "$scratch/home" "$scratch/common.sh"
run 1280x1024x24 "$scratch/scale.sh" "$program" "$build" "$scratch/work" "$scratch/home" "$scratch/common.sh"

# 25,000 one-pixel tiles (links to one file), and three tiles of 54 bytes whose
# headers claim 20000 x 17000 pixels: side by side, a 3-GB output.
mkdir "$scratch/long" "$scratch/tiles" "$scratch/big" "$scratch/longhome"
convert -size 1x1 xc:blue BMP3:"$scratch/tiles/tile_00000.bmp"
(cd "$scratch/tiles" && for ((i = 1; i < 25000; i++)); do printf -v n 'tile_%05d.bmp' "$i"; ln tile_00000.bmp "$n"; done)
/usr/bin/python3 - "$scratch/big" <<'PY'
import struct, sys
for i in (1, 2, 3):
    with open(f"{sys.argv[1]}/h{i}.bmp", "wb") as f:
        f.write(b"BM" + struct.pack("<IHHI", 54, 0, 0, 54) + struct.pack("<IiiHHIIiiII", 40, 20000, 17000, 1, 24, 0, 0, 0, 0, 0, 0))
PY
free=$(df --output=avail -B1 "$scratch" | tail -1)
if (( free > 4 * 1024 * 1024 * 1024 )); then
  run 1024x768x24 "$scratch/long.sh" "$program" "$build" "$scratch/long" "$scratch/longhome" "$scratch/common.sh" \
    "$scratch/tiles" "$scratch/big"
else
  echo "smoke: long work left out: $free bytes free, under the 4 GiB a join of 3 GB would need if it ran on"
fi

# The unprivileged user's folders: its own, inside a scratch folder it may enter.
users=$scratch/users
mkdir -p "$users/home/f" "$users/run"
for colour in c:blue a:red b:lime; do convert -size 4x3 "xc:${colour#*:}" BMP3:"$users/home/f/${colour%%:*}.bmp"; done
chmod 755 "$scratch" "$users"; chmod 700 "$users/run"
chown -R nobody "$users/home" "$users/run"
# A copy the user may run wherever the build lies: a clone inside a folder only root
# may enter would otherwise keep the program from it, as an installed one never is.
install -m 755 "$program" "$users/tessera"
run 1600x1200x24 "$scratch/nobody.sh" "$build" "$users" "$scratch/common.sh" "$users/tessera"
