#!/usr/bin/env python3
"""Makes the sheet benchmark's inputs in FOLDER: 4096 tiles of 32 x 32 at 8 bits sharing
one colour table (flat areas, edges and noise, a different mix per tile) as BMP files and,
for Netpbm, as PPM files named by row and column; a list of the BMPs in order."""
import struct
import sys

import numpy as np

root = sys.argv[1]
side, count, across = 32, 4096, 64
rng = np.random.default_rng(28)
table = rng.integers(0, 256, (256, 3), dtype=np.uint8)
y, x = np.mgrid[0:side, 0:side]
row_bytes = (side + 3) // 4 * 4
names = []
for t in range(count):
    flat = ((x // 8 + y // 8 + t) % 4) * 16 + t % 16
    noisy = rng.integers(0, 256, (side, side))
    index = np.where((x + y + t) % 5 == 0, noisy, flat).astype(np.uint8)
    rows = np.zeros((side, row_bytes), np.uint8)
    rows[:, :side] = index[::-1]
    quads = np.zeros((256, 4), np.uint8)
    quads[:, :3] = table
    off = 54 + 1024
    header = struct.pack("<2sIHHIIiiHHIIiiII", b"BM", off + rows.size, 0, 0, off, 40, side, side, 1, 8, 0,
                         rows.size, 0, 0, 256, 0)
    name = f"{root}/tile{t:04d}.bmp"
    with open(name, "wb") as f:
        f.write(header + quads.tobytes() + rows.tobytes())
    names.append(name)
    rgb = table[index][..., ::-1]  # the table holds B, G, R
    with open(f"{root}/ppm/tile_{t // across:02d}_{t % across:02d}.ppm", "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (side, side) + rgb.tobytes())
with open(f"{root}/list", "w") as f:
    f.write("\n".join(names) + "\n")
