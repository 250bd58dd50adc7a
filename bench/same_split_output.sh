#!/usr/bin/env bash
# Whether two builds of tessera-cli split sheets into the same tiles: after a change
# that should only make splits faster, every case must give the same file names and
# identical files (cmp). Sheets made by OLD at 32, 24, 16, 8, 4 and 1 bits, bottom-up
# and top-down, from tiles of 37 x 23 (cells that start inside bytes), with and
# without a margin and spacing, with empty cells; split in rows and in columns, with
# and without --skip-empty; and a sheet of 400 cells, so that bands follow each other.
# On demand only; nothing here runs in the test suite.
#
# usage: bench/same_split_output.sh OLD_CLI NEW_CLI
# env:   BENCH_ROOT=/tmp/tessera-bench   where the sheets and tiles go
# Prints one line per case that differs and a summary; exits 1 when any case differs.
set -euo pipefail
. "$(cd "$(dirname "$0")" && pwd)/lib.sh"
old=$1
new=$2
root=${BENCH_ROOT:-/tmp/tessera-bench}/same-split
rm -rf "$root"
mkdir -p "$root/in"

/usr/bin/python3 - "$root/in" "$(dirname "$0")" <<'PY'
import random, sys
sys.path.insert(0, sys.argv[2])
from bmp_tiles import write_24bit
random.seed(28)
w, h = 37, 23
def tile(name, pixel):
    write_24bit(f"{sys.argv[1]}/{name}.bmp", w, h, pixel)
tile("t0", lambda x, y: [random.randrange(256) for _ in range(3)])
tile("t1", lambda x, y: [x * 7 % 256, y * 11 % 256, (x + y) * 5 % 256])
tile("t2", lambda x, y: [40, 80, 120])  # one colour: an empty cell for --skip-empty
tile("t3", lambda x, y: [(x * 255) // (w - 1)] * 3)
PY
tiles=()
for n in $(seq 0 13); do tiles+=("$root/in/t$((n % 4)).bmp"); done
many=()
for n in $(seq 0 399); do many+=("$root/in/t$((n % 4)).bmp"); done

# split_case NAME SHEET ARGS...: both builds split SHEET with ARGS; names and bytes compared.
split_case() {
  local name=$1 sheet=$2
  shift 2
  rm -rf "$root/old" "$root/new"
  mkdir -p "$root/old" "$root/new"
  "$old" split "$sheet" "$@" -o "$root/old/t%04d.bmp" >/dev/null 2>"$root/old.err" || true
  "$new" split "$sheet" "$@" -o "$root/new/t%04d.bmp" >/dev/null 2>"$root/new.err" || true
  local ok=1 f
  [ -n "$(ls "$root/old")" ] || { echo "no tiles: $name: $(head -c 200 "$root/old.err")"; ok=0; }
  [ "$(ls "$root/old")" = "$(ls "$root/new")" ] || ok=0
  cmp -s "$root/old.err" "$root/new.err" || ok=0
  for f in "$root"/old/*; do
    [ -e "$f" ] || continue
    cmp -s "$f" "$root/new/$(basename "$f")" || ok=0
  done
  tally "$name" [ "$ok" = 1 ]
}

for depth in 32 24 16 8 4 1; do
  for rows in bottom-up top-down; do
    for layout in plain spaced; do
      gaps=()
      [ "$layout" = spaced ] && gaps=(--margin 1 --spacing 2)
      sheet=$root/in/sheet-$depth-$rows-$layout.bmp
      "$old" join --depth "$depth" --rows "$rows" --wrap 5 "${gaps[@]}" --yes -o "$sheet" "${tiles[@]}" >/dev/null
      for order in rows columns; do
        for empty in keep skip; do
          skip=()
          [ "$empty" = skip ] && skip=(--skip-empty)
          split_case "$depth bits, $rows, $layout, $order, $empty" "$sheet" --tile 37x23 "${gaps[@]}" \
            --order "$order" "${skip[@]}"
        done
      done
    done
  done
  sheet=$root/in/many-$depth.bmp
  "$old" join --depth "$depth" --wrap 20 --margin 1 --spacing 2 --yes -o "$sheet" "${many[@]}" >/dev/null
  split_case "$depth bits, 400 cells" "$sheet" --tile 37x23 --margin 1 --spacing 2
  split_case "$depth bits, 400 cells, columns, skip-empty" "$sheet" --tile 37x23 --margin 1 --spacing 2 \
    --order columns --skip-empty
done
rm -rf "$root"
tally_end
