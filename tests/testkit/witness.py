#!/usr/bin/env python3
"""Reads an image with Pillow, an independent BMP reader, and prints what it saw:
a line "WIDTH HEIGHT MODE", then WIDTH*HEIGHT*3 bytes of RGB, top row first.
Exit status 3 and the reason on stdout when Pillow refuses the file."""
import sys

from PIL import Image


def main() -> int:
    try:
        with Image.open(sys.argv[1]) as im:
            im.load()
            mode = im.mode
            rgb = im.convert("RGB")
    except Exception as e:  # Pillow's refusal is the answer, not a crash
        print(f"{type(e).__name__}: {e}")
        return 3
    out = sys.stdout.buffer
    out.write(f"{rgb.width} {rgb.height} {mode}\n".encode())
    out.write(rgb.tobytes())
    return 0


if __name__ == "__main__":
    sys.exit(main())
