#!/usr/bin/env bash
# Times `find ... -print0 | tessera-cli join --files-from - -0 --wrap 300` on 10,000
# and on 100,000 tiles of 8 x 8 pixels: the time must grow in proportion to the count,
# 100,000 taking at most 12 times as long as 10,000. Each join's output is then checked
# tile by tile with Pillow. On demand only; nothing here runs in the test suite.
#
# usage: bench/files_from_bench.sh [BUILD_DIR]     (default: build)
# env:   RUNS=5, BENCH_ROOT=/tmp/tessera-bench
# Needs hyperfine, GNU time and /usr/bin/python3 with Pillow (bash scripts/setup.sh).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
build=${1:-$here/../build}
runs=${RUNS:-5}
cli=$(tessera_cli "$build")
root=${BENCH_ROOT:-/tmp/tessera-bench}/files-from
mkdir -p "$root"

# COUNT tiles named tile000000.bmp ..., 8 x 8 at 24 bits, each one colour that its
# number gives, so that the output shows where every tile went.
make_tiles() {
  local count=$1 dir=$root/$1
  [ -f "$dir/.done" ] && return
  rm -rf "$dir" && mkdir -p "$dir"
  /usr/bin/python3 - "$dir" "$count" <<'PY'
import struct, sys
folder, count = sys.argv[1], int(sys.argv[2])
for i in range(count):
    rgb = (i * 2654435761) & 0xFFFFFF
    row = bytes((rgb & 0xFF, rgb >> 8 & 0xFF, rgb >> 16)) * 8  # B, G, R; 24 bytes, no padding
    pixels = row * 8
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, 8, 8, 1, 24, 0, len(pixels), 0, 0, 0, 0)
    with open(f"{folder}/tile{i:06d}.bmp", "wb") as f:
        f.write(header + info + pixels)
PY
  touch "$dir/.done"
}

# The output of the join of COUNT tiles in name order: every tile in its cell.
verify() {
  local count=$1
  find "$root/$count" -name '*.bmp' -print0 | sort -z |
    "$cli" join --files-from - -0 --wrap 300 --yes -o "$root/check.bmp" >/dev/null
  /usr/bin/python3 - "$root/check.bmp" "$count" <<'PY'
import sys
from PIL import Image
path, count = sys.argv[1], int(sys.argv[2])
image = Image.open(path).convert("RGB")
rows = -(-count // 300)
assert image.size == (300 * 8, rows * 8), f"{path}: {image.size}, not {(2400, rows * 8)}"
pixels = image.load()
for i in range(count):
    rgb = (i * 2654435761) & 0xFFFFFF
    x, y = i % 300 * 8, i // 300 * 8
    for dx, dy in ((0, 0), (7, 7)):
        got = pixels[x + dx, y + dy]
        if got != (rgb >> 16, rgb >> 8 & 0xFF, rgb & 0xFF):
            sys.exit(f"tile {i}: {got} at {x + dx},{y + dy}")
print(f"{count} tiles: every tile in its cell")
PY
  rm -f "$root/check.bmp"
}

declare -A median peak
for count in 10000 100000; do
  make_tiles "$count"
  out=$root/out-$count.bmp
  join="find $root/$count -name '*.bmp' -print0 | $cli join --files-from - -0 --wrap 300 --yes -o $out"
  rm -f "$out"
  /usr/bin/time -f %M -o "$root/peak-$count" bash -c "$join" >/dev/null
  peak[$count]=$(awk '{ printf "%.1f", $1 / 1024 }' "$root/peak-$count")
  hyperfine -w 1 -r "$runs" --style basic --prepare "rm -f $out" --export-json "$root/$count.json" -n "$count tiles" "$join"
  median[$count]=$(hyperfine_median "$root/$count.json")
  verify "$count"
  rm -f "$out"
done

ratio=$(awk -v a="${median[100000]}" -v b="${median[10000]}" 'BEGIN { printf "%.1f", a / b }')
printf '%-8s %10s %10s\n' tiles "median s" "peak MiB"
for count in 10000 100000; do
  printf '%-8s %10s %10s\n' "$count" "${median[$count]}" "${peak[$count]}"
done
echo "100,000 / 10,000: ${ratio}x (target: at most 12x)"
awk -v r="$ratio" 'BEGIN { exit !(r <= 12) }' || { echo "files_from_bench.sh: over the target" >&2; exit 1; }
