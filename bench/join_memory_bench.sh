#!/usr/bin/env bash
# Time and peak memory of `tessera-cli join` on three 6000 x 6000 24-bit tiles (108 MB
# each): in a row at 32, 24 and 8 bits per pixel, and as a column (--wrap 1) at 24,
# with the side-by-side benchmark's floor program timed beside the 24-bit row.
# Targets: every peak at most 64 MiB; the 24-bit row at most 1.5x the floor's time.
# On demand only; nothing here runs in the test suite.
#
# usage: bench/join_memory_bench.sh [BUILD_DIR]      (default: build)
# env:   RUNS=5                  timed runs per case, after one warm-up run
#        BENCH_ROOT=/tmp/tessera-bench   the tiles and outputs go to BENCH_ROOT/join-6000
#        FLOOR=path/to/floor     the floor program to time; by default the one built
#                                from side_by_side/floor.c, when that is here
# Every run removes the output first, so each one writes a new file. Peak memory is
# GNU time's maximum resident set size of one run; times are hyperfine's medians.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
build=${1:-$here/../build}
runs=${RUNS:-5}
cli=$(tessera_cli "$build")
dir=${BENCH_ROOT:-/tmp/tessera-bench}/join-6000
mkdir -p "$dir"
if [ ! -f "$dir/.done" ]; then
  # Gradients and noise, a different mix per tile, written as plain bottom-up 24-bit BMPs.
  /usr/bin/python3 "$here/six_thousand_tiles.py" "$dir"
  touch "$dir/.done"
fi
inputs=("$dir"/tile0.bmp "$dir"/tile1.bmp "$dir"/tile2.bmp)
floor=${FLOOR:-}
if [ -z "$floor" ] && [ -f "$here/side_by_side/floor.c" ]; then
  floor=$dir/floor
  [ "$floor" -nt "$here/side_by_side/floor.c" ] || cc -O2 -Wall -o "$floor" "$here/side_by_side/floor.c"
fi
out=$dir/out.bmp

# measure NAME COMMAND...: one run under GNU time for the peak, then hyperfine for the time.
measure() {
  local name=$1
  shift
  rm -f "$out"
  /usr/bin/time -f %M -o "$dir/$name.peak" "$@" >/dev/null
  local peak
  peak=$(tail -n 1 "$dir/$name.peak")
  hyperfine -N -w 1 -r "$runs" --prepare "rm -f $out" --export-json "$dir/$name.json" "$*" >/dev/null 2>&1
  local median
  median=$(hyperfine_median "$dir/$name.json")
  printf '%-12s %10s %10d\n' "$name" "$median" $((peak / 1024))
  eval "median_${name//-/_}=$median"
}

echo "targets: every peak <= 64 MiB; row-24 <= 1.5x floor-24"
printf '%-12s %10s %10s\n' case "median s" "peak MiB"
measure row-32 "$cli" join --depth 32 --yes -o "$out" "${inputs[@]}"
measure row-24 "$cli" join --depth 24 --yes -o "$out" "${inputs[@]}"
measure row-8 "$cli" join --depth 8 --yes -o "$out" "${inputs[@]}"
measure column-24 "$cli" join --wrap 1 --depth 24 --yes -o "$out" "${inputs[@]}"
if [ -n "$floor" ]; then
  measure floor-24 "$floor" --depth 24 -o "$out" "${inputs[@]}"
  /usr/bin/python3 -c 'import sys; print("row-24 / floor-24: %.2fx" % (float(sys.argv[1]) / float(sys.argv[2])))' \
    "$median_row_24" "$median_floor_24"
fi
rm -f "$out"
