#!/usr/bin/env bash
# One tool's palette output, as the palette benchmark runs it: joins INPUTs side by side
# (one input: that picture) and writes OUT with at most 256, 16 or 2 colours for DEPTH
# 8, 4 or 1. TESSERA_CLI names the tessera-cli to run.
#
# usage: quantize.sh TOOL DEPTH DITHER OUT INPUT...
#   TOOL    tessera (--palette adaptive), tessera-fixed, imagemagick, pillow-mediancut,
#           pillow-liq, vips (writes PNG: libvips has no BMP writer of its own)
#   DITHER  none or fs (Floyd-Steinberg, or the tool's own error diffusion)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tool=$1 depth=$2 dither=$3 out=$4
shift 4
case $depth in 8) n=256 ;; 4) n=16 ;; 1) n=2 ;; *) echo "quantize.sh: depth 8, 4 or 1" >&2; exit 2 ;; esac
case $tool in
  tessera | tessera-fixed)
    flags=(--palette adaptive)
    [ "$tool" = tessera-fixed ] && flags=(--palette fixed)
    [ "$dither" = fs ] && flags+=(--dither)
    exec "$TESSERA_CLI" join --yes "${flags[@]}" --depth "$depth" -o "$out" "$@" >/dev/null ;;
  imagemagick)
    d=(+dither)
    [ "$dither" = fs ] && d=(-dither FloydSteinberg)
    if [ $# -gt 1 ]; then exec convert "$@" +append "${d[@]}" -colors "$n" "BMP3:$out"; fi
    exec convert "$1" "${d[@]}" -colors "$n" "BMP3:$out" ;;
  pillow-mediancut) exec /usr/bin/python3 "$here/pillow_quantize.py" mediancut "$dither" "$n" "$out" "$@" ;;
  pillow-liq) exec /usr/bin/python3 "$here/pillow_quantize.py" libimagequant "$dither" "$n" "$out" "$@" ;;
  vips)
    level=0
    [ "$dither" = fs ] && level=1
    if [ $# -gt 1 ]; then exec vips arrayjoin "$*" "$out[palette,bitdepth=$depth,dither=$level]"; fi
    exec vips pngsave "$1" "$out" --palette --bitdepth "$depth" --dither "$level" ;;
  *) echo "quantize.sh: unknown tool $tool" >&2; exit 2 ;;
esac
