// Pictures as tests see them: one reader of stored pixels, and one comparison that
// names the first pixel where two pictures differ.
#pragma once

#include <cstdint>
#include <functional>

#include <gtest/gtest.h>

#include "bitmap/bitmap.h"
#include "tests/testkit/witness.h"

namespace tessera::testkit {

// A stored pixel as a number: the index at 1, 4 and 8 bits, the little-endian word at
// 16 and 32 bits (all four bytes), 0xRRGGBB at 24 bits. (0, 0) is the top-left pixel.
std::uint32_t storedPixel(const Bitmap& b, std::int32_t x, std::int32_t y);

// The colour a pixel shows, 0xRRGGBB: through the colour table, through the masks
// (each channel scaled as c × 255 / max, rounding down, as Pillow does), as x1r5g5b5
// at 16 bits without masks, or straight from the bytes.
std::uint32_t shownColour(const Bitmap& b, std::int32_t x, std::int32_t y);

// A picture as the comparison sees it: a size and a number per pixel.
struct PixelView {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::function<std::uint32_t(std::int32_t x, std::int32_t y)> at;
};

// Views of what the functions above give; the bitmap or image must outlive the view.
PixelView storedPixels(const Bitmap& b);
PixelView shownColours(const Bitmap& b);
PixelView witnessColours(const WitnessImage& image);
// Columns [x0, x0 + width) and rows [y0, y0 + height) of `view`.
PixelView window(PixelView view, std::int32_t x0, std::int32_t y0, std::int32_t width, std::int32_t height);

// The same size and the same number at every pixel; otherwise the size, or the first
// differing pixel (row by row from the top) with both numbers.
::testing::AssertionResult samePixels(const PixelView& expected, const PixelView& actual);

}  // namespace tessera::testkit
