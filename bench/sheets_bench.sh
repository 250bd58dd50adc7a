#!/usr/bin/env bash
# Sheets beside their peers, on the same inputs in the same run: a 64 x 64 sheet of
# 32 x 32 8-bit tiles with spacing 2, the split of that sheet (on the disk and on a
# tmpfs, each beside the floor of making that many files there), and a join of three
# 6000 x 6000 24-bit tiles with margins. Peers: ImageMagick (montage, convert -crop),
# Netpbm (pamundice, pamdice) and libvips (arrayjoin). Targets: Tessera at least 5x
# faster than the fastest peer of each case, and at most 64 MiB peak.
# On demand only; nothing here runs in the test suite.
#
# usage: bench/sheets_bench.sh [BUILD_DIR]      (default: build)
# env:   RUNS=3                  timed runs per command, after one warm-up run
#        BEFORE=OTHER_BUILD_DIR  also times that build's sheet join in the same run, and
#                                counts both builds' system calls per input (strace -c)
#        BENCH_ROOT=/tmp/tessera-bench   inputs and outputs go to BENCH_ROOT/sheets
#        MEMORY_ROOT=/dev/shm    a tmpfs for the split's second run (left out if it is none)
#        FLOOR_THREADS=4         the split's floor also made by that many threads (a list)
# Peak memory is GNU time's maximum resident set size of one run (a pipeline's largest
# part); times are hyperfine's medians. Every output is removed before each run.
#
# What the peers do differs a little, as their options allow:
# - montage's -geometry +1+1 puts 1 pixel around every tile: spacing 2 and a margin of 1,
#   which Tessera is given too; vips arrayjoin --shim 2 has no margin; pamundice has no
#   spacing and reads the tiles as PPM files made beforehand (not timed), then ppmtobmp.
# - The split: Tessera cuts the 32 x 32 cells; convert -crop and pamdice (after bmptopnm)
#   cut the sheet without its margin into 34 x 34 pieces, each a cell with its spacing.
#   libvips has no command that writes the pieces of a grid as files, and is left out.
#   Beside them, the floor: as many files of a tile's size only made and named.
# - The large join: margins of 16 (montage -geometry +16+16 puts 16 around each tile,
#   so 32 between them); vips arrayjoin --shim 32 without the outer margin, to its own
#   .v format; pamundice from PPM files without any margin, then ppmtobmp.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
build=${1:-$here/../build}
runs=${RUNS:-3}
cli=$(tessera_cli "$build")
for tool in /usr/bin/montage /usr/bin/convert pamundice pamdice bmptopnm ppmtobmp vips hyperfine; do
  command -v "$tool" >/dev/null || { echo "$(basename "$0"): $tool is missing (bash scripts/setup.sh --bench)" >&2; exit 2; }
done
dir=${BENCH_ROOT:-/tmp/tessera-bench}/sheets
mkdir -p "$dir/ppm" "$dir/out"
[ -f "$dir/.tiles" ] || { /usr/bin/python3 "$here/sheets/make_tiles.py" "$dir" && touch "$dir/.tiles"; }
large=${BENCH_ROOT:-/tmp/tessera-bench}/join-6000
[ -f "$large/.done" ] || { mkdir -p "$large" && /usr/bin/python3 "$here/six_thousand_tiles.py" "$large" && touch "$large/.done"; }
mapfile -t tiles <"$dir/list"
big=("$large"/tile0.bmp "$large"/tile1.bmp "$large"/tile2.bmp)
if [ ! -f "$large/.ppm" ]; then
  for t in 0 1 2; do bmptopnm "$large/tile$t.bmp" >"$large/tile_00_0$t.ppm" 2>/dev/null; done
  touch "$large/.ppm"
fi

# measure CASE NAME COMMAND: COMMAND (one shell word list, run by sh) timed by hyperfine,
# its peak by GNU time; prints a row and keeps the median for the ratio. The folder
# $out (default $dir/out) is emptied before each run.
measure() {
  local case=$1 name=$2 command=$3
  local clean="rm -rf ${out:-$dir/out} && mkdir -p ${out:-$dir/out}"
  sh -c "$clean"
  if ! /usr/bin/time -f %M -o "$dir/peak" sh -c "$command" >/dev/null 2>"$dir/error"; then
    echo "$case $name failed: $(head -c 300 "$dir/error")" >&2
    return 0
  fi
  local peak
  peak=$(tail -n 1 "$dir/peak")
  hyperfine -w 1 -r "$runs" --prepare "$clean" --export-json "$dir/run.json" "$command" >/dev/null 2>&1
  local median
  median=$(hyperfine_median "$dir/run.json")
  printf '%-18s %-24s %10s %10d\n' "$case" "$name" "$median" $((peak / 1024))
  echo "$case $name $median $((peak / 1024))" >>"$dir/results"
}

