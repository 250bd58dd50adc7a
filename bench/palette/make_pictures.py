#!/usr/bin/python3
"""Makes the palette benchmark's pictures as 24-bit BMP files in OUT_DIR.

photo.bmp   a photograph-like picture: smooth gradients in every channel (a few slow
            waves and a radial light) with Gaussian noise, as a camera gives them
sprites.bmp a pixel-art sheet of 200 colours: 16 x 16 sprites drawn at 4x, blocky
            shapes over a flat background
art16.bmp   the same kind of sheet in 16 colours
tile1.bmp .. tile3.bmp (with --tiles) three 6000 x 6000 photograph-like tiles

Everything comes from a fixed seed, so every run measures the same pictures.
"""
import argparse
import os

import numpy as np
from PIL import Image


def photo(width, height, seed):
    rng = np.random.default_rng(seed)
    y, x = np.mgrid[0:height, 0:width].astype(np.float32)
    u, v = x / width, y / height
    channels = []
    for c in range(3):
        phase = rng.uniform(0, 2 * np.pi, 3)
        wave = (np.sin(2 * np.pi * (1.3 + c * 0.4) * u + phase[0]) * 0.25
                + np.sin(2 * np.pi * (0.8 + c * 0.3) * v + phase[1]) * 0.2
                + np.sin(2 * np.pi * (u + v) * (0.9 + 0.2 * c) + phase[2]) * 0.15)
        light = 0.5 - 0.45 * np.hypot(u - 0.4, v - 0.45)
        channels.append(0.5 + wave + light * (0.6 + 0.2 * c) - 0.2)
    picture = np.stack(channels, axis=-1) * 255
    picture += rng.normal(0, 6, picture.shape).astype(np.float32)
    return np.clip(np.rint(picture), 0, 255).astype(np.uint8)


def pixel_art(colors, sprites_across, sprites_down, seed):
    rng = np.random.default_rng(seed)
    palette = rng.integers(0, 256, (colors, 3), dtype=np.uint8)
    size, scale = 16, 4
    sheet = np.zeros((sprites_down * size, sprites_across * size), dtype=np.int32)
    used = 0
    for sy in range(sprites_down):
        for sx in range(sprites_across):
            cell = np.zeros((size, size), dtype=np.int32)
            for _ in range(6):  # a few rectangles and a mirrored body, as sprites are drawn
                x0, y0 = rng.integers(0, size - 2, 2)
                w, h = rng.integers(2, 8, 2)
                cell[y0:y0 + h, x0:x0 + w] = used % colors
                used += 1
            cell[:, size // 2:] = cell[:, :size // 2][:, ::-1]
            sheet[sy * size:(sy + 1) * size, sx * size:(sx + 1) * size] = cell
    sheet = sheet.repeat(scale, axis=0).repeat(scale, axis=1)
    return palette[sheet]


def save(array, path):
    Image.fromarray(array, "RGB").save(path)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("out_dir")
    parser.add_argument("--tiles", action="store_true", help="also make the three 6000 x 6000 tiles")
    args = parser.parse_args()
    os.makedirs(args.out_dir, exist_ok=True)
    save(photo(1600, 1200, 1), os.path.join(args.out_dir, "photo.bmp"))
    save(pixel_art(200, 24, 16, 2), os.path.join(args.out_dir, "sprites.bmp"))
    save(pixel_art(16, 24, 16, 3), os.path.join(args.out_dir, "art16.bmp"))
    if args.tiles:
        for i in range(3):
            save(photo(6000, 6000, 10 + i), os.path.join(args.out_dir, "tile%d.bmp" % (i + 1)))


if __name__ == "__main__":
    main()
