#!/usr/bin/python3
"""Pillow as a peer of the palette benchmark: joins INPUTs side by side and writes OUT
with at most COLOURS colours.

usage: pillow_quantize.py METHOD DITHER COLOURS OUT INPUT...
  METHOD  mediancut (Pillow's default for RGB) or libimagequant
  DITHER  none or fs (Floyd-Steinberg)
"""
import sys

from PIL import Image


def main():
    method, dither, colours, out, inputs = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4], sys.argv[5:]
    tiles = [Image.open(p).convert("RGB") for p in inputs]
    if len(tiles) == 1:
        picture = tiles[0]
    else:
        picture = Image.new("RGB", (sum(t.width for t in tiles), tiles[0].height))
        x = 0
        for t in tiles:
            picture.paste(t, (x, 0))
            x += t.width
    quantized = picture.quantize(
        colors=colours,
        method=Image.Quantize.LIBIMAGEQUANT if method == "libimagequant" else Image.Quantize.MEDIANCUT,
        dither=Image.Dither.FLOYDSTEINBERG if dither == "fs" else Image.Dither.NONE)
    quantized.save(out)


if __name__ == "__main__":
    main()
