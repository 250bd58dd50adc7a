#!/usr/bin/env bash
# Palette outputs beside the quantizers people reach for: tessera-cli join --palette
# adaptive (with and without --dither) against ImageMagick (-colors), Pillow (quantize,
# median cut and libimagequant tables, its own nearest or Floyd-Steinberg mapping) and
# libvips (pngsave --palette, libimagequant inside), on the same inputs in one run:
#  - quality: PSNR against the 24-bit source at 8, 4 and 1 bits (256, 16 and 2 colours),
#    undithered and dithered, the dithered also after a Gaussian blur of radius 1
#    of both; on a photograph-like picture and two pixel-art sheets (200 and 16 colours);
#  - time and peak memory: the photograph and the 200-colour sheet at 8 bits, and three
#    6000 x 6000 photograph-like tiles joined in a row at 8 bits (each peer joins them too).
# Targets: PSNR at least the best peer's (dithered: after the blur) at every depth; the
# sheets written exactly where their colours fit; at least 5x faster than the fastest
# peer; at most 64 MiB peak.
# On demand only; nothing here runs in the test suite.
#
# usage: bench/palette_bench.sh [BUILD_DIR]      (default: build)
# env:   RUNS=5                          timed runs of tessera per case (medians)
#        PEER_RUNS=1                     timed runs of each peer per case
#        BENCH_ROOT=/tmp/tessera-bench   pictures and outputs go to BENCH_ROOT/palette
#        TILES=1                         0 skips the three 6000 x 6000 tiles
#        QUALITY=1                       0 skips the PSNR table
#        CALLGRIND=1                     0 skips the instruction counts
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
build=${1:-$here/../build}
runs=${RUNS:-5}
peer_runs=${PEER_RUNS:-1}
cli=$(tessera_cli "$build")
dir=${BENCH_ROOT:-/tmp/tessera-bench}/palette
py=/usr/bin/python3
tiles=${TILES:-1}
for tool in convert vips; do
  command -v "$tool" >/dev/null || { echo "palette_bench.sh: $tool is missing; run scripts/setup.sh --bench" >&2; exit 2; }
done
mkdir -p "$dir/out"
if [ ! -f "$dir/.done" ] || { [ "$tiles" = 1 ] && [ ! -f "$dir/tile3.bmp" ]; }; then
  extra=()
  [ "$tiles" = 1 ] && extra=(--tiles)
  "$py" "$here/palette/make_pictures.py" "$dir" "${extra[@]}"
  touch "$dir/.done"
fi

export TESSERA_CLI=$cli
quantize=$here/palette/quantize.sh

ext_of() { [ "$1" = vips ] && echo png || echo bmp; }
tools=(tessera tessera-fixed imagemagick pillow-mediancut pillow-liq vips)

echo "== quality: PSNR (dB) against the 24-bit source; 'blurred' after a radius-1 Gaussian blur of both"
printf '%-8s %-5s %-6s %-17s %8s %8s %8s\n' picture depth dither tool psnr blurred colours
pictures=(photo sprites art16)
[ "${QUALITY:-1}" = 0 ] && pictures=()
for picture in "${pictures[@]}"; do
  for depth in 8 4 1; do
    for dither in none fs; do
      outs=()
      for tool in "${tools[@]}"; do
        out=$dir/out/$picture-$depth-$dither-$tool.$(ext_of "$tool")
        rm -f "$out"
        "$quantize" "$tool" "$depth" "$dither" "$out" "$dir/$picture.bmp"
        outs+=("$out")
      done
      "$py" "$here/palette/psnr.py" "$dir/$picture.bmp" "${outs[@]}" | while IFS=$'\t' read -r path psnr blurred colours; do
        name=$(basename "$path"); name=${name%.*}; tool=${name#"$picture-$depth-$dither-"}
        printf '%-8s %-5s %-6s %-17s %8s %8s %8s\n' "$picture" "$depth" "$dither" "$tool" "$psnr" "$blurred" "$colours"
      done
    done
  done
done

# timed LABEL DEPTH DITHER INPUT...: each tool's median wall time (bash's clock, to the
# millisecond; GNU time's own rounds to 10 ms, too coarse for the small pictures) and greatest peak
# resident memory over its runs (GNU time), the output removed before every run.
# tessera runs RUNS times; the peers, which take minutes on the large tiles, PEER_RUNS.
# With valgrind at hand, tessera's instructions for the case (callgrind, one run) follow.
timed() {
  local label=$1 depth=$2 dither=$3
  shift 3
  for tool in tessera imagemagick pillow-mediancut pillow-liq vips; do
    local out=$dir/out/timed.$(ext_of "$tool") n=$peer_runs times=() peak=0 status=ok
    [ "$tool" = tessera ] && n=$runs
    for ((k = 0; k < n; k++)); do
      rm -f "$out"
      local begin end
      begin=$EPOCHREALTIME
      if ! /usr/bin/time -f '%M' -o "$dir/time" "$quantize" "$tool" "$depth" "$dither" "$out" "$@" 2>"$dir/err"; then
        status="failed: $(grep -v '^Command exited' "$dir/err" | head -1 | cut -c1-60)"
      fi
      end=$EPOCHREALTIME
      read -r kb < <(tail -1 "$dir/time")
      times+=("$(awk -v b="$begin" -v e="$end" 'BEGIN {printf "%.3f", e - b}')")
      ((kb > peak)) && peak=$kb
    done
    median=$(printf '%s\n' "${times[@]}" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
    printf '%-30s %-17s %10s %10d  %s\n' "$label" "$tool" "$median" $((peak / 1024)) "$status"
    if [ "$tool" = tessera ] && [ "$callgrind" = 1 ]; then
      rm -f "$out"
      local flags=(--palette adaptive)
      [ "$dither" = fs ] && flags+=(--dither)
      valgrind --tool=callgrind --callgrind-out-file="$dir/callgrind.out" \
        "$cli" join --yes "${flags[@]}" --depth "$depth" -o "$out" "$@" 2>"$dir/err" >/dev/null
      printf '%-30s %-17s %10s M instructions (callgrind)\n' "$label" "$tool" \
        "$(awk '/^summary:/ {printf "%.0f", $2 / 1e6}' "$dir/callgrind.out")"
    fi
  done
}
callgrind=0
[ "${CALLGRIND:-1}" = 1 ] && command -v valgrind >/dev/null && callgrind=1

echo
echo "== time and peak memory"
printf '%-30s %-17s %10s %10s\n' case tool "median s" "peak MiB"
timed "photo 8-bit" 8 none "$dir/photo.bmp"
timed "photo 8-bit dithered" 8 fs "$dir/photo.bmp"
timed "sprites 8-bit" 8 none "$dir/sprites.bmp"
timed "sprites 8-bit dithered" 8 fs "$dir/sprites.bmp"
if [ "$tiles" = 1 ]; then
  timed "3 x 6000x6000 8-bit" 8 none "$dir/tile1.bmp" "$dir/tile2.bmp" "$dir/tile3.bmp"
  timed "3 x 6000x6000 8-bit dithered" 8 fs "$dir/tile1.bmp" "$dir/tile2.bmp" "$dir/tile3.bmp"
fi
