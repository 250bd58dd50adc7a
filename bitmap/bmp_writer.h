// The bitmap writer: an independent, bottom-up BMP with a 40-byte info header.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bitmap/bitmap.h"

namespace tessera {

// The bytes before the raster: file header, info header, masks, colour table.
// `bitmap` must have a raster (or at least its format, width and height set).
std::vector<std::uint8_t> bitmapFileHeader(const Bitmap& bitmap);

// The size of the whole file bitmapFileHeader starts.
std::uint64_t bitmapFileSize(const Bitmap& bitmap);

// Writes `bitmap` to `path` through an AtomicFile. No raster gives a 0-byte file.
void SaveBitmapFile(const std::string& path, const Bitmap& bitmap);

}  // namespace tessera
