#!/usr/bin/env bash
# Starts the real program under Xvfb, waits for its window, takes a screenshot to
# BUILD_DIR/smoke.png, quits through the File menu answering the quit question
# Yes, and checks that the program exits with code 0.
#   bash tests/ui/smoke.sh BUILD_DIR
set -euo pipefail

build=${1:?usage: smoke.sh BUILD_DIR}
build=$(cd "$build" && pwd)
program=$build/app/tessera
[[ -x $program ]] || { echo "smoke: $program not built" >&2; exit 1; }
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}

inner=$(mktemp)
trap 'rm -f "$inner"' EXIT
cat >"$inner" <<'INNER'
set -u
program=$1 shot=$2
unset QT_QPA_PLATFORM
"$program" & pid=$!
fail() { echo "smoke: $*" >&2; kill "$pid" 2>/dev/null; exit 1; }

id=$(timeout 20 xdotool search --sync --onlyvisible --name '^Tessera$' | head -1) || true
[[ -n $id ]] || fail "no window named Tessera within 20 s"
sleep 0.5
import -window "$id" "$shot" || fail "screenshot failed"

# No window manager here: give the window the keyboard, then File > Tesseraの終了(X).
xdotool windowfocus --sync "$id"
xdotool key --clearmodifiers alt+f
sleep 0.3
xdotool key x
sleep 0.5
# The quit question is up: はい(Y).
xdotool key alt+y

for _ in $(seq 100); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "still running 10 s after the quit question was answered Yes"
wait "$pid"; code=$?
[[ $code -eq 0 ]] || fail "exit code $code"
echo "smoke: window shown, quit answered Yes, exit code 0"
INNER

timeout 60 xvfb-run -a -s '-screen 0 1024x768x24' bash "$inner" "$program" "$build/smoke.png"
