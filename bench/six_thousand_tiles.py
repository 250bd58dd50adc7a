#!/usr/bin/env python3
"""Three 6000 x 6000 24-bit tiles (108 MB each) in DIR: gradients and noise, a different
mix per tile, written as plain bottom-up BMPs named tile0.bmp to tile2.bmp.

usage: six_thousand_tiles.py DIR
"""
import struct, sys
import numpy as np
root, side = sys.argv[1], 6000
rng = np.random.default_rng(6000)
y, x = np.mgrid[0:side, 0:side].astype(np.uint32)
row_bytes = (side * 3 + 3) // 4 * 4
for t in range(3):
    bgr = np.empty((side, side, 3), np.uint8)
    bgr[..., 0] = (x * (t + 1) // 24) & 0xFF
    bgr[..., 1] = (y // (t + 2) + x // 48) & 0xFF
    bgr[..., 2] = rng.integers(0, 256, (side, side), dtype=np.uint8)
    rows = np.zeros((side, row_bytes), np.uint8)
    rows[:, :side * 3] = bgr[::-1].reshape(side, side * 3)
    header = struct.pack("<2sIHHIIiiHHIIiiII", b"BM", 54 + rows.size, 0, 0, 54, 40, side, side, 1, 24, 0,
                         rows.size, 0, 0, 0, 0)
    with open(f"{root}/tile{t}.bmp", "wb") as f:
        f.write(header)
        f.write(rows.tobytes())
