#!/usr/bin/python3
"""The sheet-palette benchmark's files, and its check of what tessera-cli wrote.

make OUT_DIR   4096 tiles of 32 x 32 at 8 bits (tile0000.bmp ...), all with one
               256-colour table of their own (sprite-like shapes over a background);
               game.bmp, a 16 x 16 8-bit BMP whose table is another 256-colour palette
               (the "engine's" one) for --palette and ImageMagick's -remap; list.txt
check-keep SHEET OUT_DIR
               the sheet's table is the tiles' and every tile's index rows are in it
               byte for byte (at its cell of a 64-wide grid without spacing)
check-given SHEET OUT_DIR SPACING [RESERVED]
               the sheet's table is game.bmp's, in its order, and every pixel is its
               source's nearest entry (squared distance, the lowest index on a tie),
               the entry RESERVED left out (no tile has its colour)

Everything comes from a fixed seed.
"""
import os
import sys

import numpy as np
from PIL import Image

TILE, ACROSS, COUNT = 32, 64, 4096


def tiles_table(rng):
    # Ramps of 16 hues, 16 shades each: a pixel-art palette.
    table = []
    for h in range(16):
        base = rng.integers(0, 256, 3)
        for s in range(16):
            table.append([int(min(255, c * (s + 4) / 16)) for c in base])
    return np.array(table, dtype=np.uint8)


def make(out):
    rng = np.random.default_rng(28)
    os.makedirs(out, exist_ok=True)
    table = tiles_table(rng)
    flat = table.flatten().tolist()
    y, x = np.mgrid[0:TILE, 0:TILE]
    names = []
    for t in range(COUNT):
        ramp = int(rng.integers(0, 16))
        pixels = np.full((TILE, TILE), ramp * 16 + 2, dtype=np.uint8)
        for _ in range(4):  # a few blobs, shaded
            cx, cy, r = rng.integers(4, 28, 2).tolist() + [int(rng.integers(3, 10))]
            d = np.hypot(x - cx, y - cy)
            inside = d < r
            pixels[inside] = (ramp * 16 + 15 - np.clip(d[inside] * 12 / r, 0, 12)).astype(np.uint8)
        im = Image.fromarray(pixels, "P")
        im.putpalette(flat)
        name = "tile%04d.bmp" % t
        im.save(os.path.join(out, name))
        names.append(name)
    with open(os.path.join(out, "list.txt"), "w") as f:
        f.write("".join(os.path.join(out, n) + "\n" for n in names))
    game = rng.integers(0, 256, (256, 3)).astype(np.uint8)
    game[0] = [255, 0, 255]  # the engine's transparent colour first
    im = Image.fromarray(np.arange(256, dtype=np.uint8).reshape(16, 16), "P")
    im.putpalette(game.flatten().tolist())
    im.save(os.path.join(out, "game.bmp"))


def table_of(path):
    im = Image.open(path)
    assert im.mode == "P", (path, im.mode)
    return np.array(im.getpalette()[: 3 * 256], dtype=np.int64).reshape(-1, 3), np.array(im)


def check_keep(sheet, out):
    table, indices = table_of(sheet)
    tiles, _ = table_of(os.path.join(out, "tile0000.bmp"))
    assert (table[: len(tiles)] == tiles).all(), "the sheet's table is not the tiles'"
    for t in range(COUNT):
        _, own = table_of(os.path.join(out, "tile%04d.bmp" % t))
        r, c = divmod(t, ACROSS)
        cell = indices[r * TILE:(r + 1) * TILE, c * TILE:(c + 1) * TILE]
        assert (cell == own).all(), "tile %d's indices changed" % t
    print("keep: table and indices identical to the inputs'")


def check_given(sheet, out, spacing, reserved=None):
    table, indices = table_of(sheet)
    game, _ = table_of(os.path.join(out, "game.bmp"))
    assert (table[:256] == game).all(), "the sheet's table is not the given one"
    tiles, _ = table_of(os.path.join(out, "tile0000.bmp"))
    # Each tile colour's nearest game entry, the lowest index on a tie.
    d = ((tiles[:, None, :] - game[None, :, :]) ** 2).sum(axis=2)
    if reserved is not None:
        d[:, reserved] = 1 << 40
    nearest = d.argmin(axis=1)
    step = TILE + spacing
    for t in range(0, COUNT, 7):
        _, own = table_of(os.path.join(out, "tile%04d.bmp" % t))
        r, c = divmod(t, ACROSS)
        cell = indices[r * step:r * step + TILE, c * step:c * step + TILE]
        assert (cell == nearest[own]).all(), "tile %d is not its nearest entries" % t
    print("given: the table in its order, every pixel its nearest entry (every 7th tile checked)")


if __name__ == "__main__":
    if sys.argv[1] == "make":
        make(sys.argv[2])
    elif sys.argv[1] == "check-keep":
        check_keep(sys.argv[2], sys.argv[3])
    else:
        check_given(sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5]) if len(sys.argv) > 5 else None)
