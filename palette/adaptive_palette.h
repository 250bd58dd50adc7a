// The colour table chosen for one picture: its own colours when an indexed file can
// hold them all, otherwise a table fitted to its histogram.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "bitmap/bitmap.h"
#include "palette/colour_census.h"

namespace tessera {

// At most `maxColours` entries (2 to 256), only as many as are used:
//  - a picture of at most `maxColours` colours gets exactly those, in ascending order of
//    0xRRGGBB, so that every pixel is written as it is;
//  - any other picture gets the table libimagequant chooses from its histogram, then
//    refined by a few rounds of k-means in plain RGB, which is what the mean squared
//    error measures (libimagequant weighs its choice by perceptual terms). The rounds
//    pull entries towards the middle of their colours. For error diffusion over 16
//    entries libimagequant's own table, which keeps more of the picture's extremes
//    within reach, measured better, and is kept; at 2 entries its table lies too near the
//    middle for diffusion to reach either end. PSNR after a small blur, dithered, on the
//    benchmark's pictures (refined / libimagequant's own): 4 bits, photograph 25.04 /
//    25.73, sprite sheet 28.59 / 28.74; 1 bit, photograph 14.47 / 14.69, sprite sheet
//    17.73 / 15.24, 16-colour sheet 17.20 / 11.15; 8 bits, photograph 40.53 / 40.40.
// Raises EOutOfMemory when the quantizer cannot get memory.
// `forEach`, where given, runs `item(index)` once for every index in [0, count), on as
// many threads as the caller has for it; the refinement's searches are shared out so,
// each colour's on its own, and the table is the same as without.
enum class PaletteUse { Plain, Dithered };
using ForEachIndex = std::function<void(std::size_t count, const std::function<void(std::size_t index)>& item)>;
std::vector<RgbQuad> chooseAdaptivePalette(const ColourCensus& census, std::size_t maxColours,
                                           PaletteUse use = PaletteUse::Plain, const ForEachIndex& forEach = {});

// Whether the census's colours all fit a table of `maxColours` entries, so that the
// chosen table holds every one of them.
bool fitsExactly(const ColourCensus& census, std::size_t maxColours);

// How many entries an adaptive table of `format` may have: 256, 16, 2, or 0 for a
// format without a table.
std::size_t adaptivePaletteSize(PixelFormat format);

}  // namespace tessera