rm -f "$dir/results"
echo "targets: tessera >= 5x faster than the fastest peer of each case, peak <= 64 MiB"
printf '%-18s %-24s %10s %10s\n' case command "median s" "peak MiB"
q() { printf '%q ' "$@"; }

sheet_args=(join --yes --files-from "$dir/list" --wrap 64 --spacing 2 --margin 1 --depth 8 --palette keep -o "$dir/out/sheet.bmp")
measure sheet tessera "$(q "$cli" "${sheet_args[@]}")"
if [ -n "${BEFORE:-}" ]; then
  before=$(tessera_cli "$BEFORE")
  measure sheet tessera-before "$(q "$before" "${sheet_args[@]}")"
  # System calls of the sheet's join per input (4096 inputs), both threads counted.
  for build in "$before" "$cli"; do
    sh -c "rm -rf $dir/out && mkdir -p $dir/out"
    strace -f -c -o "$dir/calls" "$build" "${sheet_args[@]}" >/dev/null
    /usr/bin/python3 - "$dir/calls" "$build" <<'PY'
import sys
calls = {}
for line in open(sys.argv[1]):
    words = line.split()
    if len(words) >= 5 and words[3].isdigit():
        calls[words[-1]] = int(words[3])
# fstat and newfstatat are one question of a descriptor, asked by either call.
calls["fstat"] = calls.get("fstat", 0) + calls.get("newfstatat", 0)
print(f"per input ({sys.argv[2]}): " + ", ".join(
    f"{name} {calls.get(name, 0) / 4096:.2f}" for name in ("openat", "fstat", "pread64", "close")))
PY
  done
fi
# 4096 paths pass a command line's limit on one argument: the peers take them by a
# glob in the tiles' folder, which sorts them in their order.
measure sheet montage "cd $dir && /usr/bin/montage tile????.bmp -tile 64x -geometry +1+1 -background white BMP3:out/sheet.bmp"
measure sheet "vips arrayjoin" "cd $dir && vips arrayjoin \"\$(echo tile????.bmp)\" out/sheet.v --across 64 --shim 2"
measure sheet "pamundice|ppmtobmp" "pamundice -across 64 -down 64 $dir/ppm/tile_%2d_%2a.ppm | ppmtobmp >$dir/out/sheet.bmp"
# Not a peer: the tiles only opened, read whole and closed, and the sheet's bytes written
# (sheets/read_floor.c).
read_floor=$dir/read_floor
[ "$read_floor" -nt "$here/sheets/read_floor.c" ] || cc -O2 -Wall -o "$read_floor" "$here/sheets/read_floor.c"
"$cli" "${sheet_args[@]}" >/dev/null
sheet_bytes=$(stat -c %s "$dir/out/sheet.bmp")
measure sheet "floor: 4096 files read" "$read_floor $dir/list $dir/out/sheet.bmp $sheet_bytes"

