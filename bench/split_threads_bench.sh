#!/usr/bin/env bash
# Whether making and naming many files in one folder scales over threads, and what the
# split of a sheet into them gains: on the disk, on a tmpfs and, with LOOP=1, on xfs and
# btrfs in image files mounted through loop devices (root only; unmounted at the end,
# however the script ends). On each, the floor (sheets/create_floor.c: 4096 files of a
# tile's size made unnamed, written and linked, by THREADS threads) and the split of the
# 64 x 64 sheet of 32 x 32 8-bit tiles into 4096 files, let run on that many processors
# (taskset: the split's writers follow the processors it may run on).
# On demand only; nothing here runs in the test suite.
#
# usage: bench/split_threads_bench.sh [BUILD_DIR]      (default: build)
# env:   RUNS=10                 timed runs per command, after one warm-up run
#        THREADS="1 2 3 4 6 8"   the thread counts
#        LOOP=1                  also xfs and btrfs, loop-mounted
#        BENCH_ROOT=/tmp/tessera-bench   the sheet and the disk's outputs go there
#        MEMORY_ROOT=/dev/shm    a tmpfs (left out if it is none)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
build=${1:-$here/../build}
runs=${RUNS:-10}
threads=${THREADS:-1 2 3 4 6 8}
cli=$(tessera_cli "$build")
command -v hyperfine >/dev/null || { echo "$(basename "$0"): hyperfine is missing (bash scripts/setup.sh --bench)" >&2; exit 2; }
dir=${BENCH_ROOT:-/tmp/tessera-bench}/sheets
mkdir -p "$dir"
[ -f "$dir/.tiles" ] || { /usr/bin/python3 "$here/sheets/make_tiles.py" "$dir" && touch "$dir/.tiles"; }
[ -f "$dir/sheet.bmp" ] || "$cli" join --yes --files-from "$dir/list" --wrap 64 --spacing 2 --margin 1 --depth 8 \
  --palette keep -o "$dir/sheet.bmp" >/dev/null
floor=$dir/create_floor
[ "$floor" -nt "$here/sheets/create_floor.c" ] || cc -O2 -Wall -o "$floor" "$here/sheets/create_floor.c"

mounts=()
cleanup() {
  local m
  for m in "${mounts[@]}"; do umount "$m" 2>/dev/null || umount -l "$m"; rmdir "$m"; done
  rm -f "$dir"/loop-*.img
}
trap cleanup EXIT

# time_of COMMAND: hyperfine's median of COMMAND, the folder $out emptied before each run.
time_of() {
  local clean="rm -rf $out && mkdir -p $out"
  hyperfine -N -w 1 -r "$runs" --prepare "sh -c '$clean'" --export-json "$dir/run.json" "$1" >/dev/null 2>&1 \
    || { echo failed; return; }
  hyperfine_median "$dir/run.json"
}

# on NAME FOLDER: the floor and the split at every thread count in FOLDER.
on() {
  local name=$1 at=$2 n out=$2/out
  [ "$at" = "$dir" ] || cp "$dir/sheet.bmp" "$at/sheet.bmp"
  for n in $threads; do
    local f s
    f=$(time_of "$floor $out 4096 2102 $n")
    s=$(time_of "taskset -c 0-$((n - 1)) $cli split $at/sheet.bmp --tile 32x32 --margin 1 --spacing 2 -o $out/t%04d.bmp")
    printf '%-8s %8s %10s %10s\n' "$name" "$n" "$f" "$s"
  done
  rm -rf "$out"
  [ "$at" = "$dir" ] || rm -f "$at/sheet.bmp"
}

printf '%-8s %8s %10s %10s\n' where threads "floor s" "split s"
on "$(findmnt -no FSTYPE -T "$dir")" "$dir"
memory=${MEMORY_ROOT:-/dev/shm}
if [ "$(stat -f -c %T "$memory" 2>/dev/null)" = tmpfs ]; then
  mkdir -p "$memory/tessera-bench-threads"
  on tmpfs "$memory/tessera-bench-threads"
  rm -rf "$memory/tessera-bench-threads"
else
  echo "($memory is no tmpfs: left out)"
fi
if [ "${LOOP:-0}" = 1 ]; then
  for kind in xfs btrfs; do
    command -v "mkfs.$kind" >/dev/null || { echo "(mkfs.$kind is missing: $kind left out)"; continue; }
    image=$dir/loop-$kind.img point=$dir/mnt-$kind
    truncate -s 1G "$image"
    "mkfs.$kind" -q "$image" >/dev/null
    mkdir -p "$point"
    mount -o loop "$image" "$point"
    mounts+=("$point")
    on "$kind" "$point"
  done
fi
