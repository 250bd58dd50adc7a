"""24-bit BMP files from a pixel function, for the benchmarks' generated inputs.

Imported by the scripts that make their own tiles (same_output.sh, same_split_output.sh).
"""
import struct


def write_24bit(path, w, h, pixel):
    """Writes a bottom-up 24-bit BMP of w x h whose file row y, pixel x is pixel(x, y) (B, G, R)."""
    stride = (w * 3 + 3) & ~3
    rows = b"".join(bytes(b for x in range(w) for b in pixel(x, y)) + bytes(stride - 3 * w) for y in range(h))
    head = struct.pack("<2sIHHI", b"BM", 54 + len(rows), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(rows), 0, 0, 0, 0)
    with open(path, "wb") as out:
        out.write(head + info + rows)
