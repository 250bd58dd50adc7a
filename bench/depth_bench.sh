#!/usr/bin/env bash
# `tessera-cli join` at every output depth against the I/O floor (side_by_side/floor.c,
# which reads the inputs and writes the output's bytes and nothing more), free and
# pinned to one core, with the instructions per pixel of the same joins on a smaller
# corpus counted by callgrind beside them: wall times on a shared machine are noisy,
# instruction counts are not.
#  - s3 (400 tiles of 512 x 512, 20 to a row) to 32, 24, 16, 15, 8, 4 and 1 bits;
#  - three 6000 x 6000 tiles in a row to 32, 8 and 1 bits;
#  - callgrind on s2 (100 tiles of 256 x 256, 10 to a row) at every depth.
# Targets: s3 <= 1.5x the floor at every depth; the big tiles <= 1.0x; pinned to one
# core never faster than free (the "1 core / free" column at least 1.0).
# On demand only; nothing here runs in the test suite.
#
# usage: bench/depth_bench.sh [BUILD_DIR]      (default: build)
# env:   RUNS=5                          timed runs per command (hyperfine medians)
#        BENCH_ROOT=/tmp/tessera-bench   corpus and outputs
#        DEPTHS='32 24 16 15 8 4 1'      the s3 depths
#        BIG=1                           0 leaves out the 6000 x 6000 tiles
#        CALLGRIND=1                     0 leaves out the instruction counts
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
build=${1:-$here/../build}
runs=${RUNS:-5}
cli=$(tessera_cli "$build")
root=${BENCH_ROOT:-/tmp/tessera-bench}
py=/usr/bin/python3
mkdir -p "$root/bin" "$root/out"
for s in s2 s3; do
  [ -f "$root/$s/scenario.env" ] || "$py" "$here/side_by_side/make-corpus.py" --root "$root" "$s" >/dev/null
done
big=$root/join-6000
if [ "${BIG:-1}" = 1 ] && [ ! -f "$big/.done" ]; then
  mkdir -p "$big"
  "$py" "$here/six_thousand_tiles.py" "$big"
  touch "$big/.done"
fi
floor=$root/bin/floor
[ "$floor" -nt "$here/side_by_side/floor.c" ] || cc -O2 -Wall -o "$floor" "$here/side_by_side/floor.c"
out=$root/out/depth.bmp

# one CASE DEPTH WRAP INPUT...: floor, tessera and tessera on one core, in one hyperfine run.
one() {
  local name=$1 depth=$2 wrap=$3
  shift 3
  local wrapped=()
  [ -n "$wrap" ] && wrapped=(--wrap "$wrap")
  local tessera=("$cli" join "${wrapped[@]}" --depth "$depth" --yes -o "$out" "$@")
  /usr/bin/time -f %M -o "$root/out/peak" "${tessera[@]}" >/dev/null
  local peak
  peak=$(tail -n 1 "$root/out/peak")
  hyperfine -N -w 1 -r "$runs" --prepare "rm -f $out" --export-json "$root/out/depth.json" \
    "$floor ${wrapped[*]} --depth $depth -o $out $*" "${tessera[*]}" "taskset -c 0 ${tessera[*]}" >/dev/null 2>&1
  "$py" - "$root/out/depth.json" "$name" "$depth" "$peak" <<'PY'
import json, sys
r = [x["median"] for x in json.load(open(sys.argv[1]))["results"]]
print("%-5s %5s %9.3f %9.3f %9.3f %8.2fx %8.2fx %10.2f %9d" % (
    sys.argv[2], sys.argv[3], r[0], r[1], r[2], r[1] / r[0], r[2] / r[0], r[2] / r[1], int(sys.argv[4]) // 1024))
PY
}

echo "targets: s3 <= 1.5x floor at every depth; big <= 1.0x floor; 1 core / free >= 1.0"
printf '%-5s %5s %9s %9s %9s %9s %9s %10s %9s\n' case depth floor free "1 core" "x floor" "1c x fl" "1c / free" "peak MiB"
. "$root/s3/scenario.env"
s3=("$root"/s3/img*.bmp)
for depth in ${DEPTHS:-32 24 16 15 8 4 1}; do
  one s3 "$depth" "$WRAP" "${s3[@]}"
done
if [ "${BIG:-1}" = 1 ]; then
  for depth in 32 8 1; do
    one big "$depth" "" "$big"/tile0.bmp "$big"/tile1.bmp "$big"/tile2.bmp
  done
fi
rm -f "$out"

if [ "${CALLGRIND:-1}" = 1 ] && command -v valgrind >/dev/null; then
  echo
  echo "instructions per output pixel, whole process (callgrind), s2 (6,553,600 pixels)"
  . "$root/s2/scenario.env"
  for depth in 32 24 16 15 8 4 1; do
    valgrind --tool=callgrind --callgrind-out-file="$root/out/callgrind.out" \
      "$cli" join --wrap "$WRAP" --depth "$depth" --yes -o "$out" "$root"/s2/img*.bmp 2>"$root/out/callgrind.log" >/dev/null
    awk -v d="$depth" '/Collected/ { printf "%5s %8.1f\n", d, $4 / 6553600 }' "$root/out/callgrind.log"
  done
  rm -f "$out"
fi
