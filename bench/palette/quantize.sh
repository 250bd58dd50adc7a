#!/usr/bin/env bash
# One tool's palette output, as the palette benchmark runs it: joins INPUTs side by side
# (one input: that picture) and writes OUT with at most 256, 16 or 2 colours for DEPTH
# 8, 4 or 1. TESSERA_CLI names the tessera-cli to run. With QUANTIZE_PRINT=1 the
# command is printed (its words quoted), not run.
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
    cmd=("$TESSERA_CLI" join --yes "${flags[@]}" --depth "$depth" -o "$out" "$@") ;;
  imagemagick)
    d=(+dither)
    [ "$dither" = fs ] && d=(-dither FloydSteinberg)
    if [ $# -gt 1 ]; then cmd=(convert "$@" +append "${d[@]}" -colors "$n" "BMP3:$out")
    else cmd=(convert "$1" "${d[@]}" -colors "$n" "BMP3:$out"); fi ;;
  pillow-mediancut) cmd=(/usr/bin/python3 "$here/pillow_quantize.py" mediancut "$dither" "$n" "$out" "$@") ;;
  pillow-liq) cmd=(/usr/bin/python3 "$here/pillow_quantize.py" libimagequant "$dither" "$n" "$out" "$@") ;;
  vips)
    level=0
    [ "$dither" = fs ] && level=1
    if [ $# -gt 1 ]; then cmd=(vips arrayjoin "$*" "$out[palette,bitdepth=$depth,dither=$level]")
    else cmd=(vips pngsave "$1" "$out" --palette --bitdepth "$depth" --dither "$level"); fi ;;
  *) echo "quantize.sh: unknown tool $tool" >&2; exit 2 ;;
esac
if [ -n "${QUANTIZE_PRINT:-}" ]; then
  # The command alone, each word quoted, for a timer that runs it without a shell.
  printf '%q ' "${cmd[@]}"
  exit 0
fi
exec "${cmd[@]}" >/dev/null
