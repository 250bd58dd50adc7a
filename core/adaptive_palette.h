// The colour table chosen for one picture: its own colours when an indexed file can
// hold them all, otherwise a table fitted to its histogram.
#pragma once

#include <cstddef>
#include <vector>

#include "bitmap/bitmap.h"
#include "core/color_census.h"

namespace tessera {

// At most `maxColors` entries (2 to 256), only as many as are used:
//  - a picture of at most `maxColors` colours gets exactly those, in ascending order of
//    0xRRGGBB, so that every pixel is written as it is;
//  - any other picture gets the table libimagequant chooses from its histogram, then
//    refined by a few rounds of k-means in plain RGB, which is what the mean squared
//    error (and the eye at a distance) measures; libimagequant weighs its choice by
//    perceptual terms, and the rounds move each entry to the mean of the colours that
//    map to it.
// Raises EOutOfMemory when the quantizer cannot get memory.
std::vector<RgbQuad> chooseAdaptivePalette(const ColorCensus& census, std::size_t maxColors);

// How many entries an adaptive table of `format` may have: 256, 16, 2, or 0 for a
// format without a table.
std::size_t adaptivePaletteSize(PixelFormat format);

}  // namespace tessera
