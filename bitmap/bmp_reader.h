// The bitmap reader: BMP bytes into a Bitmap, and the header-only probe that gives
// the same verdict without touching the pixel data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "bitmap/bitmap.h"

namespace tessera {

// Reads a whole BMP held in memory. A failure throws and leaves `target` as it was.
// An empty input gives an empty bitmap (no raster), as a 0-byte file does.
void readBitmap(std::span<const std::uint8_t> data, Bitmap& target);

// Opens `path` and reads it like readBitmap. `target`'s buffers are reused, so a
// caller reading many files of one size allocates once. The file is closed on
// every path; a failure leaves `target` as it was.
void LoadBitmapFile(const std::string& path, Bitmap& target);

// What the list shows of a file, read from its headers and colour table only.
struct BitmapHeader {
    std::int32_t width = 0;
    std::int32_t height = 0;
    PixelFormat pixelFormat = PixelFormat::Device;
    friend bool operator==(const BitmapHeader&, const BitmapHeader&) = default;
};

// Reports exactly what LoadBitmapFile would produce (size and pixel format), and
// raises exactly the failure it would raise. The one exception: a raster too large
// for the memory at hand fails the full read with EOutOfMemory, but probes fine.
BitmapHeader probeBitmapFile(const std::string& path);

}  // namespace tessera
