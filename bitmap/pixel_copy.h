// The plain source copy into an output raster, converting colours on the way.
#pragma once

#include <cstdint>

#include "bitmap/bitmap.h"

namespace tessera {

// The target pixel at (x + i, y + j) receives the source pixel (i, j), both counted
// from the top-left whatever the row order, converted into the target's format.
// Clipped to both rasters; a bitmap without a raster copies nothing. The target's
// colour table and masks never change.
void copyPicture(Bitmap& target, std::int64_t x, std::int64_t y, const Bitmap& source);

// The same for source rows [firstRow, endRow) only (counted from the top). Copies of
// disjoint row ranges into one target touch disjoint bytes, so they may run at once.
void copyPictureRows(Bitmap& target, std::int64_t x, std::int64_t y, const Bitmap& source, std::int64_t firstRow,
                     std::int64_t endRow);

// Whether copying `source` into `target` looks each pixel up in the target's colour
// table (a search for the nearest entry, however quick), rather than moving whole rows
// of bytes, mapping indices, shuffling and packing channels, or copying nothing at all:
// the copies that cost more than reading their source.
bool copyLooksUpColours(const Bitmap& target, const Bitmap& source);

// Paints every pixel of `target` the colour 0xRRGGBB, converted like a copy would.
// Meant for a raster just made: the first row is painted and the others become copies
// of it, row ends included.
void fillPicture(Bitmap& target, std::uint32_t rgb);

}  // namespace tessera
