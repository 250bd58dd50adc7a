#!/usr/bin/python3
"""Pillow as a peer of the palette benchmark: joins INPUTs side by side and writes OUT
(BMP) with at most COLOURS colours.

usage: pillow_quantize.py METHOD DITHER COLOURS OUT INPUT...
  METHOD  mediancut (Pillow's default for RGB) or libimagequant
  DITHER  none (nearest entry) or fs (Pillow's Floyd-Steinberg)

The table comes from quantize(); the pixels are then mapped onto it with Pillow's own
remapping, since quantize() alone dithers or not by method, not by request.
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
    table = picture.quantize(
        colors=colours,
        method=Image.Quantize.LIBIMAGEQUANT if method == "libimagequant" else Image.Quantize.MEDIANCUT)
    # Pillow keeps a table of 256 entries and maps onto all of them: the unused ones are
    # made copies of the first, so that no colour beyond COLOURS can appear.
    used = table.getpalette()[:3 * colours]
    table.putpalette(used + used[:3] * (256 - len(used) // 3))
    mapped = picture.quantize(palette=table,
                              dither=Image.Dither.FLOYDSTEINBERG if dither == "fs" else Image.Dither.NONE)
    mapped.save(out)


if __name__ == "__main__":
    main()
