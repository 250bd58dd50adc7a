#!/usr/bin/env bash
# Times `tessera-cli join` on run-length inputs whose rows are decoded in many pieces:
#  - one RLE8 tile of 1000 x 1000 one-pixel runs listed 257 times in a row (more than
#    may stay open) against the same tile listed 256 times: target, at most 1.3x;
#  - one RLE8 file of 0x3FFFFFFF x 1 pixels whose row, far wider than a strip, is read
#    in segments: 8,388,608 one-pixel runs (16 MB) against runs of 255 over the whole
#    row; target, at most 1.5x.
# Every row is decoded once, whatever the strips and segments cut it into. The files
# are made here. On demand only; nothing here runs in the test suite.
#
# usage: bench/run_length_bench.sh [BUILD_DIR]     (default: build)
# env:   RUNS=3, BENCH_ROOT=/tmp/tessera-bench
# Needs hyperfine and /usr/bin/python3 (bash scripts/setup.sh --bench).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
build=${1:-$here/../build}
runs=${RUNS:-3}
cli=$(tessera_cli "$build")
root=${BENCH_ROOT:-/tmp/tessera-bench}/run-length
mkdir -p "$root"

# make WIDTH HEIGHT RUN PIXELS PATH: an RLE8 picture whose rows hold runs of RUN pixels
# of indices 1 and 2 in turn, PIXELS of them a row, then the end of the row (the end of
# the picture after the last).
make() {
  [ -f "$5" ] && return
  /usr/bin/python3 - "$@" <<'PY'
import struct, sys
width, height, run, pixels, path = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), sys.argv[5]
codes = bytearray()
for k in range(pixels // run):
    codes += bytes((run, 1 + k % 2))
row = bytes(codes)
data = bytearray()
for y in range(height):
    data += row
    data += b"\0\1" if y == height - 1 else b"\0\0"
table = b"".join(struct.pack("<BBBB", i * 40, 255 - i * 40, i * 90 % 256, 0) for i in range(4))
offset = 14 + 40 + len(table)
header = struct.pack("<2sIHHI", b"BM", offset + len(data), 0, 0, offset)
info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 1, len(data), 0, 0, 4, 0)
with open(path, "wb") as f:
    f.write(header + info + table + data)
PY
}

make 1000 1000 1 1000 "$root/tile.bmp"
make $((0x3FFFFFFF)) 1 1 8388608 "$root/short-runs.bmp"
make $((0x3FFFFFFF)) 1 255 $((0x3FFFFFFF / 255 * 255)) "$root/long-runs.bmp"

# time NAME ARGS...: the median of a join into $root/out.bmp, in seconds.
time_join() {
  local name=$1
  shift
  hyperfine -w 0 -r "$runs" --style basic --prepare "rm -f $root/out.bmp" --export-json "$root/$name.json" \
    -n "$name" "$cli join --yes --depth 24 -o $root/out.bmp $*" >/dev/null
  hyperfine_median "$root/$name.json"
}

status=0
t256=$(time_join tile-256 $(yes "$root/tile.bmp" | head -n 256 || true))
t257=$(time_join tile-257 $(yes "$root/tile.bmp" | head -n 257 || true))
short=$(time_join short-runs "$root/short-runs.bmp")
long=$(time_join long-runs "$root/long-runs.bmp")
rm -f "$root/out.bmp"

printf '%-44s %10s\n' case "median s"
printf '%-44s %10s\n' "1000 x 1000 one-pixel runs, listed 256 times" "$t256" \
  "1000 x 1000 one-pixel runs, listed 257 times" "$t257" \
  "0x3FFFFFFF x 1, 8,388,608 one-pixel runs" "$short" \
  "0x3FFFFFFF x 1, runs of 255" "$long"
r1=$(awk -v a="$t257" -v b="$t256" 'BEGIN { printf "%.2f", a / b }')
r2=$(awk -v a="$short" -v b="$long" 'BEGIN { printf "%.2f", a / b }')
echo "257 / 256 listings: ${r1}x (target: at most 1.3x)"
echo "one-pixel runs / long runs: ${r2}x (target: at most 1.5x)"
awk -v r="$r1" 'BEGIN { exit !(r <= 1.3) }' || status=1
awk -v r="$r2" 'BEGIN { exit !(r <= 1.5) }' || status=1
[ "$status" = 0 ] || echo "run_length_bench.sh: over a target" >&2
exit "$status"
