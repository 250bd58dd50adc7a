#!/usr/bin/env bash
# Whether two builds of tessera-cli write the same bytes for tables chosen for the
# picture, as bench/same_output.sh does for the joins to fixed tables: after a change that
# should only make adaptive joins faster, every case here must give identical files (cmp).
#  - the palette benchmark's three pictures (photograph, 200- and 16-colour sheets) at
#    8, 4 and 1 bits, without and with dithering;
#  - sheets of two of them with margins, spacing, a background and columns, whose
#    composed strips are kept between counting and writing, and beyond the budget for
#    keeping them (three photographs in a row; three sheets in four cells), read twice;
#  - the side-by-side scenarios s1-s5 at their own depths (fixed tables), where made.
# On demand only; nothing here runs in the test suite.
#
# usage: bench/same_palette_output.sh OLD_CLI NEW_CLI
# env:   BENCH_ROOT=/tmp/tessera-bench   where the pictures and outputs go
# Prints one line per case and a summary; exits 1 when any case differs.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
old=$1
new=$2
root=${BENCH_ROOT:-/tmp/tessera-bench}
pictures=$root/palette
out=$root/same-palette-output
rm -rf "$out"
mkdir -p "$out"
[ -f "$pictures/.done" ] || { /usr/bin/python3 "$here/palette/make_pictures.py" "$pictures" && touch "$pictures/.done"; }

# compare NAME OPTION... -- INPUT...: both builds' joins of INPUTs, compared.
compare() {
  local name=$1
  shift
  local options=()
  while [ "$1" != -- ]; do options+=("$1"); shift; done
  shift
  "$old" join --yes "${options[@]}" -o "$out/$name-old.bmp" "$@" >/dev/null
  "$new" join --yes "${options[@]}" -o "$out/$name-new.bmp" "$@" >/dev/null
  tally "$name" cmp -s "$out/$name-old.bmp" "$out/$name-new.bmp"
  rm -f "$out/$name-old.bmp" "$out/$name-new.bmp"
}

for picture in photo sprites art16; do
  for depth in 8 4 1; do
    compare "$picture-$depth" --palette adaptive --depth "$depth" -- "$pictures/$picture.bmp"
    compare "$picture-$depth-dithered" --palette adaptive --dither --depth "$depth" -- "$pictures/$picture.bmp"
  done
done
sheet=(--margin 3 --spacing 5 --background '#FF00FF' --wrap 2 --order columns)
for depth in 8 4 1; do
  for dither in none fs; do
    flags=(--palette adaptive --depth "$depth")
    [ "$dither" = fs ] && flags+=(--dither)
    compare "sheet-kept-$depth-$dither" "${flags[@]}" "${sheet[@]}" -- "$pictures/sprites.bmp" "$pictures/art16.bmp"
    compare "sheet-kept-mixed-$depth-$dither" "${flags[@]}" "${sheet[@]}" -- "$pictures/photo.bmp" "$pictures/photo.bmp"
    compare "two-passes-$depth-$dither" "${flags[@]}" -- "$pictures/photo.bmp" "$pictures/photo.bmp" "$pictures/photo.bmp"
    compare "two-passes-sheet-$depth-$dither" "${flags[@]}" "${sheet[@]}" -- "$pictures/sprites.bmp" "$pictures/sprites.bmp" "$pictures/art16.bmp"
  done
done
for s in s1 s2 s3 s4 s5; do
  [ -f "$root/$s/scenario.env" ] || continue
  # shellcheck disable=SC1090
  . "$root/$s/scenario.env"
  wrap=()
  [ -n "$WRAP" ] && wrap=(--wrap "$WRAP")
  compare "$s-$DEPTH" --depth "$DEPTH" "${wrap[@]}" -- "$root/$s"/img*.bmp
done
tally_end
