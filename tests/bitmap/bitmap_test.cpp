// The bitmap: its row size, and the output bitmap's life (formatted while empty, then a
// white raster once sized).
#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include "bitmap/bitmap.h"
#include "bitmap/errors.h"
#include "bitmap/output_bitmap.h"
#include "bitmap/palettes.h"
#include "tests/testkit/failure.h"

namespace tessera {
namespace {

// Worked by hand: bits = width × depth, rounded up to whole 32-bit words.
TEST(Stride, PadsEveryRowToWholeWords)
{
    // The widths 31, 32 and 33 straddle a word boundary at 1 bit per pixel: 32 pixels fill one
    // word and take 4 bytes, and 33 need a second word and take 8. Width 13 pads at every depth:
    // at 24 bits it has 312 bits, which is 9.75 words, so the row takes 10 words or 40 bytes.
    const struct {
        std::uint64_t width;
        std::uint64_t bytes[6];  // at 1, 4, 8, 16, 24 and 32 bits
    } cases[] = {
        {1, {4, 4, 4, 4, 4, 4}},
        {13, {4, 8, 16, 28, 40, 52}},
        {31, {4, 16, 32, 64, 96, 124}},
        {32, {4, 16, 32, 64, 96, 128}},
        {33, {8, 20, 36, 68, 100, 132}},
    };
    // Same order as the columns of `bytes`, since one index `d` reads both.
    const unsigned depths[6] = {1, 4, 8, 16, 24, 32};
    for (const auto& c : cases)
        for (int d = 0; d < 6; ++d)
            EXPECT_EQ(stride(c.width, depths[d]), c.bytes[d]) << c.width << " pixels at " << depths[d] << " bits";
}

Bitmap formatted(PixelFormat format)
{
    Bitmap b;
    setPixelFormat(b, format);
    return b;
}

// The format goes in while the bitmap is still empty, so the raster is created in it and nothing
// is converted. With two positive sizes the raster appears at setHeight, because the height is
// still 0 when the width is set.
Bitmap sized(PixelFormat format, std::int32_t width, std::int32_t height)
{
    Bitmap b = formatted(format);
    setWidth(b, width);
    setHeight(b, height);
    return b;
}

// One row of the table of formats. `name` becomes the end of the test's name, so it must be unique
// and hold no spaces or punctuation.
struct FormatCase {
    const char* name;
    PixelFormat format;
    bool setFormat;  // false: the bitmap never gets a format
    RasterKind kind;
    unsigned bitCount;
    std::uint32_t compression;
    ColourMasks masks;
    std::size_t tableEntries;
    // The first stored row of a new 3 x 2 raster: white pixels, then zero row ends.
    std::vector<std::uint8_t> whiteRow;
};

class OutputFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(OutputFormat, FormattedThenSizedWhite)
{
    const auto& c = GetParam();
    Bitmap b;
    // When this is skipped, `c.format` is compared with what a fresh bitmap holds by itself.
    if (c.setFormat)
        setPixelFormat(b, c.format);
    EXPECT_EQ(b.pixelFormat, c.format);
    // The table and the masks come with the format alone, before any size is set.
    EXPECT_EQ(b.colourTable.size(), c.tableEntries);
    EXPECT_EQ(b.masks, c.masks);
    EXPECT_FALSE(b.hasRaster());

