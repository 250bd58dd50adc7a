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
//  - any other picture gets the table libimagequant chooses from its histogram, then,
//    for plain nearest-colour output or at 256 entries, refined by a few rounds of
//    k-means in plain RGB, which is what the mean squared error measures (libimagequant
//    weighs its choice by perceptual terms). The rounds pull entries towards the middle
//    of their colours; with error diffusion over a few entries, libimagequant's own
//    table, which keeps more of the picture's extremes within reach, measured better
//    (the benchmark's photograph, PSNR after a small blur: 25.44 dB against 24.59 at
//    4 bits, 14.26 against 14.05 at 1 bit; at 8 bits 40.40 against 40.53).
// Raises EOutOfMemory when the quantizer cannot get memory.
enum class PaletteUse { Plain, Dithered };
std::vector<RgbQuad> chooseAdaptivePalette(const ColorCensus& census, std::size_t maxColors,
                                           PaletteUse use = PaletteUse::Plain);

// How many entries an adaptive table of `format` may have: 256, 16, 2, or 0 for a
// format without a table.
std::size_t adaptivePaletteSize(PixelFormat format);

}  // namespace tessera
