#!/usr/bin/env bash
# The real window under Wine, as a Windows user meets it: started in a folder of its
# own, two files added through the system's open dialog (Wine's, standing in for
# Windows's: both names typed in quotes, as Windows's dialog takes them), the join run
# with the start button, its output compared byte for byte with the Linux command
# line's, the success box confirmed, the window closed with Alt+F4 and the quit
# question answered with Enter: exit code 0. Needs DISPLAY (run.sh starts Xvfb) and
# WINEPREFIX. Screenshots for eyes go to WORK_DIR/smoke-*.png.
#   bash tests/windows/smoke.sh APP_FOLDER LINUX_CLI WORK_DIR
set -euo pipefail
app=$1 linux_cli=$2 work=$3
mkdir -p "$work"
cd "$work"
openbox >/dev/null 2>&1 &
wm=$!
pid=
cleanup() { [[ -n $pid ]] && kill "$pid" 2>/dev/null; kill "$wm" 2>/dev/null || true; }
trap cleanup EXIT
fail() { import -window root "$work/smoke-failed.png" 2>/dev/null || true; echo "windows smoke: $*" >&2; exit 1; }

/usr/bin/python3 - <<'PY'
from PIL import Image
for name, colour in (("a.bmp", (200, 30, 30)), ("b.bmp", (30, 30, 200))):
    img = Image.new("RGB", (37, 21), colour)
    img.putpixel((3, 4), (255, 255, 0))
    img.save(name)
PY

# A window shown under the exact title $1, within 30 s.
window_named() {
  local w=
  for _ in $(seq 60); do
    w=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | tail -1) && [[ -n $w ]] && break
    sleep 0.5
  done
  [[ -n $w ]] || fail "no window titled '$1'"
  echo "$w"
}

timeout 300 wine "$app/tessera.exe" >"$work/window.log" 2>&1 &
pid=$!
main=$(window_named Tessera)
eval "$(xdotool getwindowgeometry --shell "$main")"  # X, Y: the client area's corner
import -window root "$work/smoke-start.png"

# The open button, then Windows's own dialog ("開く" in Japanese).
xdotool mousemove $((X + 27)) $((Y + 19)) click 1
dialog=$(window_named 開く)
xdotool windowactivate --sync "$dialog" 2>/dev/null || true
xdotool type --delay 30 '"a.bmp" "b.bmp"'
xdotool key Return
sleep 2
import -window root "$work/smoke-added.png"

# The start button: the join writes OUTPUT.BMP in the working folder.
xdotool mousemove $((X + 25)) $((Y + 306)) click 1
box=$(window_named 確認)
[[ -f OUTPUT.BMP ]] || fail "the join wrote no OUTPUT.BMP"
"$linux_cli" join --yes -o linux.bmp a.bmp b.bmp >/dev/null
cmp OUTPUT.BMP linux.bmp || fail "the window's output differs from the Linux command line's"
xdotool windowactivate --sync "$box" 2>/dev/null || true
xdotool key Return
sleep 1

# Closing asks whether to quit; Enter answers with its default, Yes.
xdotool windowactivate --sync "$main" 2>/dev/null || true
xdotool key alt+F4
question=$(window_named 確認)
xdotool windowactivate --sync "$question" 2>/dev/null || true
xdotool key Return
code=0
wait "$pid" || code=$?
pid=
((code == 0)) || fail "the window exited with $code"
echo "windows smoke: the window added two files, joined them as Linux does and quit with 0"
