#!/usr/bin/python3
"""PSNR of pictures against their 24-bit source, as the palette benchmark reports it.

usage: psnr.py SOURCE OUTPUT...

For each OUTPUT (any format Pillow reads: BMP, PNG) one line, tab-separated: the file,
the PSNR in dB over the three channels ("exact" when every pixel equals the source's),
the PSNR after a Gaussian blur of radius 1 of both pictures (what an eye at a distance
sees of a dithered picture), and how many colours the output shows.
"""
import math
import sys

import numpy as np
from PIL import Image, ImageFilter


def psnr(a, b):
    mse = np.mean((a.astype(np.float64) - b.astype(np.float64)) ** 2)
    return math.inf if mse == 0 else 10 * math.log10(255.0 ** 2 / mse)


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    source_image = Image.open(sys.argv[1]).convert("RGB")
    source = np.asarray(source_image)
    source_blurred = np.asarray(source_image.filter(ImageFilter.GaussianBlur(1)))
    for path in sys.argv[2:]:
        image = Image.open(path).convert("RGB")
        if image.size != source_image.size:
            print("%s\tsize %dx%d, not the source's" % ((path,) + image.size))
            continue
        pixels = np.asarray(image)
        plain = psnr(source, pixels)
        blurred = psnr(source_blurred, np.asarray(image.filter(ImageFilter.GaussianBlur(1))))
        colours = len(np.unique(pixels.reshape(-1, 3), axis=0))
        print("%s\t%s\t%.2f\t%d" % (path, "exact" if math.isinf(plain) else "%.2f" % plain, blurred, colours))


if __name__ == "__main__":
    main()