"$cli" join --yes --files-from "$dir/list" --wrap 64 --spacing 2 --margin 1 --depth 8 --palette keep -o "$dir/sheet.bmp" >/dev/null
floor=$dir/create_floor
[ "$floor" -nt "$here/sheets/create_floor.c" ] || cc -O2 -Wall -o "$floor" "$here/sheets/create_floor.c"
# split_on WHERE FOLDER: the split and its peers with the sheet and the tiles in FOLDER,
# and beside them the floor: 4096 files of a tile's size only made and named there,
# nothing else (sheets/create_floor.c). Not a peer: what no split can beat there.
split_on() {
  local where=$1 at=$2
  local out=$at/out
  [ "$at" = "$dir" ] || cp "$dir/sheet.bmp" "$at/sheet.bmp"
  measure "split@$where" tessera "$(q "$cli" split "$at/sheet.bmp" --tile 32x32 --margin 1 --spacing 2 -o "$out/t%04d.bmp")"
  measure "split@$where" "convert -crop" "$(q /usr/bin/convert "$at/sheet.bmp" -shave 1x1 -crop 34x34 +repage "BMP3:$out/t%04d.bmp")"
  measure "split@$where" "bmptopnm|pamdice" "bmptopnm $at/sheet.bmp 2>/dev/null | pamdice -outstem $out/t -width 34 -height 34"
  measure "split@$where" "floor: 4096 files made" "$floor $out 4096 2102"
  local n
  for n in ${FLOOR_THREADS:-4}; do
    measure "split@$where" "floor: 4096 files, $n threads" "$floor $out 4096 2102 $n"
  done
}
echo "(the disk: $(findmnt -no FSTYPE -T "$dir") at $(findmnt -no TARGET -T "$dir"))"
split_on disk "$dir"
memory=${MEMORY_ROOT:-/dev/shm}/tessera-bench-sheets
if [ "$(stat -f -c %T "${MEMORY_ROOT:-/dev/shm}" 2>/dev/null)" = tmpfs ]; then
  mkdir -p "$memory"
  split_on tmpfs "$memory"
  rm -rf "$memory"
else
  echo "(${MEMORY_ROOT:-/dev/shm} is no tmpfs: the split on a tmpfs is left out)"
fi

# Not a comparison: cells whose rows alone pass the read budget (a sheet of four cells
# of 2,000,000 x 8 at 24 bits, a header whose rows the file lacks, so they are blank),
# to show the split's memory whatever the cells' width.
/usr/bin/python3 -c 'import struct, sys; w, h = 8000000, 8; size = (w * 3 + 3) // 4 * 4 * h
sys.stdout.buffer.write(struct.pack("<2sIHHIIiiHHIIiiII", b"BM", 54, 0, 0, 54, 40, w, h, 1, 24, 0, size, 0, 0, 0, 0))' >"$dir/wide.bmp"
measure split-wide tessera "$(q "$cli" split "$dir/wide.bmp" --tile 2000000x8 -o "$dir/out/w%d.bmp")"

measure large tessera "$(q "$cli" join --yes --margin 16 --depth 24 -o "$dir/out/large.bmp" "${big[@]}")"
measure large montage "$(q /usr/bin/montage "${big[@]}" -tile 3x -geometry +16+16 -background white "BMP3:$dir/out/large.bmp")"
measure large "vips arrayjoin" "$(q vips arrayjoin "${big[*]}" "$dir/out/large.v" --shim 32)"
measure large "pamundice|ppmtobmp" "pamundice -across 3 -down 1 $large/tile_%2d_%2a.ppm | ppmtobmp >$dir/out/large.bmp"

/usr/bin/python3 - "$dir/results" <<'PY'
import collections, sys
cases = collections.defaultdict(dict)
for line in open(sys.argv[1]):
    case, *name, median, peak = line.split()
    cases[case][" ".join(name)] = (float(median), int(peak))
for case, runs in cases.items():
    floors = {name: runs.pop(name) for name in list(runs) if name.startswith("floor")}
    floor = next(iter(floors.values()), None)
    if "tessera" not in runs or len(runs) < 2:
        continue
    ours = runs.pop("tessera")
    before = runs.pop("tessera-before", None)
    if before:
        print(f"{case}: tessera before {before[0]:.3f} s, {before[1]} MiB; after {ours[0]:.3f} s: "
              f"{before[0] / ours[0]:.2f}x")
    name, best = min(runs.items(), key=lambda item: item[1][0])
    line = (f"{case}: tessera {ours[0]:.3f} s, {ours[1]} MiB; fastest peer {name} {best[0]:.3f} s: "
            f"{best[0] / ours[0]:.1f}x")
    if floor:
        # Whatever a join or a split does, it reads or makes the files: the peer over
        # the floor is the most any could lead by on this file system.
        line += (f"; floor {floor[0]:.3f} s, tessera {ours[0] / floor[0]:.2f}x the floor, "
                 f"at most {best[0] / floor[0]:.1f}x over the peer here")
        for name, (median, _) in list(floors.items())[1:]:
            line += f"; {name.removeprefix('floor: 4096 files, ')} {median:.3f} s ({best[0] / median:.1f}x the peer)"
    print(line)
PY
rm -rf "$dir/out"
