// The bitmap writer: an independent, bottom-up BMP with a 40-byte info header, as
// bytes in memory (files/save_bitmap_file.h puts them in a file).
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

// The bytes of one of its rows, padding included.
std::uint64_t bitmapFileStride(const Bitmap& bitmap);

// The file's bytes of the picture rows firstRow .. firstRow + count - 1, in file order
// (the lowest of these rows first), each `stride` bytes: the bytes that follow the
// header at offset bitmapFileHeader().size() + (height - firstRow - count) * stride.
// Row ends, the top bit of 15-bit pixels and the fourth byte of 32-bit pixels are zero.
// `out` must hold count * stride bytes.
void fileRows(const Bitmap& bitmap, std::int32_t firstRow, std::int32_t count, std::uint8_t* out);

}  // namespace tessera
