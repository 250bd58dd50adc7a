#!/usr/bin/env bash
# Every output of the Windows command line is byte for byte the Linux one's: every
# depth, both tables at 8, 4 and 1 bits, with and without dithering, on pictures of
# many colours (which take libimagequant's table) and of few (written exactly).
#   bash tests/windows/same_bytes.sh LINUX_CLI WINDOWS_CLI WORK_DIR
set -euo pipefail
linux=$1 windows=$2 work=$3
mkdir -p "$work"
cd "$work"
/usr/bin/python3 - <<'PY'
from PIL import Image
import random
random.seed(25)
w, h = 61, 37
for n in range(3):
    img = Image.new("RGB", (w, h))
    img.putdata([((x * 255 // w + 80 * n) % 256, (y * 255 // h) % 256,
                  (x * y + random.randrange(64) + 40 * n) % 256) for y in range(h) for x in range(w)])
    img.save(f"many{n}.bmp")
few = Image.new("RGB", (w, h))
few.putdata([[(200, 10, 10), (10, 200, 10), (10, 10, 200)][(x // 7 + y // 5) % 3] for y in range(h) for x in range(w)])
few.save("few.bmp")
PY
failed=0 compared=0
run_case() {  # NAME OPTIONS...
  local name=$1; shift
  "$linux" join --yes "$@" -o "linux-$name.bmp" many0.bmp many1.bmp many2.bmp few.bmp >/dev/null
  timeout 120 wine "$windows" join --yes "$@" -o "windows-$name.bmp" many0.bmp many1.bmp many2.bmp few.bmp >/dev/null
  compared=$((compared + 1))
  if ! cmp -s "linux-$name.bmp" "windows-$name.bmp"; then
    echo "same_bytes: join $* differs between Linux and Windows" >&2
    failed=1
  fi
}
for depth in 32 24 16 15 8 4 1; do
  run_case "d$depth" --depth "$depth" --wrap 2
  case $depth in 32|24) continue ;; esac
  run_case "d$depth-dither" --depth "$depth" --dither
  case $depth in 16|15) continue ;; esac
  run_case "d$depth-adaptive" --depth "$depth" --palette adaptive --wrap 3
  run_case "d$depth-adaptive-dither" --depth "$depth" --palette adaptive --dither
done
echo "same_bytes: $compared joins compared, Linux and Windows"
exit $failed
