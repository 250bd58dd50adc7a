// The pixel codes every unit shares: checked against the format's masks and against
// plain distance arithmetic, not against a second copy of the same formulas.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "bitmap/bitmap.h"
#include "bitmap/pixel_codes.h"

namespace tessera {
namespace {

struct SixteenBitCase {
    const char* name;
    std::uint16_t (*pack)(std::uint32_t);
    ColourMasks masks;
};

class SixteenBitCodes : public testing::TestWithParam<SixteenBitCase> {};

// Each channel at full strength lands exactly in its mask, and nothing of one channel
// leaks into another's bits.
TEST_P(SixteenBitCodes, EachChannelFillsItsOwnMask)
{
    const auto& c = GetParam();
    EXPECT_EQ(c.pack(0xFF0000), c.masks.red);
    EXPECT_EQ(c.pack(0x00FF00), c.masks.green);
    EXPECT_EQ(c.pack(0x0000FF), c.masks.blue);
    EXPECT_EQ(c.pack(0xFFFFFF), c.masks.red | c.masks.green | c.masks.blue);
    EXPECT_EQ(c.pack(0x070307), 0) << "bits below each field are cut, not rounded";
}

INSTANTIATE_TEST_SUITE_P(Layouts, SixteenBitCodes,
                         testing::Values(SixteenBitCase{"Rgb555", pack555, kMasks555},
                                         SixteenBitCase{"Rgb565", pack565, kMasks565}),
                         [](const auto& info) { return std::string(info.param.name); });

// A field widened to 8 bits and cut back to its width is the field again, the widening
// spans 0..255, and it keeps the order of fields (so a nearer field reads nearer).
TEST(WidenField, RoundTripsAndSpansTheByte)
{
    for (unsigned bits = 1; bits <= 8; ++bits) {
        const unsigned top = (1u << bits) - 1;
        EXPECT_EQ(widenField(0, bits), 0) << bits;
        EXPECT_EQ(widenField(top, bits), 255) << bits;
        for (unsigned f = 0; f <= top; ++f) {
            EXPECT_EQ(widenField(f, bits) >> (8 - bits), f) << bits << " bits, field " << f;
            if (f > 0) {
                EXPECT_LT(widenField(f - 1, bits), widenField(f, bits)) << bits << " bits, field " << f;
            }
        }
    }
    EXPECT_EQ(widenField(0x10, 5), 0x84);  // 10000 -> 10000 100
    EXPECT_EQ(widenField(0x20, 6), 0x82);  // 100000 -> 100000 10
}

// Setting one pixel of a packed row changes its bits alone; reading gives back what was
// set, leftmost pixel in the high bits.
template <unsigned Bits>
void checkSubBytePacking()
{
    constexpr unsigned kPerByte = 8 / Bits;
    constexpr unsigned kTop = (1u << Bits) - 1;
    for (unsigned column = 0; column < 2 * kPerByte; ++column) {
        std::array<std::uint8_t, 2> row{0xA5, 0x5A};
        const auto before = row;
        const unsigned old = subByteIndex<Bits>(row.data(), column);
        putSubByteIndex<Bits>(row.data(), column, kTop - old);
        EXPECT_EQ(subByteIndex<Bits>(row.data(), column), kTop - old) << Bits << " bits, column " << column;
        for (unsigned other = 0; other < 2 * kPerByte; ++other)
            if (other != column) {
                EXPECT_EQ(subByteIndex<Bits>(row.data(), other), subByteIndex<Bits>(before.data(), other))
                    << Bits << " bits: setting column " << column << " changed column " << other;
            }
    }
    std::array<std::uint8_t, 1> row{0};
    putSubByteIndex<Bits>(row.data(), 0, 1);
    EXPECT_EQ(row[0], 1u << (8 - Bits)) << "the leftmost pixel is the byte's highest bits";
}

TEST(SubByteIndices, OnePixelChangesItsOwnBitsOnly)
{
    checkSubBytePacking<1>();
    checkSubBytePacking<4>();
}

// The sum rule gives the entry nearer by squared distance, black or white, on a grid of
// colours and around the boundary, where sums 382 and 383 meet.
TEST(MonochromeIndex, IsTheNearerOfBlackAndWhite)
{
    const auto nearer = [](int r, int g, int b) {
        const int toBlack = r * r + g * g + b * b;
        const int toWhite = (255 - r) * (255 - r) + (255 - g) * (255 - g) + (255 - b) * (255 - b);
        EXPECT_NE(toBlack, toWhite);
        return toWhite < toBlack ? 1 : 0;
    };
    for (int r = 0; r < 256; r += 15)
        for (int g = 0; g < 256; g += 5)
            for (int b = 0; b < 256; b += 3)
                ASSERT_EQ(monochromeIndexOfSum(static_cast<unsigned>(r + g + b)), nearer(r, g, b))
                    << r << "," << g << "," << b;
    for (int r = 100; r < 256; ++r)
        for (int g = 0; g < 256; ++g)
            for (const int sum : {382, 383}) {
                const int b = sum - r - g;
                if (b >= 0 && b < 256) {
                    ASSERT_EQ(monochromeIndexOfSum(static_cast<unsigned>(sum)), nearer(r, g, b))
                        << r << "," << g << "," << b;
                }
            }
}

}  // namespace
}  // namespace tessera
