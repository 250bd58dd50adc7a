#include "bitmap/area_average.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tessera {
namespace {

using Rows = std::vector<std::vector<std::uint32_t>>;  // 0xRRGGBB, top row first

// The source's rows go in from the top or from the bottom, each whole or in three
// pieces, in pixels of 3 or 4 bytes; the picture must not depend on any of these.
enum class Order { FromTheTop, FromTheBottom };

Rows shrink(const Rows& source, std::int32_t width, std::int32_t height, Order order, bool inPieces,
            int pixelBytes)
{
    const auto sourceWidth = static_cast<std::int32_t>(source[0].size());
    const auto sourceHeight = static_cast<std::int32_t>(source.size());
    AreaAverage average(sourceWidth, sourceHeight, width, height);
    for (std::int32_t i = 0; i < sourceHeight; ++i) {
        const std::int32_t y = order == Order::FromTheTop ? i : sourceHeight - 1 - i;
        std::vector<std::uint8_t> pixels;
        for (const std::uint32_t rgb : source[static_cast<std::size_t>(y)]) {
            pixels.insert(pixels.end(), {static_cast<std::uint8_t>(rgb), static_cast<std::uint8_t>(rgb >> 8),
                                         static_cast<std::uint8_t>(rgb >> 16)});
            if (pixelBytes == 4)
                pixels.push_back(0xEE);
        }
        const std::vector<std::int64_t> cuts =
            inPieces ? std::vector<std::int64_t>{0, sourceWidth / 3, 2 * sourceWidth / 3, sourceWidth}
                     : std::vector<std::int64_t>{0, sourceWidth};
        for (std::size_t c = 0; c + 1 < cuts.size(); ++c)
            average.addPixels(y, cuts[c], pixels.data() + cuts[c] * pixelBytes, cuts[c + 1] - cuts[c], pixelBytes);
    }
    Rows result;
    const Bitmap& picture = average.picture();
    for (std::int32_t y = 0; y < picture.height; ++y) {
        auto& row = result.emplace_back();
        const std::uint8_t* p = picture.row(y);
        for (std::int32_t x = 0; x < picture.width; ++x, p += 4) {
            EXPECT_EQ(p[3], 0) << "unused byte at " << x << ", " << y;
            row.push_back(static_cast<std::uint32_t>(p[2]) << 16 | p[1] << 8 | p[0]);
        }
    }
    return result;
}

std::vector<std::uint32_t> alternating(std::size_t count, std::uint32_t even, std::uint32_t odd)
{
    std::vector<std::uint32_t> row;
    for (std::size_t i = 0; i < count; ++i)
        row.push_back(i % 2 ? odd : even);
    return row;
}

struct Shrinking {
    const char* name;
    Rows source;
    std::int32_t width, height;
    Rows expected;  // worked out by hand: the weights are the shares of each source pixel
};

const Shrinking kShrinkings[] = {
    // Whole sides keep every pixel where it was.
    {"same_size", {{0x010203, 0xFFFEFD, 0x7F8081}, {0x000000, 0x102030, 0xC0B0A0}}, 3, 2,
     {{0x010203, 0xFFFEFD, 0x7F8081}, {0x000000, 0x102030, 0xC0B0A0}}},
    // Red (10+20+30+41)/4 = 25.25, green (0+0+0+2)/4 = 0.5 rounds up, blue 255 stays;
    // the right block: red (100+100+0+0)/4 = 50, green 4, blue 0.
    {"halves", {{0x0A00FF, 0x1400FF, 0x640400, 0x640400}, {0x1E00FF, 0x2902FF, 0x000400, 0x000400}}, 2, 1,
     {{0x1901FF, 0x320400}}},
    // Three columns into two: the middle one counts half in each, of the 1.5 each covers:
    // (2 x 0 + 90) / 3 = 30 and (90 + 2 x 255) / 3 = 200.
    {"thirds_across", {{0x000000, 0x5A5A5A, 0xFFFFFF}}, 2, 1, {{0x1E1E1E, 0xC8C8C8}}},
    {"thirds_down", {{0x000000}, {0x5A5A5A}, {0xFFFFFF}}, 1, 2, {{0x1E1E1E}, {0xC8C8C8}}},
    // Five into two: (2 x 100 + 2 x 100 + 50) / 5 = 90 and (50 + 0 + 0) / 5 = 10.
    {"fifths", {{0x646464, 0x646464, 0x323232, 0x000000, 0x000000}}, 2, 1, {{0x5A5A5A, 0x0A0A0A}}},
    // Rounding to the nearest level: 2/3 up to 1, 1/3 down to 0, per channel.
    {"rounding", {{0x010100, 0x010000, 0x000000}}, 1, 1, {{0x010000}}},
    // A bright centre shared by four: a quarter of a pixel in each 1.5 x 1.5 target
    // pixel, 255 / 9 = 28.3.
    {"centre_of_three_by_three", {{0, 0, 0}, {0, 0xFFFFFF, 0}, {0, 0, 0}}, 2, 2,
     {{0x1C1C1C, 0x1C1C1C}, {0x1C1C1C, 0x1C1C1C}}},
    // Sides shrink apart: a column of one keeps its width, seven rows become three.
    // Each target row covers 7/3 rows: (3 x 255 + 3 x 255 + 30) / 7 = 222.9 at the top,
    // (2 x 30 + 3 x 60 + 2 x 90) / 7 = 60 in the middle, 90 / 7 = 12.9 at the bottom.
    {"one_side_only",
     {{0x0000FF}, {0x0000FF}, {0x00001E}, {0x00003C}, {0x00005A}, {0x000000}, {0x000000}}, 1, 3,
     {{0x0000DF}, {0x00003C}, {0x00000D}}},
    // Long runs into one pixel: sums far past what 16 bits hold. 2050 x 255 / 4100 = 127.5.
    {"long_run_of_white", {std::vector<std::uint32_t>(5000, 0xFFFFFF)}, 1, 1, {{0xFFFFFF}}},
    {"long_run_alternating", {alternating(4100, 0xFF00FF, 0x00FF00)}, 1, 1, {{0x808080}}},
};

class AreaAverageTest : public ::testing::TestWithParam<Shrinking> {};

TEST_P(AreaAverageTest, AveragesTheAreaEachPixelCovers)
{
    const Shrinking& c = GetParam();
    for (const Order order : {Order::FromTheTop, Order::FromTheBottom})
        for (const bool inPieces : {false, true})
            for (const int pixelBytes : {3, 4}) {
                SCOPED_TRACE(std::string(order == Order::FromTheTop ? "from the top" : "from the bottom") +
                             (inPieces ? ", in pieces, " : ", whole rows, ") + std::to_string(pixelBytes) +
                             " bytes a pixel");
                EXPECT_EQ(shrink(c.source, c.width, c.height, order, inPieces, pixelBytes), c.expected);
            }
}

INSTANTIATE_TEST_SUITE_P(Shrinkings, AreaAverageTest, ::testing::ValuesIn(kShrinkings),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessera
