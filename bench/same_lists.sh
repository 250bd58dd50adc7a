#!/usr/bin/env bash
# Whether two builds of tessera-cli give the same results for long lists, which are
# opened by several threads: the same bytes (cmp), or the same messages and exit code
# where a join fails. The cases: the 4096-tile sheet of sheets_bench.sh, the joins
# s1-s5 of small_join_bench.sh, each BMP of tests/data/bmpsuite listed 1100 times (at
# 32 and 8 bits, wrapped after 20), and lists of 1100 tiles with a broken input (a
# missing file, a folder, a file that is no BMP, one whose table is cut short) at
# several places. On demand only; nothing here runs in the test suite.
#
# usage: bench/same_lists.sh OLD_CLI NEW_CLI
# env:   BENCH_ROOT=/tmp/tessera-bench   where the inputs and outputs go
# Prints a line for each case that differs and a summary; exits 1 when any differs.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
old=$1
new=$2
bench_root=${BENCH_ROOT:-/tmp/tessera-bench}
root=$bench_root/same-lists
rm -rf "$root"
mkdir -p "$root/out"

# runs_alike OLD_STATUS NEW_STATUS: the two runs left the same exit code, messages and output.
runs_alike() {
  [ "$1" = "$2" ] && cmp -s "$root/out/old.err" "$root/out/new.err" &&
    cmp -s "$root/out/old.out" "$root/out/new.out" &&
    { [ ! -e "$root/out/old.bmp" ] && [ ! -e "$root/out/new.bmp" ] ||
      cmp -s "$root/out/old.bmp" "$root/out/new.bmp"; }
}

# compare NAME ARGUMENT...: both builds run `join ARGUMENT... -o OUT`; their outputs,
# standard output and error (with OUT's name made one) and exit codes compared.
compare() {
  local name=$1
  shift
  local status_old=0 status_new=0
  "$old" join --yes "$@" -o "$root/out/old.bmp" >"$root/out/old.out" 2>"$root/out/old.err" || status_old=$?
  "$new" join --yes "$@" -o "$root/out/new.bmp" >"$root/out/new.out" 2>"$root/out/new.err" || status_new=$?
  sed -i "s|$root/out/old.bmp|OUT|g" "$root/out/old.err" "$root/out/old.out"
  sed -i "s|$root/out/new.bmp|OUT|g" "$root/out/new.err" "$root/out/new.out"
  tally "$name (exit $status_old and $status_new)" runs_alike "$status_old" "$status_new"
  rm -f "$root/out/old.bmp" "$root/out/new.bmp"
}

sheets=$bench_root/sheets
mkdir -p "$sheets/ppm"
[ -f "$sheets/.tiles" ] || { /usr/bin/python3 "$here/sheets/make_tiles.py" "$sheets" && touch "$sheets/.tiles"; }
compare sheet --files-from "$sheets/list" --wrap 64 --spacing 2 --margin 1 --depth 8 --palette keep
compare sheet-24 --files-from "$sheets/list" --wrap 64 --depth 24

for s in s1 s2 s3 s4 s5; do
  [ -f "$bench_root/$s/scenario.env" ] ||
    /usr/bin/python3 "$here/side_by_side/make-corpus.py" --root "$bench_root" "$s" >/dev/null
  # shellcheck disable=SC1090
  . "$bench_root/$s/scenario.env"
  wrapped=()
  [ -n "$WRAP" ] && wrapped=(--wrap "$WRAP")
  compare "$s" "${wrapped[@]}" --depth "$DEPTH" "$bench_root/$s"/img*.bmp
done

for file in "$here"/../tests/data/bmpsuite/*/*.bmp; do
  for ((i = 0; i < 1100; i++)); do echo "$file"; done >"$root/list"
  for depth in 32 8; do
    compare "$(basename "$file") x1100 to $depth" --files-from "$root/list" --wrap 20 --depth "$depth"
  done
done

# 1100 tiles, one of them broken at each of several places, and a missing file after it.
tiles=$root/tiles
mkdir -p "$tiles/folder.bmp"
/usr/bin/python3 - "$tiles" <<'PY'
import struct, sys
def bmp(bits, colours, pixels):
    table = bytes(4 * colours)
    head = struct.pack("<2sIHHI", b"BM", 54 + len(table) + len(pixels), 0, 0, 54 + len(table))
    return head + struct.pack("<IiiHHIIiiII", 40, 2, 2, 1, bits, 0, len(pixels), 0, 0, colours, 0) + table + pixels
for i in range(1100):
    open(f"{sys.argv[1]}/{i}.bmp", "wb").write(bmp(24, 0, bytes([i % 256, 7, 9]) * 2 + bytes(2) + bytes(8)))
open(f"{sys.argv[1]}/cut.bmp", "wb").write(bmp(8, 256, bytes(8))[:154])
open(f"{sys.argv[1]}/text.bmp", "w").write("not a BMP at all")
PY
for broken in missing.bmp folder.bmp text.bmp cut.bmp; do
  for at in 0 1 500 1023 1024 1099; do
    for ((i = 0; i < 1100; i++)); do
      if [ "$i" = "$at" ]; then echo "$tiles/$broken"
      elif [ "$i" = $((at + 3)) ]; then echo "$tiles/also-missing.bmp"
      else echo "$tiles/$i.bmp"; fi
    done >"$root/list"
    compare "$broken at $at" --files-from "$root/list" --wrap 20
  done
done

tally_end
