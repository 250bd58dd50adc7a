#!/usr/bin/env bash
# Times `tessera-cli join` of N tiles of 32 x 32 pixels at 24 bits in one row (no
# wrap) against the same tiles wrapped 300 to a row, for N = 2,000 to 100,000. A row
# of more tiles than may stay open is composed in bands of whole tiles, so its time
# follows the work as the grid's does. Targets: the row within 1.3x of the grid at
# every N, and the row of 100,000 at most 11x the row of 10,000. On demand only.
#
# usage: bench/long_row_bench.sh [BUILD_DIR] [N ...]   (default: build; the six counts)
# env:   RUNS=3, BENCH_ROOT=/tmp/tessera-bench
# Needs hyperfine and /usr/bin/python3 (bash scripts/setup.sh --bench).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
build=${1:-$here/../build}
shift || true
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(2000 5000 10000 20000 50000 100000)
runs=${RUNS:-3}
cli=$(tessera_cli "$build")
root=${BENCH_ROOT:-/tmp/tessera-bench}/long-row
mkdir -p "$root"

# 100,000 tiles named tile000000.bmp ..., each one colour that its number gives; a
# join of N takes the first N of the list.
if [ ! -f "$root/tiles/.done" ]; then
  rm -rf "$root/tiles" && mkdir -p "$root/tiles"
  /usr/bin/python3 - "$root/tiles" 100000 <<'PY'
import struct, sys
folder, count = sys.argv[1], int(sys.argv[2])
for i in range(count):
    rgb = (i * 2654435761) & 0xFFFFFF
    pixels = bytes((rgb & 0xFF, rgb >> 8 & 0xFF, rgb >> 16)) * 32 * 32  # rows of 96 bytes, no padding
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, 32, 32, 1, 24, 0, len(pixels), 0, 0, 0, 0)
    with open(f"{folder}/tile{i:06d}.bmp", "wb") as f:
        f.write(header + info + pixels)
PY
  touch "$root/tiles/.done"
fi

declare -A row grid
status=0
for n in "${counts[@]}"; do
  ls "$root/tiles" | sed -n "/\.bmp$/p" | sed -n "1,${n}s|^|$root/tiles/|p" > "$root/list-$n"
  for shape in row grid; do
    wrap=""
    [ "$shape" = grid ] && wrap="--wrap 300"
    out=$root/out.bmp
    hyperfine -w 1 -r "$runs" --style basic --prepare "rm -f $out" --export-json "$root/$shape-$n.json" \
      -n "$n tiles, $shape" "$cli join --files-from $root/list-$n $wrap --yes -o $out" >/dev/null
    median=$(hyperfine_median "$root/$shape-$n.json")
    if [ "$shape" = row ]; then row[$n]=$median; else grid[$n]=$median; fi
  done
  rm -f "$root/out.bmp"
done

printf '%-8s %10s %10s %8s\n' tiles "row s" "grid s" "row/grid"
for n in "${counts[@]}"; do
  ratio=$(awk -v a="${row[$n]}" -v b="${grid[$n]}" 'BEGIN { printf "%.2f", a / b }')
  printf '%-8s %10s %10s %8s\n' "$n" "${row[$n]}" "${grid[$n]}" "$ratio"
  awk -v r="$ratio" 'BEGIN { exit !(r <= 1.3) }' || status=1
done
echo "target: the row within 1.3x of the grid at every count"
if [ -n "${row[10000]:-}" ] && [ -n "${row[100000]:-}" ]; then
  growth=$(awk -v a="${row[100000]}" -v b="${row[10000]}" 'BEGIN { printf "%.1f", a / b }')
  echo "row of 100,000 / row of 10,000: ${growth}x (target: at most 11x)"
  awk -v r="$growth" 'BEGIN { exit !(r <= 11) }' || status=1
fi
[ "$status" = 0 ] || echo "long_row_bench.sh: over a target" >&2
exit "$status"