    setWidth(b, 3);
    EXPECT_FALSE(b.hasRaster()) << "no raster while the height is 0";
    setHeight(b, 2);
    ASSERT_TRUE(b.hasRaster());
    EXPECT_EQ(b.kind, c.kind);
    EXPECT_EQ(b.bitCount, c.bitCount);
    EXPECT_EQ(b.compression, c.compression);
    EXPECT_EQ(b.pixelFormat, c.format);
    EXPECT_FALSE(b.topDown);
    EXPECT_EQ(b.width, 3);
    EXPECT_EQ(b.height, 2);
    ASSERT_EQ(b.rowBytes, c.whiteRow.size());
    // Fatal on a mismatch, because the loop below reads two whole rows through raw pointers and
    // must stay inside the raster.
    ASSERT_EQ(b.raster.size(), 2 * c.whiteRow.size());
    for (int y = 0; y < 2; ++y)
        EXPECT_EQ(std::vector<std::uint8_t>(b.row(y), b.row(y) + b.rowBytes), c.whiteRow) << "row " << y;
}

// The white rows follow from the depth. Three 1-bit pixels set the top three bits, 0xE0; three
// 4-bit pixels of index 15 give 0xFF and 0xF0; a 15-bit white is the word 0x7FFF, stored low byte
// first. At 24 bits nine colour bytes are followed by three zero bytes up to the 12-byte row, and
// at 32 bits the fourth byte of each pixel stays 0.
INSTANTIATE_TEST_SUITE_P(
    Formats, OutputFormat,
    ::testing::Values(
        FormatCase{"Bit1", PixelFormat::Bit1, true, RasterKind::Independent, 1, BI_RGB, {}, 2, {0xE0, 0, 0, 0}},
        FormatCase{"Bit4", PixelFormat::Bit4, true, RasterKind::Independent, 4, BI_RGB, {}, 16, {0xFF, 0xF0, 0, 0}},
        FormatCase{"Bit8", PixelFormat::Bit8, true, RasterKind::Independent, 8, BI_RGB, {}, 256, {0xFF, 0xFF, 0xFF, 0}},
        FormatCase{"Bit15", PixelFormat::Bit15, true, RasterKind::Independent, 16, BI_RGB, {}, 0,
                   {0xFF, 0x7F, 0xFF, 0x7F, 0xFF, 0x7F, 0, 0}},
        FormatCase{"Bit16", PixelFormat::Bit16, true, RasterKind::Independent, 16, BI_BITFIELDS,
                   {0xF800, 0x07E0, 0x001F}, 0, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0}},
        FormatCase{"Bit24", PixelFormat::Bit24, true, RasterKind::Independent, 24, BI_RGB, {}, 0,
                   {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0}},
        FormatCase{"Bit32", PixelFormat::Bit32, true, RasterKind::Independent, 32, BI_RGB, {}, 0,
                   {0xFF, 0xFF, 0xFF, 0, 0xFF, 0xFF, 0xFF, 0, 0xFF, 0xFF, 0xFF, 0}},
        FormatCase{"NeverFormatted", PixelFormat::Device, false, RasterKind::Device, 32, BI_RGB, {}, 0,
                   {0xFF, 0xFF, 0xFF, 0, 0xFF, 0xFF, 0xFF, 0, 0xFF, 0xFF, 0xFF, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// Tables are told equal by their bytes: every entry, the fourth byte too, and the length.
TEST(ColourTable, SameEntriesOnlyWhereEveryByteAgrees)
{
    std::vector<RgbQuad> grey(256);
    for (std::size_t i = 0; i < grey.size(); ++i)
        grey[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i), 0};
    // A difference in the very last entry catches a comparison that stops short.
    auto lastDiffers = grey;
    lastDiffers.back().red ^= 1;
    // The colours still agree here; only a comparison of whole entries, not of rgbOf values, tells
    // these tables apart.
    auto fourthByteDiffers = grey;
    fourthByteDiffers[128].reserved = 1;
    auto shorter = grey;
    shorter.pop_back();
    const struct {
        const char* what;
        std::vector<RgbQuad> a, b;
        bool same;
    } cases[] = {
        {"equal", grey, grey, true},
        {"both empty", {}, {}, true},
        {"the last entry differs", grey, lastDiffers, false},
        {"an entry's fourth byte differs", grey, fourthByteDiffers, false},
        {"one is a prefix of the other", shorter, grey, false},
        {"one is empty", {}, grey, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sameEntries(c.a, c.b), c.same) << c.what;
        // Turned round, the prefix and empty cases put the longer table first, so a comparison
        // that goes by the length of one side alone fails in one of the two directions.
        EXPECT_EQ(sameEntries(c.b, c.a), c.same) << c.what << ", turned round";
        EXPECT_EQ(sameEntries(c.a, c.b), c.a == c.b) << c.what << ", against ==";
    }
}

TEST(OutputBitmap, NoRasterWhileEitherSizeIsZero)
{
    for (const auto& [w, h] : {std::pair{0, 0}, std::pair{5, 0}, std::pair{0, 5}}) {
        const auto b = sized(PixelFormat::Bit24, w, h);
        EXPECT_FALSE(b.hasRaster()) << w << " x " << h;
        EXPECT_EQ(b.pixelFormat, PixelFormat::Bit24) << "the format is remembered";
    }
    // Back to a zero height drops the raster again.
    auto b = sized(PixelFormat::Bit8, 4, 4);
    // Only the raster goes; the format's 256 entries stay for the next sizing.
    setHeight(b, 0);
    EXPECT_FALSE(b.hasRaster());
    EXPECT_EQ(b.colourTable.size(), 256u);
}

// A file bigger than the 32-bit bfSize can describe is refused when the raster is sized,
// before any memory is taken, and the bitmap stays as it was.
TEST(OutputBitmap, RefusesRastersWhoseFileWouldNotFit)
{
    struct Case {
        PixelFormat format;
        std::int32_t width, height;
    };
    // The largest value of a 32-bit size is one less than 4 GiB, so pixels of exactly 4 GiB are
    // already too many without the headers. The unformatted case gets there at 4 bytes a pixel:
    // 65536 x 4 x 16384 = 2^32.
    for (const auto& c : {
             Case{PixelFormat::Bit8, 65536, 65536},        // 4 GiB of pixels plus the headers
             Case{PixelFormat::Bit24, 0x7FFFFFFF, 0x7FFFFFFF},  // would overflow 64-bit arithmetic done naively
             Case{PixelFormat::Bit1, 0x7FFFFFFF, 70000},
             Case{PixelFormat::Bit32, 32768, 32768},        // exactly 4 GiB of pixels
             Case{PixelFormat::Device, 65536, 16384},
         }) {
        auto b = formatted(c.format);
        // Succeeds even for the widest case, since no raster is needed while the height is 0; the
        // refusal is expected from setHeight.
        setWidth(b, c.width);
        EXPECT_EQ(testkit::failureOfCall([&] { setHeight(b, c.height); }),
                  testkit::failureOf<EOutOfResources>(Reason::OutputTooLarge, "ｼｽﾃﾑ ﾘｿｰｽが足りません"))
            << c.width << " x " << c.height;
        EXPECT_FALSE(b.hasRaster());
        EXPECT_EQ(b.height, 0);
        EXPECT_EQ(b.pixelFormat, c.format);
    }
}

TEST(OutputBitmap, NegativeSizeIsRefused)
{
    auto b = formatted(PixelFormat::Bit24);
    // A negative size is reported with the same reason as one that is too large, and the old width
    // stays.
    EXPECT_EQ(testkit::failureOfCall([&] { setWidth(b, -1); }).reason, Reason::OutputTooLarge);
    EXPECT_EQ(b.width, 0);
}

TEST(OutputBitmap, ResizingKeepsThePictureAndWhitensTheRest)
{
    auto b = sized(PixelFormat::Bit24, 2, 1);
    b.row(0)[0] = 0x11;  // left pixel's blue
    setWidth(b, 3);
    setHeight(b, 2);
    EXPECT_EQ(b.row(0)[0], 0x11);
    // Byte 6 is the third pixel's blue. In the old 8-byte row of two pixels it was zero padding,
    // so a row copied with its padding would show 0 here instead of white.
    EXPECT_EQ(b.row(0)[6], 0xFF);
    EXPECT_EQ(b.row(1)[0], 0xFF);
}

// A format set on a bitmap that already shows a picture converts the picture.
TEST(OutputBitmap, FormatSetLaterConvertsThePicture)
{
    auto b = sized(PixelFormat::Bit24, 2, 1);
    // Pixels are stored blue, green, red. The raster starts white, so it is clearing the other two
    // bytes that turns the pixel red.
    b.row(0)[2] = 0xFF;  // left pixel red
    b.row(0)[0] = b.row(0)[1] = 0;
    setPixelFormat(b, PixelFormat::Bit4);
    ASSERT_TRUE(b.hasRaster());
    EXPECT_EQ(b.bitCount, 4u);
    EXPECT_EQ(b.colourTable.size(), 16u);
    // The left pixel sits in the high half of the byte.
    EXPECT_EQ(b.row(0)[0], 0x9F) << "red is entry 9, white entry 15";
}

TEST(Palettes, MonochromeAndStandard16AsListed)
{
    // Reads the members by name, so the lists below can be written red first. The fourth byte is
    // included because it must be 0 too.
    const auto rgb = [](const RgbQuad& q) { return std::tuple{q.red, q.green, q.blue, q.reserved}; };
    using T = std::tuple<int, int, int, int>;
    EXPECT_EQ(rgb(monochromePalette()[0]), (T{0, 0, 0, 0}));
    EXPECT_EQ(rgb(monochromePalette()[1]), (T{255, 255, 255, 0}));
    // Other tests rely on places in this list: white at 15 makes a new 4-bit raster 0xFF bytes,
    // and red at 9 is what the format conversion expects.
    const T standard[16] = {{0, 0, 0, 0},       {128, 0, 0, 0},   {0, 128, 0, 0},   {128, 128, 0, 0},
                            {0, 0, 128, 0},     {128, 0, 128, 0}, {0, 128, 128, 0}, {128, 128, 128, 0},
                            {192, 192, 192, 0}, {255, 0, 0, 0},   {0, 255, 0, 0},   {255, 255, 0, 0},
                            {0, 0, 255, 0},     {255, 0, 255, 0}, {0, 255, 255, 0}, {255, 255, 255, 0}};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(rgb(standardPalette16()[static_cast<std::size_t>(i)]), standard[i]) << "index " << i;
}

TEST(Palettes, GeneralPurpose256HoldsCubeGreysBlackAndWhite)
{
    const auto& table = halftonePalette256();
    // Keyed by colour without the fourth byte, so two entries of the same colour collapse into one
    // and lower the count.
    std::set<std::uint32_t> colours;
    for (const auto& q : table) {
        EXPECT_EQ(q.reserved, 0);
        colours.insert(rgbOf(q));
    }
    EXPECT_EQ(colours.size(), 256u) << "no entry is wasted on a duplicate";
    EXPECT_EQ(table[0], (RgbQuad{0, 0, 0, 0}));
    EXPECT_EQ(table[255], (RgbQuad{255, 255, 255, 0})) << "white last: a new 8-bit raster is 0xFF bytes";
    // Steps of 51 give the six levels 0, 51, 102, 153, 204 and 255 per channel, 6 x 6 x 6 = 216
    // colours.
    for (std::uint32_t r = 0; r < 256; r += 51)
        for (std::uint32_t g = 0; g < 256; g += 51)
            for (std::uint32_t b = 0; b < 256; b += 51)
                EXPECT_TRUE(colours.count(r << 16 | g << 8 | b)) << r << "," << g << "," << b;
    // With 256 distinct colours, 216 of them the cube's, 40 entries are left over. The cube has
    // six greys, so a count of 46 means that all 40 others are grey.
    int greys = 0;
    for (const auto& q : table)
        greys += q.red == q.green && q.green == q.blue;
    EXPECT_EQ(greys, 46) << "the cube's six greys and a ramp of forty between them";
}

}  // namespace
}  // namespace tessera
