// Bayer's ordered dither: levels shown in proportion as fixed patterns, the choice made
// by the pixel's place alone, and a reserved entry only for its own colour.
#include "palette/ordered_dither.h"

#include <array>
#include <cstdint>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "bitmap/palettes.h"

namespace tessera {
namespace {

std::vector<std::uint8_t> bgrRow(std::int64_t width, std::uint32_t rgb)
{
    std::vector<std::uint8_t> row;
    for (std::int64_t x = 0; x < width; ++x)
        row.insert(row.end(), {static_cast<std::uint8_t>(rgb), static_cast<std::uint8_t>(rgb >> 8),
                               static_cast<std::uint8_t>(rgb >> 16)});
    return row;
}

// The 8-bit output of an 8 x 8 block of one colour at place (x0, y0), one index a pixel.
std::vector<std::uint8_t> block(OrderedDither& dither, std::uint32_t rgb, std::int64_t x0 = 0,
                                std::int64_t y0 = 0)
{
    std::vector<std::uint8_t> out;
    const auto row = bgrRow(8, rgb);
    for (std::int64_t y = 0; y < 8; ++y) {
        std::uint8_t indices[8];
        dither.convert(row.data(), x0, y0 + y, 8, indices, 0);
        out.insert(out.end(), indices, indices + 8);
    }
    return out;
}

TEST(OrderedDither, ThresholdsAreEveryLevelOnceInEachBlock)
{
    std::set<int> seen;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const int t = OrderedDither::threshold(x, y);
            EXPECT_EQ(t, OrderedDither::threshold(x + 8 * 1000003, y + 8 * 77));
            seen.insert(t);
        }
    ASSERT_EQ(seen.size(), 64u);
    EXPECT_EQ(*seen.begin(), -63);
    EXPECT_EQ(*seen.rbegin(), 63);
}

// Between two entries a flat area takes the second in proportion to how far towards it
// the colour lies, to within one pixel of the 64 of a block, whatever the two entries
// are (black and white, or any pair along a line).
TEST(OrderedDither, TwoEntriesShowALevelInProportion)
{
    const std::vector<std::array<RgbQuad, 2>> pairs = {
        monochromePalette(),
        {RgbQuad{200, 40, 10, 0}, RgbQuad{40, 200, 250, 0}},
    };
    for (const auto& pair : pairs) {
        OrderedDither dither(PixelFormat::Bit8, pair);
        for (int step = 0; step <= 16; ++step) {
            const auto between = [&](int a, int b) { return a + (b - a) * step / 16; };
            const std::uint32_t rgb = static_cast<std::uint32_t>(between(pair[0].red, pair[1].red)) << 16 |
                                      static_cast<std::uint32_t>(between(pair[0].green, pair[1].green)) << 8 |
                                      static_cast<std::uint32_t>(between(pair[0].blue, pair[1].blue));
            const auto out = block(dither, rgb);
            int second = 0;
            for (const auto i : out)
                second += i;
            EXPECT_NEAR(second, 4 * step, 1) << "step " << step << " of " << std::hex << rgbOf(pair[1]);
            // The same colour gives the same pattern in every block.
            EXPECT_EQ(block(dither, rgb, 8 * 5, 8 * 3), out);
        }
    }
}

// The colours a table holds come out exactly, never dithered away, however near their
// neighbours lie; so do those the 16-bit fields show.
TEST(OrderedDither, ColoursTheOutputShowsStayExact)
{
    for (const auto& table : {std::vector<RgbQuad>(halftonePalette256().begin(), halftonePalette256().end()),
                              std::vector<RgbQuad>(standardPalette16().begin(), standardPalette16().end())}) {
        OrderedDither dither(PixelFormat::Bit8, table);
        for (std::size_t i = 0; i < table.size(); ++i) {
            const auto out = block(dither, rgbOf(table[i]));
            for (const auto got : out)
                ASSERT_EQ(rgbOf(table[got]), rgbOf(table[i])) << "entry " << i << " of " << table.size();
        }
    }
    // 16 bits: red 31 and blue 0 shown exactly, green 6 bits.
    OrderedDither dither(PixelFormat::Bit16, {});
    const auto row = bgrRow(16, 0xFF8200);
    std::uint8_t out[32];
    for (int y = 0; y < 8; ++y) {
        dither.convert(row.data(), 0, y, 16, out, 0);
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(out[2 * x] | out[2 * x + 1] << 8, 31 << 11 | 32 << 5) << x << "," << y;
    }
}

// A pixel's index depends on its place only: any segment of any row, converted alone,
// gives what the whole picture gives there, at every depth.
TEST(OrderedDither, SegmentsGiveWhatWholeRowsGive)
{
    const std::int64_t width = 37;
    std::vector<std::uint8_t> row;
    for (std::int64_t x = 0; x < width; ++x)
        row.insert(row.end(), {static_cast<std::uint8_t>(x * 7), static_cast<std::uint8_t>(255 - x * 5),
                               static_cast<std::uint8_t>(x * x)});
    const std::vector<RgbQuad> table(standardPalette16().begin(), standardPalette16().end());
    for (const auto format : {PixelFormat::Bit1, PixelFormat::Bit4, PixelFormat::Bit8, PixelFormat::Bit15,
                              PixelFormat::Bit16}) {
        const auto bits = bitsPerPixel(format);
        const std::span<const RgbQuad> used =
            format == PixelFormat::Bit1 ? std::span<const RgbQuad>(monochromePalette()) : table;
        OrderedDither dither(format, bits <= 8 ? used : std::span<const RgbQuad>{});
        const std::size_t bytes = stride(width, bits);
        for (std::int64_t y = 0; y < 9; ++y) {
            std::vector<std::uint8_t> whole(bytes), pieces(bytes);
            dither.convert(row.data(), 0, y, width, whole.data(), 0);
            for (std::int64_t x = 0; x < width; x += 5)
                dither.convert(row.data() + 3 * x, x, y, std::min<std::int64_t>(5, width - x), pieces.data(), x);
            ASSERT_EQ(pieces, whole) << bits << " bits, row " << y;
        }
    }
}

}  // namespace
}  // namespace tessera
