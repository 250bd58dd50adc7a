#!/usr/bin/env bash
# A sheet for a game with a fixed palette: 4096 tiles of 32 x 32 at 8 bits joined 64 to a
# row with spacing 2 and mapped to a given 256-colour palette (its order kept), beside
# ImageMagick (montage -geometry +1+1, then -remap palette.bmp +dither) and libvips
# (arrayjoin --shim 2: the join alone, since libvips cannot map to a given palette), on
# the same files in one run; then the same tiles with --palette keep.
# Targets: at least 5x faster than the fastest peer, at most 64 MiB peak; the given
# palette in its order with every pixel its nearest entry, and with keep the tiles'
# table and indices unchanged (bench/sheet_palette/tiles.py checks both).
# On demand only; nothing here runs in the test suite.
#
# usage: bench/sheet_palette_bench.sh [BUILD_DIR]   (default: build)
# env:   RUNS=10                          timed runs of tessera per case (hyperfine)
#        PEER_RUNS=3                      timed runs of each peer
#        BENCH_ROOT=/tmp/tessera-bench    the tiles and outputs go to BENCH_ROOT/sheet-palette
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
build=${1:-$here/../build}
runs=${RUNS:-10}
peer_runs=${PEER_RUNS:-3}
cli=$(tessera_cli "$build")
dir=${BENCH_ROOT:-/tmp/tessera-bench}/sheet-palette
py=/usr/bin/python3
# The system's own ImageMagick, whatever stands in for it earlier on PATH.
montage=/usr/bin/montage convert=/usr/bin/convert
for tool in "$montage" "$convert" /usr/bin/vips hyperfine; do
  command -v "$tool" >/dev/null || { echo "sheet_palette_bench.sh: $tool is missing; run scripts/setup.sh --bench" >&2; exit 2; }
done
[ -f "$dir/list.txt" ] || "$py" "$here/sheet_palette/tiles.py" make "$dir"
cd "$dir"

given=("$cli" join --yes --depth 8 --palette game.bmp --wrap 64 --spacing 2 -o given.bmp --files-from list.txt)
keyed=("$cli" join --yes --depth 8 --palette game.bmp --transparent 0 --wrap 64 --spacing 2 -o keyed.bmp --files-from list.txt)
keep=("$cli" join --yes --depth 8 --palette keep --wrap 64 -o keep.bmp --files-from list.txt)
# The peers as scripts of their own, so that every timer runs them alike.
cat >imagemagick.sh <<SCRIPT
mapfile -t tiles <list.txt
"$montage" "\${tiles[@]}" -tile 64x -geometry +1+1 -background white miff:- |
  "$convert" miff:- +dither -remap game.bmp -type Palette BMP3:imagemagick.bmp
SCRIPT
# libvips takes its inputs in one argument, which must stay under 128 KiB: the names
# alone, from the tiles' folder.
cat >vips.sh <<'SCRIPT'
vips arrayjoin "$(sed 's#.*/##' list.txt | tr '\n' ' ')" vips.v --across 64 --shim 2
SCRIPT

# peak CMD...: the greatest resident size in MiB over the command's processes.
peak() {
  /usr/bin/time -f '%M' -o peak.txt "$@" >/dev/null 2>&1
  echo "$(( $(tail -1 peak.txt) / 1024 ))"
}

median() {  # median LABEL RUNS CMD: hyperfine's median in seconds
  local label=$1 n=$2
  shift 2
  hyperfine --style none --warmup 1 --runs "$n" --export-json "$label.json" "$*" >/dev/null 2>&1
  hyperfine_median "$label.json"
}

quote() { printf '%q ' "$@"; }
t_given=$(median given "$runs" "$(quote "${given[@]}")")
t_keyed=$(median keyed "$runs" "$(quote "${keyed[@]}")")
t_keep=$(median keep "$runs" "$(quote "${keep[@]}")")
t_im=$(median imagemagick "$peer_runs" bash imagemagick.sh)
t_vips=$(median vips "$peer_runs" bash vips.sh)
m_given=$(peak "${given[@]}")
m_keyed=$(peak "${keyed[@]}")
m_keep=$(peak "${keep[@]}")
m_im=$(peak bash imagemagick.sh)
m_vips=$(peak bash vips.sh)

printf '%-52s %9s %9s\n' case seconds "peak MiB"
printf '%-52s %9s %9s\n' "tessera --palette game.bmp --spacing 2" "$t_given" "$m_given"
printf '%-52s %9s %9s\n' "tessera --palette game.bmp --transparent 0 --spacing 2" "$t_keyed" "$m_keyed"
printf '%-52s %9s %9s\n' "tessera --palette keep" "$t_keep" "$m_keep"
printf '%-52s %9s %9s\n' "imagemagick montage +1+1 | -remap +dither" "$t_im" "$m_im"
printf '%-52s %9s %9s\n' "vips arrayjoin --shim 2 (no palette)" "$t_vips" "$m_vips"
fastest=$("$py" -c 'import sys; print(min(map(float, sys.argv[1:])))' "$t_im" "$t_vips")
"$py" -c 'import sys; g, k, f = map(float, sys.argv[1:]); print("speed-up over the fastest peer: %.1fx given, %.1fx with --transparent (target >= 5x)" % (f / g, f / k))' \
  "$t_given" "$t_keyed" "$fastest"
"$py" "$here/sheet_palette/tiles.py" check-given given.bmp . 2
"$py" "$here/sheet_palette/tiles.py" check-given keyed.bmp . 2 0
"$py" "$here/sheet_palette/tiles.py" check-keep keep.bmp .
