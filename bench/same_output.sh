#!/usr/bin/env bash
# Whether two builds of tessera-cli write the same bytes: after a change that should
# only make joins faster, every case here must give identical files (cmp). Inputs at
# 24, 16, 15, 8, 4 and 1 bits, bottom-up and top-down, RLE8 and RLE4, and one list
# mixing these (made by OLD from noise and gradients, tiles of odd widths so that
# tiles start inside output bytes), joined to 4 and 1 bits, without and with
# dithering (Floyd-Steinberg and ordered), in one row and wrapped after 2, and as a
# sheet (margin, spacing, filled by columns, a background).
# On demand only; nothing here runs in the test suite.
#
# usage: bench/same_output.sh OLD_CLI NEW_CLI
# env:   BENCH_ROOT=/tmp/tessera-bench   where the inputs and outputs go
#        OUT_DEPTHS='4 1'                the output depths
#        TILE=37x23                      the tiles' size: large ones (301x211) give strips
#                                        that the join's threads share
# Prints one line per case and a summary; exits 1 when any case differs.
set -euo pipefail
. "$(cd "$(dirname "$0")" && pwd)/lib.sh"
old=$1
new=$2
root=${BENCH_ROOT:-/tmp/tessera-bench}/same-output
rm -rf "$root"
mkdir -p "$root/in" "$root/out"

# Five 24-bit tiles of 37 x 23: noise, gradients over every channel, and the fixed
# tables' own colours with their neighbours, where the nearest entry changes.
/usr/bin/python3 - "$root/in" "${TILE:-37x23}" "$(dirname "$0")" <<'PY'
import random, sys
sys.path.insert(0, sys.argv[3])
from bmp_tiles import write_24bit
random.seed(27)
w, h = map(int, sys.argv[2].split("x"))
levels = [0, 1, 63, 64, 65, 95, 96, 127, 128, 129, 159, 160, 191, 192, 193, 223, 224, 254, 255]
def tile(name, pixel):
    write_24bit(f"{sys.argv[1]}/{name}.bmp", w, h, pixel)
tile("t0", lambda x, y: [random.randrange(256) for _ in range(3)])
tile("t1", lambda x, y: [x * 7 % 256, y * 11 % 256, (x + y) * 5 % 256])
tile("t2", lambda x, y: [random.choice(levels) for _ in range(3)])
tile("t3", lambda x, y: [(x * 255) // (w - 1)] * 3)
tile("t4", lambda x, y: [random.choice(levels), y * 11 % 256, random.randrange(256)])
PY

for t in t0 t1 t2 t3 t4; do
  for depth in 24 16 15 8 4 1; do
    "$old" join --depth "$depth" --yes -o "$root/in/$t-$depth.bmp" "$root/in/$t.bmp" >/dev/null
    "$old" join --depth "$depth" --rows top-down --yes -o "$root/in/$t-$depth-td.bmp" "$root/in/$t.bmp" >/dev/null
  done
  for depth in 8 4; do
    "$old" join --depth "$depth" --rle --yes -o "$root/in/$t-$depth-rle.bmp" "$root/in/$t.bmp" >/dev/null
  done
done

for in_set in 24 16 15 8 4 1 24-td 16-td 15-td 8-td 4-td 1-td 8-rle 4-rle mixed; do
  if [ "$in_set" = mixed ]; then
    inputs=("$root"/in/t0-24.bmp "$root"/in/t1-8-td.bmp "$root"/in/t2-4-rle.bmp "$root"/in/t3-1.bmp
            "$root"/in/t4-16-td.bmp)
  else
    inputs=("$root"/in/t?-"$in_set".bmp)
  fi
  in_depth=$in_set
  for out_depth in ${OUT_DEPTHS:-4 1}; do
    for dither in none floyd-steinberg ordered; do
      for wrap in 0 2 sheet; do
        options=(--depth "$out_depth")
        [ "$dither" != none ] && options+=(--dither "$dither")
        [ "$wrap" = 2 ] && options+=(--wrap 2)
        [ "$wrap" = sheet ] && options+=(--wrap 3 --margin 3 --spacing 5 --order columns --background '#123456')
        name="$in_depth-to-$out_depth-$dither-wrap$wrap"
        "$old" join "${options[@]}" --yes -o "$root/out/$name-old.bmp" "${inputs[@]}" >/dev/null
        "$new" join "${options[@]}" --yes -o "$root/out/$name-new.bmp" "${inputs[@]}" >/dev/null
        tally "$name" cmp -s "$root/out/$name-old.bmp" "$root/out/$name-new.bmp"
      done
    done
  done
done
tally_end
