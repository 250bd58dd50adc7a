// A reserved entry (a transparent colour): taken by pixels of exactly its colour and by
// no other, with every search and dither, however near it lies to the pixel.
#include "palette/reserved_entry.h"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "palette/row_quantizer.h"
#include "palette/ordered_dither.h"

namespace tessera {
namespace {

enum class Dither { None, ErrorDiffusion, Ordered };

// `reserved` is an index into `table`; the test takes its key colour from there, so it must lie
// below the table's size.
struct ReservedCase {
    const char* name;
    PixelFormat format;
    std::vector<RgbQuad> table;
    std::uint8_t reserved;
    Dither dither;
};

void PrintTo(const ReservedCase& c, std::ostream* os)
{
    *os << c.name;
}

// Reads index `x` of a packed row.
unsigned indexAt(const std::vector<std::uint8_t>& row, unsigned bits, std::int64_t x)
{
    // Leftmost pixels sit in the highest bits. At 4 bits, index 3 starts at bit 12: byte 1,
    // shifted by 8 - 4 - 4 = 0, the low half; index 2 starts at bit 8 and is shifted by 4.
    const auto bit = static_cast<std::size_t>(x) * bits;
    return row[bit / 8] >> (8 - bits - bit % 8) & ((1u << bits) - 1);
}

RgbQuad quad(std::uint32_t rgb)
{
    return {static_cast<std::uint8_t>(rgb), static_cast<std::uint8_t>(rgb >> 8), static_cast<std::uint8_t>(rgb >> 16), 0};
}

class ReservedEntryTaken : public testing::TestWithParam<ReservedCase> {};

// Noise with the reserved colour and colours one level from it scattered through it:
// exactly the reserved colour's pixels take the entry.
TEST_P(ReservedEntryTaken, OnlyByItsOwnColour)
{
    const auto& c = GetParam();
    const std::int64_t width = 61, height = 23;
    const RgbQuad key = c.table[c.reserved];
    // A fixed seed gives the same pixels on each run, and the braces around the three channel
    // draws below fix their order.
    std::mt19937 random(5);
    const unsigned bits = bitsPerPixel(c.format);
    // Each case builds just one of the two converters; which optional is filled later decides the
    // call made for a row.
    std::optional<RowQuantizer> quantizer;
    std::optional<OrderedDither> ordered;
    if (c.dither == Dither::Ordered)
        ordered.emplace(c.format, c.table, c.reserved);
    else
        quantizer.emplace(c.format, c.table, width, c.dither == Dither::ErrorDiffusion, RowQuantizer::kNoErrorLimit,
                          ErrorRow::kMemory, c.reserved);
    int keyed = 0;
    // Rows run from y = 22 down to 0 through one converter, so diffused errors pass from row to
    // row and may push a pixel towards the key or away from it.
    for (std::int64_t y = height; y-- > 0;) {
        std::vector<std::uint8_t> bgr;
        std::vector<bool> isKey;
        for (std::int64_t x = 0; x < width; ++x) {
            RgbQuad q{static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()),
                      static_cast<std::uint8_t>(random()), 0};
            const auto pick = random() % 4;
            // About a quarter of the pixels are the key, a quarter its neighbour and half noise. A
            // key green of 255 steps down to 254, since adding one would wrap to 0, far from the
            // key.
            if (pick == 0)
                q = key;
            else if (pick == 1)  // one level off the key in one channel
                q = key, q.green = static_cast<std::uint8_t>(key.green == 255 ? 254 : key.green + 1);
            // The colours are compared rather than `pick`, because noise may hit the key by
            // chance.
            isKey.push_back(q.blue == key.blue && q.green == key.green && q.red == key.red);
            bgr.insert(bgr.end(), {q.blue, q.green, q.red});
        }
        std::vector<std::uint8_t> out(stride(width, bits));
        if (ordered)
            ordered->convert(bgr.data(), 0, y, width, out.data(), 0);
        else
            quantizer->convert(bgr.data(), 0, width, out.data(), 0);
        for (std::int64_t x = 0; x < width; ++x) {
            // The equality tests both directions: a key pixel given another entry fails, and so
            // does any other pixel given the reserved one.
            const bool taken = indexAt(out, bits, x) == c.reserved;
            ASSERT_EQ(taken, isKey[static_cast<std::size_t>(x)]) << "pixel " << x << "," << y;
            keyed += taken;
        }
    }
    // Without a single keyed pixel the loop would have shown only that other colours stay away
    // from the entry.
    EXPECT_GT(keyed, 0);
}

// Entry 9, for example, is 153, 138 and 104, that is 0x998A68. The top byte differs in each entry,
// so no colour occurs twice.
const std::vector<RgbQuad> kSixteen = [] {
    std::vector<RgbQuad> t;
    for (std::uint32_t i = 0; i < 16; ++i)
        t.push_back(quad((i * 17) << 16 | (255 - i * 13) << 8 | (i * 40 % 256)));
    return t;
}();
// The middle byte, i * 91 % 256, is 0 only for i = 0, which gives black, so magenta stands at
// index 0 alone.
const std::vector<RgbQuad> kMagentaFirst = [] {
    std::vector<RgbQuad> t{quad(0xFF00FF)};
    for (std::uint32_t i = 0; i < 200; ++i)
        t.push_back(quad((i * 37 % 256) << 16 | (i * 91 % 256) << 8 | (i * 53 % 256)));
    return t;
}();
// With the grey reserved, a pixel one level from it has to go to black or white, both far away.
const std::vector<RgbQuad> kBlackWhiteGrey{quad(0x000000), quad(0xFFFFFF), quad(0x808080)};

INSTANTIATE_TEST_SUITE_P(
    , ReservedEntryTaken,
    testing::Values(ReservedCase{"Bit8Nearest", PixelFormat::Bit8, kMagentaFirst, 0, Dither::None},
                    ReservedCase{"Bit8Diffused", PixelFormat::Bit8, kMagentaFirst, 0, Dither::ErrorDiffusion},
                    ReservedCase{"Bit8Ordered", PixelFormat::Bit8, kMagentaFirst, 0, Dither::Ordered},
                    ReservedCase{"Bit4Nearest", PixelFormat::Bit4, kSixteen, 9, Dither::None},
                    ReservedCase{"Bit4Diffused", PixelFormat::Bit4, kSixteen, 15, Dither::ErrorDiffusion},
                    ReservedCase{"Bit4Ordered", PixelFormat::Bit4, kSixteen, 7, Dither::Ordered},
                    // The two entries left are compared along their line.
                    ReservedCase{"ThreeAt8Diffused", PixelFormat::Bit8, kBlackWhiteGrey, 2, Dither::ErrorDiffusion},
                    ReservedCase{"ThreeAt8Ordered", PixelFormat::Bit8, kBlackWhiteGrey, 2, Dither::Ordered},
                    ReservedCase{"Bit1Diffused", PixelFormat::Bit1, {quad(0x00FF00), quad(0x000000)}, 0,
                                 Dither::ErrorDiffusion}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReservedEntry, SearchesTheRestInOrder)
{
    // With entry 1 left out, the search sees positions 0 and 1, which stand for table indices 0
    // and 2; a position found must go through `tableIndexOf` before it is written as a pixel.
    const ReservedEntry entry(kBlackWhiteGrey, 1);
    ASSERT_EQ(entry.searched().size(), 2u);
    EXPECT_EQ(rgbOf(entry.searched()[0]), 0x000000u);
    EXPECT_EQ(rgbOf(entry.searched()[1]), 0x808080u);
    EXPECT_EQ(entry.tableIndexOf()[0], 0);
    EXPECT_EQ(entry.tableIndexOf()[1], 2);
    EXPECT_TRUE(entry.takes(255, 255, 255));
    EXPECT_FALSE(entry.takes(255, 255, 254));
}

}  // namespace
}  // namespace tessera
