#!/usr/bin/env bash
# Run-length inputs against the same pixels uncompressed: `tessera-cli join` of RLE8 and
# RLE4 tiles to their own depth and to 24 bits, beside the join of the same tiles stored
# as plain 8- and 4-bit rows, with callgrind's instruction count of each join. Target:
# every run-length join at most 1.5x its uncompressed twin.
# The tiles are flat art (bands, boxes and a few lines of one-pixel detail, so that runs
# and literal runs both occur), made here by tessera-cli itself from a 24-bit picture:
# the two forms of each depth hold the same indices in the same table.
# On demand only; nothing here runs in the test suite.
#
# usage: bench/run_length_depth_bench.sh [BUILD_DIR]      (default: build)
# env:   RUNS=5                          timed runs per command (hyperfine medians)
#        BENCH_ROOT=/tmp/tessera-bench   tiles and outputs
#        TILES=200                       tiles of 512 x 512 in each join, 20 to a row
#        CALLGRIND=1                     0 leaves out the instruction counts
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
build=${1:-$here/../build}
runs=${RUNS:-5}
tiles=${TILES:-200}
cli=$(tessera_cli "$build")
root=${BENCH_ROOT:-/tmp/tessera-bench}/run-length-depth
mkdir -p "$root"

source=$root/art24.bmp
[ -f "$source" ] || /usr/bin/python3 - "$source" <<'PY'
import random, struct, sys
w = h = 512
rnd = random.Random(27)
px = bytearray(w * h * 3)
def box(x0, y0, x1, y1, c):
    for y in range(y0, y1):
        row = y * w * 3
        for x in range(x0, x1):
            px[row + 3 * x:row + 3 * x + 3] = bytes(c)
for k in range(16):  # bands
    box(0, k * 32, w, k * 32 + 32, (rnd.randrange(256), rnd.randrange(256), rnd.randrange(256)))
for k in range(60):  # boxes
    x, y = rnd.randrange(w - 40), rnd.randrange(h - 40)
    box(x, y, x + rnd.randrange(4, 40), y + rnd.randrange(4, 40), (rnd.randrange(256), rnd.randrange(256), rnd.randrange(256)))
for y in range(0, h, 37):  # lines of one-pixel detail
    for x in range(w):
        px[y * w * 3 + 3 * x:y * w * 3 + 3 * x + 3] = bytes((rnd.randrange(256), rnd.randrange(256), rnd.randrange(256)))
rows = b"".join(bytes(px[(h - 1 - y) * w * 3:(h - y) * w * 3]) for y in range(h))
header = struct.pack("<2sIHHI", b"BM", 54 + len(rows), 0, 0, 54)
info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(rows), 0, 0, 0, 0)
open(sys.argv[1], "wb").write(header + info + rows)
PY
for depth in 8 4; do
  [ -f "$root/rle$depth.bmp" ] || "$cli" join --depth "$depth" --rle --yes -o "$root/rle$depth.bmp" "$source" >/dev/null
  [ -f "$root/plain$depth.bmp" ] || "$cli" join --depth "$depth" --yes -o "$root/plain$depth.bmp" "$source" >/dev/null
done
out=$root/out.bmp

# list FILE: the file named $tiles times.
list() { yes "$1" | head -n "$tiles" || true; }

# instructions FILE DEPTH: callgrind's count for the whole join of $tiles tiles.
instructions() {
  valgrind --tool=callgrind --callgrind-out-file="$root/callgrind.out" \
    "$cli" join --wrap 20 --depth "$2" --yes -o "$out" $(list "$1") 2>"$root/callgrind.log" >/dev/null
  awk '/Collected/ { print $4 }' "$root/callgrind.log"
}

status=0
echo "target: run-length <= 1.5x the same pixels uncompressed ($tiles tiles of 512 x 512)"
printf '%-6s %5s %11s %11s %8s %14s %14s %8s\n' input depth "plain s" "rle s" "rle/pl" "plain instr" "rle instr" "rle/pl"
for pair in "8 8" "8 24" "4 4" "4 24"; do
  set -- $pair
  in=$1 depth=$2
  hyperfine -N -w 1 -r "$runs" --prepare "rm -f $out" --export-json "$root/times.json" \
    "$cli join --wrap 20 --depth $depth --yes -o $out $(list "$root/plain$in.bmp" | tr '\n' ' ')" \
    "$cli join --wrap 20 --depth $depth --yes -o $out $(list "$root/rle$in.bmp" | tr '\n' ' ')" >/dev/null 2>&1
  read -r plain rle < <(/usr/bin/python3 -c 'import json, sys; r = json.load(open(sys.argv[1]))["results"]; print(r[0]["median"], r[1]["median"])' "$root/times.json")
  pi=- ri=- ir=-
  if [ "${CALLGRIND:-1}" = 1 ] && command -v valgrind >/dev/null; then
    pi=$(instructions "$root/plain$in.bmp" "$depth")
    ri=$(instructions "$root/rle$in.bmp" "$depth")
    ir=$(awk -v a="${ri//,/}" -v b="${pi//,/}" 'BEGIN { printf "%.2fx", a / b }')
  fi
  ratio=$(awk -v a="$rle" -v b="$plain" 'BEGIN { printf "%.2f", a / b }')
  printf 'RLE%-3s %5s %11.3f %11.3f %7sx %14s %14s %8s\n' "$in" "$depth" "$plain" "$rle" "$ratio" "$pi" "$ri" "$ir"
  awk -v r="$ratio" 'BEGIN { exit !(r <= 1.5) }' || status=1
done
rm -f "$out"
[ "$status" = 0 ] || echo "run_length_depth_bench.sh: over the target" >&2
exit "$status"
