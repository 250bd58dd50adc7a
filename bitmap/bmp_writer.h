// The bitmap writer: an independent, bottom-up BMP with a 40-byte info header, as
// bytes in memory (files/save_bitmap_file.h puts them in a file).
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "bitmap/bitmap.h"

namespace tessera {

// How much of an indexed bitmap's colour table the file holds: every entry its depth
// allows (a shorter table filled up with black, for pixels that index past it), or
// only the entries the table has, their number in biClrUsed, for a table chosen for
// the picture, whose pixels use no other.
enum class TableLength { Full, AsGiven };

// The order of a file's rows: the picture's bottom row first (the default, which every
// reader takes), or its top row first, a negative biHeight.
enum class RowOrder { BottomUp, TopDown };

// The bytes before the raster: file header, info header, masks, colour table.
// `bitmap` must have a raster (or at least its format, width and height set).
std::vector<std::uint8_t> bitmapFileHeader(const Bitmap& bitmap, TableLength table = TableLength::Full,
                                           RowOrder order = RowOrder::BottomUp);

// The bits per pixel of the file's rows: the bitmap's own, or 32 for a device raster
// or a bitmap whose format was never set.
unsigned fileBitCount(const Bitmap& bitmap);

// Makes `header` (bitmapFileHeader's, at 8 or 4 bits) that of a file of run-length
// data (BI_RLE8, BI_RLE4) of `dataBytes` bytes after it.
void setRunLengthFields(std::vector<std::uint8_t>& header, unsigned bitCount, std::uint32_t dataBytes);

// The size of the whole file bitmapFileHeader starts.
std::uint64_t bitmapFileSize(const Bitmap& bitmap, TableLength table = TableLength::Full);

// Whether that file fits the format's 32-bit size fields (bfSize, biSizeImage): a bitmap
// for which this is false cannot be written correctly.
bool fitsBmpFile(const Bitmap& bitmap);

// The file's bytes of the picture rows firstRow .. firstRow + count - 1, in file order
// (the lowest of these rows first), each `stride` bytes: the bytes that follow the
// header at offset bitmapFileHeader().size() + (height - firstRow - count) * stride.
// Row ends, the top bit of 15-bit pixels and the fourth byte of 32-bit pixels are zero.
// `out` must hold count * stride bytes.
void fileRows(const Bitmap& bitmap, std::int32_t firstRow, std::int32_t count, std::uint8_t* out);

// The file's bytes of every picture row of `bitmap`, in file order a chunk of about a
// mebibyte at a time (whole rows, at least one): write(firstRow, count, bytes) gets
// rows [firstRow, firstRow + count) as fileRows makes them. `buffer` holds a chunk and
// is kept for the next call.
void forEachFileChunk(const Bitmap& bitmap, std::vector<std::uint8_t>& buffer,
                      const std::function<void(std::int32_t firstRow, std::int32_t count,
                                               std::span<const std::uint8_t> bytes)>& write);

}  // namespace tessera
