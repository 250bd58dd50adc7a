/*
 * Checks that loadBitmapScaled gives the same pixels as reading a whole picture with
 * LoadBitmapFile and averaging it down. Pictures come from formulas of x and y, which pictureFile
 * turns into the bytes of a BMP in a chosen format; these go to a temporary file that both readers
 * open. averagedWhole builds the expected picture by feeding each row to AreaAverage. Separate
 * tests cover a picture within the bound, a zero-byte file and broken files, where the failures
 * themselves are compared.
 */
#include "bitmap/scaled_bitmap.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bitmap/area_average.h"
#include "bitmap/bmp_reader.h"
#include "bitmap/output_bitmap.h"
#include "bitmap/pixel_copy.h"
#include "files/file_source.h"
#include "files/load_bitmap_file.h"
#include "tests/testkit/bmp_builder.h"
#include "tests/testkit/failure.h"
#include "tests/testkit/pixels.h"
#include "tests/testkit/temp_dir.h"

namespace tessera {
namespace {

using testkit::BmpSpec;

// Every kind of file the reader knows, in a pattern of stripes and steps that a
// misplaced row, column or window would show.
enum class Kind { Bit1, Bit4, Bit8, Rle4, Rle8, Bit15, Bit16Masks, Bit24, Bit32, Bit32Masks };

// The result is below `levels`, so it can serve as a colour table index. With 16 levels, x = 8 and
// y = 5 give 1 + 1 + 40 % 3 = 3.
std::uint32_t patternValue(std::int32_t x, std::int32_t y, unsigned levels)
{
    return static_cast<std::uint32_t>(x / 7 + y / 5 + (x * y) % 3) % levels;
}

// Gives 0xRRGGBB with a different formula for each byte, cut to 8 bits. At x = 10, y = 3 red is
// 403 & 0xFF = 0x93, green 3 + 15 = 0x12 and blue 10 ^ 3 = 0x09, together 0x931209.
std::uint32_t patternColour(std::int32_t x, std::int32_t y)
{
    return static_cast<std::uint32_t>((x * 37 + y * 11) & 0xFF) << 16 | ((x / 3 + y * 5) & 0xFF) << 8 |
           ((x ^ y) & 0xFF);
}

// Values wrap to one byte: entry 20 starts with 740 mod 256 = 228, and its 255 - 260 becomes 251.
// As 37 is odd, the first byte differs in each of up to 256 entries, so a wrong index shows as a
// wrong colour.
std::vector<RgbQuad> colourTable(unsigned entries)
{
    std::vector<RgbQuad> table;
    for (unsigned i = 0; i < entries; ++i)
        table.push_back({static_cast<std::uint8_t>(i * 37), static_cast<std::uint8_t>(255 - i * 13),
                         static_cast<std::uint8_t>(i * 101), 0});
    return table;
}

// Run-length rows, bottom row first: runs of equal indices, each row ended.
std::vector<std::uint8_t> runLength(std::int32_t width, std::int32_t height, bool fourBit)
{
    std::vector<std::uint8_t> data;
    for (std::int32_t y = height - 1; y >= 0; --y) {
        for (std::int32_t x = 0; x < width;) {
            const std::uint32_t index = patternValue(x, y, fourBit ? 16 : 256);
            std::int32_t run = 1;
            // A run count is one byte, so a run may not pass 255. On row 0 the index steps every 7
            // pixels, which gives runs of 7.
            while (x + run < width && run < 255 && patternValue(x + run, y, fourBit ? 16 : 256) == index)
                ++run;
            data.push_back(static_cast<std::uint8_t>(run));
            // RLE4 fills a run by alternating the two halves of this byte, so both hold the index:
            // index 5 is written as 0x55.
            data.push_back(static_cast<std::uint8_t>(fourBit ? index << 4 | index : index));
            x += run;
        }
        // A zero count makes the pair an escape: 0, 0 ends the row, and the 0, 1 after the last
        // row ends the picture.
        data.insert(data.end(), {0, 0});
    }
    data.insert(data.end(), {0, 1});
    return data;
}

// `height` is passed positive for both directions; the header gets it negated for rows stored from
// the top down. The run-length kinds return early with their bytes already built and ignore the
// order of rows asked for, so they need `topDown` false.
std::vector<std::uint8_t> pictureFile(Kind kind, std::int32_t width, std::int32_t height, bool topDown)
{
    BmpSpec recipe;
    recipe.width = width;
    recipe.height = topDown ? -height : height;
    std::vector<std::vector<std::uint32_t>> rows;  // as stored
    // Fills `rows` in file order with raw pixel values. In a bottom-up picture of 1000 rows,
    // stored row 0 is picture row 999. Depths up to 8 bits get indices below 1 << bits; 16 bits
    // keep the low half of the colour, so 0x931209 is stored as 0x1209.
    const auto levels = [&](unsigned bits) {
        for (std::int32_t i = 0; i < height; ++i) {
            const std::int32_t y = topDown ? i : height - 1 - i;
            auto& row = rows.emplace_back();
            for (std::int32_t x = 0; x < width; ++x)
                row.push_back(bits <= 8 ? patternValue(x, y, 1u << bits)
                                        : bits == 16 ? patternColour(x, y) & 0xFFFF : patternColour(x, y));
        }
    };
    switch (kind) {
    case Kind::Bit1: recipe.bitCount = 1; recipe.table = colourTable(2); levels(1); break;
    case Kind::Bit4: recipe.bitCount = 4; recipe.table = colourTable(16); levels(4); break;
    case Kind::Bit8: recipe.bitCount = 8; recipe.table = colourTable(256); levels(8); break;
    case Kind::Rle4:
        recipe.bitCount = 4, recipe.compression = BI_RLE4, recipe.table = colourTable(16);
        recipe.pixels = runLength(width, height, true);
        return testkit::buildBmp(recipe);
    case Kind::Rle8:
        recipe.bitCount = 8, recipe.compression = BI_RLE8, recipe.table = colourTable(256);
        recipe.pixels = runLength(width, height, false);
        return testkit::buildBmp(recipe);
    case Kind::Bit15: recipe.bitCount = 16; levels(16); break;
    case Kind::Bit16Masks:
        recipe.bitCount = 16, recipe.compression = BI_BITFIELDS, recipe.masks = ColourMasks{0xF800, 0x07E0, 0x001F};
        levels(16);
        break;
    case Kind::Bit24: recipe.bitCount = 24; levels(24); break;
    case Kind::Bit32: recipe.bitCount = 32; levels(32); break;
    case Kind::Bit32Masks:
        // Red in the low bits, blue high, and an unused byte between: a custom layout.
        recipe.bitCount = 32, recipe.compression = BI_BITFIELDS,
        recipe.masks = ColourMasks{0x000000FF, 0x0000FF00, 0xFF000000};
        levels(32);
        break;
    }
    recipe.pixels = testkit::packRows(rows, recipe.bitCount);
    return testkit::buildBmp(recipe);
}

// What the whole picture, read at once, gives through the same average.
Bitmap averagedWhole(const std::string& path, std::int32_t width, std::int32_t height)
{
    Bitmap whole;
    LoadBitmapFile(path, whole);
    Bitmap bgrx;
    setPixelFormat(bgrx, PixelFormat::Bit32);
    setWidth(bgrx, whole.width);
    setHeight(bgrx, whole.height);
    copyPicture(bgrx, 0, 0, whole);
    // The bound applies to each side separately and never enlarges: 50 x 3000 within 110 x 110
    // becomes 50 x 110.
    AreaAverage average(whole.width, whole.height, std::min(whole.width, width), std::min(whole.height, height));
    for (std::int32_t y = 0; y < whole.height; ++y)
        average.addPixels(y, 0, bgrx.row(y), whole.width, 4);
    return std::move(average.picture());
}

// `name` becomes the suffix of the test's name, so it must be unique and hold only letters, digits
// and underscores. `height` stays positive for top-down pictures too.
struct Reading {
    const char* name;
    Kind kind;
    std::int32_t width, height;
    bool topDown;
    std::int32_t boundWidth, boundHeight;
};

// Sizes that take several strips with a short last one (700 x 1000 is three strips of
// at most 374 rows), windows of columns (a row of 300000 is two), and bounds that
// shrink both sides, one side or none.
const Reading kReadings[] = {
    {"bit1", Kind::Bit1, 700, 1000, false, 110, 110},
    {"bit4", Kind::Bit4, 700, 1000, false, 220, 220},
    {"bit8", Kind::Bit8, 700, 1000, false, 110, 110},
    {"rle4", Kind::Rle4, 700, 1000, false, 110, 110},
    {"rle8", Kind::Rle8, 700, 1000, false, 165, 165},
    {"bit15", Kind::Bit15, 700, 1000, false, 110, 110},
    {"bit16_masks", Kind::Bit16Masks, 700, 1000, false, 110, 110},
    {"bit24", Kind::Bit24, 700, 1000, false, 110, 110},
    {"bit24_top_down", Kind::Bit24, 700, 1000, true, 110, 110},
    {"bit32", Kind::Bit32, 700, 1000, false, 110, 110},
    {"bit32_masks_top_down", Kind::Bit32Masks, 700, 1000, true, 110, 110},
    {"bit8_top_down", Kind::Bit8, 700, 1000, true, 110, 110},
    {"bit1_wider_than_a_strip", Kind::Bit1, 300000, 3, false, 110, 110},
    {"bit24_wider_than_a_strip_top_down", Kind::Bit24, 270001, 2, true, 110, 110},
    {"rle8_wider_than_a_strip", Kind::Rle8, 300000, 3, false, 110, 110},
    {"one_side_within_the_bound", Kind::Bit24, 50, 3000, false, 110, 110},
    {"within_the_bound", Kind::Bit4, 97, 13, false, 110, 110},
};

class ScaledBitmapFileTest : public ::testing::TestWithParam<Reading> {};

TEST_P(ScaledBitmapFileTest, GivesWhatTheWholePictureAveragedGives)
{
    const Reading& c = GetParam();
    testkit::TempDir dir;
    const auto path = dir.file("picture.bmp");
    testkit::writeFile(path, pictureFile(c.kind, c.width, c.height, c.topDown));

    Bitmap scaled;
    loadBitmapScaled(openFileSource(path), c.boundWidth, c.boundHeight, scaled);
    const Bitmap expected = averagedWhole(path, c.boundWidth, c.boundHeight);
    EXPECT_EQ(scaled.width, std::min(c.width, c.boundWidth));
    EXPECT_EQ(scaled.height, std::min(c.height, c.boundHeight));
    EXPECT_EQ(scaled.pixelFormat, PixelFormat::Bit32);
    EXPECT_TRUE(testkit::samePixels(testkit::shownColours(expected), testkit::shownColours(scaled)));
}

INSTANTIATE_TEST_SUITE_P(Readings, ScaledBitmapFileTest, ::testing::ValuesIn(kReadings),
                         [](const auto& info) { return std::string(info.param.name); });

// A picture within the bound comes out exactly as it is, even where the averages of a
// larger one would blur it.
TEST(ScaledBitmapFile, KeepsASmallPicturePixelForPixel)
{
    testkit::TempDir dir;
    const auto path = dir.file("small.bmp");
    BmpSpec recipe;
    recipe.width = 3, recipe.height = 2;
    // Rows are given as stored, bottom first, so the first one here is the lower row of the
    // picture and comes second in `expected`.
    recipe.pixels = testkit::packRows({{0x000000, 0xFFFFFF, 0x123456}, {0xFF0000, 0x00FF00, 0x0000FF}}, 24);
    testkit::writeFile(path, testkit::buildBmp(recipe));
    Bitmap scaled;
    loadBitmapScaled(openFileSource(path), 110, 110, scaled);
    const std::uint32_t expected[2][3] = {{0xFF0000, 0x00FF00, 0x0000FF}, {0x000000, 0xFFFFFF, 0x123456}};
    const testkit::PixelView shown{3, 2, [&](std::int32_t x, std::int32_t y) { return expected[y][x]; }};
    EXPECT_TRUE(testkit::samePixels(shown, testkit::shownColours(scaled)));
}

// A 0-byte file is an empty picture, as the whole reader reads it.
TEST(ScaledBitmapFile, ReadsAZeroByteFileAsAnEmptyPicture)
{
    testkit::TempDir dir;
    const auto path = dir.file("empty.bmp");
    testkit::writeFile(path, {});
    Bitmap scaled;
    // Set beforehand so that a load which leaves the picture untouched cannot pass.
    scaled.width = 99;
    loadBitmapScaled(openFileSource(path), 110, 110, scaled);
    EXPECT_EQ(scaled.width, 0);
    EXPECT_EQ(scaled.height, 0);
    EXPECT_FALSE(scaled.hasRaster());
}

// Broken files fail with the whole reader's failure, and the picture held before stays.
TEST(ScaledBitmapFile, FailsAsTheWholeReaderFails)
{
    testkit::TempDir dir;
    BmpSpec good;
    good.width = 2, good.height = 2;
    good.pixels = testkit::packRows({{0x102030, 0x405060}, {0x708090, 0xA0B0C0}}, 24);
    const auto goodBytes = testkit::buildBmp(good);
    BmpSpec twoPlanes = good;
    twoPlanes.planes = 2;
    BmpSpec noWidth = good;
    noWidth.width = 0;
    // The GIF entry has 16 bytes, enough for the 14-byte file header, so its signature is what is
    // wrong. The cut file keeps a correct signature and stops 6 bytes into the information header.
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"two_planes", testkit::buildBmp(twoPlanes)},
        {"no_width", testkit::buildBmp(noWidth)},
        {"not_a_bitmap", {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"ends_inside_the_header", std::vector<std::uint8_t>(goodBytes.begin(), goodBytes.begin() + 20)},
        {"missing", {}},
    };
    const auto picturePath = dir.file("picture.bmp");
    testkit::writeFile(picturePath, goodBytes);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir.file(std::string(c.name) + ".bmp");
        // Left unwritten, so that there is no file to open. Writing its empty bytes would give a
        // zero-byte file, which reads as an empty picture and not as a failure.
        if (std::string(c.name) != "missing")
            testkit::writeFile(path, c.bytes);
        Bitmap whole;
        const testkit::Failure wholeFailure = testkit::failureOfCall([&] { LoadBitmapFile(path, whole); });
        // If the whole reader did not fail, there would be no failure to compare with, so the test
        // stops here.
        ASSERT_NE(wholeFailure.type, "(none)");

        // A good picture is loaded anew in each round, so the checks after the failing call can
        // tell a kept picture from a cleared one.
        Bitmap shown;
        loadBitmapScaled(openFileSource(picturePath), 110, 110, shown);
        const Raster before = shown.raster;
        // The source is opened inside the call, so a failure to open is caught in the same way as
        // one while reading.
        EXPECT_EQ(testkit::failureOfCall([&] { loadBitmapScaled(openFileSource(path), 110, 110, shown); }), wholeFailure);
        EXPECT_EQ(shown.raster, before);
        EXPECT_EQ(shown.width, 2);
    }
}

}  // namespace
}  // namespace tessera
