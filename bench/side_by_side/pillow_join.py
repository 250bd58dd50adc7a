"""The Pillow peer: join equal-size images into one BMP, in one row or wrapped.

usage: pillow_join.py [--wrap N] [--depth D] [--yes] -o OUT IN...
(the same argument shape as `tessera-cli join`)

Depths Pillow's BMP writer has: 32 (RGBA), 24 (RGB), 8 and 1. For 8, either
convert('P') - its default fixed 216-colour web palette with Floyd-Steinberg
dithering, written with a 256-entry palette - or, with --palette adaptive,
quantize(256) (median cut, Floyd-Steinberg). 1 is convert('1') (Floyd-
Steinberg on luminance). Pillow writes no 16-, 15- or 4-bit BMP.
"""
import argparse
import sys

from PIL import Image

MODES = {32: "RGBA", 24: "RGB", 8: "P", 1: "1"}

ap = argparse.ArgumentParser()
ap.add_argument("--wrap", type=int, default=0)
ap.add_argument("--depth", type=int, default=24)
ap.add_argument("--yes", action="store_true")
ap.add_argument("--palette", choices=["web", "adaptive"], default="web")
ap.add_argument("-o", dest="out", required=True)
ap.add_argument("inputs", nargs="+")
args = ap.parse_args()
if args.depth not in MODES:
    sys.exit(f"pillow_join: Pillow cannot write a {args.depth}-bit BMP")

with Image.open(args.inputs[0]) as first:
    width, height = first.size
cols = args.wrap if 0 < args.wrap < len(args.inputs) else len(args.inputs)
canvas = Image.new("RGB", (cols * width, -(-len(args.inputs) // cols) * height))
for i, name in enumerate(args.inputs):
    with Image.open(name) as im:
        if im.size != (width, height):
            sys.exit(f"pillow_join: {name} is {im.size}, not {(width, height)}")
        canvas.paste(im if im.mode == "RGB" else im.convert("RGB"), ((i % cols) * width, (i // cols) * height))
mode = MODES[args.depth]
if mode == "P" and args.palette == "adaptive":
    canvas = canvas.quantize(256)
elif mode != "RGB":
    canvas = canvas.convert(mode)
canvas.save(args.out, "BMP")
