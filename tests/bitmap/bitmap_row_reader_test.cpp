#include "bitmap/bitmap_row_reader.h"

#include <algorithm>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files/file_source.h"
#include "tests/bitmap/row_reader_agreement.h"
#include "tests/testkit/bmp_builder.h"
#include "tests/testkit/temp_dir.h"

namespace tessera {
namespace {

using testkit::BmpSpec;
using testkit::withMasks;
using Bytes = std::vector<std::uint8_t>;

// Draws from the caller's generator, so in randomPicture a change to the table size also changes
// the pixels drawn after it.
std::vector<RgbQuad> randomTable(std::size_t entries, std::mt19937& random)
{
    std::vector<RgbQuad> table(entries);
    for (auto& q : table)
        q = {static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()),
             static_cast<std::uint8_t>(random()), 0};
    return table;
}

// A width × height picture of random pixels at `bitCount` (indices, words or colours).
BmpSpec randomPicture(std::uint16_t bitCount, std::int32_t width, std::int32_t height)
{
    // The seed comes from depth and width alone: 24 bits at 77 wide gives 24077, so the top-down
    // case of that size starts from the same pixels as the bottom-up one.
    std::mt19937 random(static_cast<unsigned>(bitCount * 1000 + width));
    BmpSpec s;
    s.width = width, s.height = height, s.bitCount = bitCount;
    // The table covers each index the depth can express, 16 entries for 4 bits; only the
    // run-length recipes have indices past their table.
    if (bitCount <= 8)
        s.table = randomTable(std::size_t{1} << bitCount, random);
    std::vector<std::vector<std::uint32_t>> rows(static_cast<std::size_t>(std::abs(height)),
                                                 std::vector<std::uint32_t>(static_cast<std::size_t>(width)));
    for (auto& row : rows)
        for (auto& v : row)
            v = static_cast<std::uint32_t>(random());
    s.pixels = testkit::packRows(rows, bitCount);
    // packRows writes 0 into the fourth byte of 32-bit pixels; bit fields may use it.
    if (bitCount == 32)
        for (std::size_t i = 3; i < s.pixels.size(); i += 4)
            s.pixels[i] = static_cast<std::uint8_t>(random());
    return s;
}

BmpSpec topDown(BmpSpec s)
{
    // Only the sign changes and the stored bytes stay in place, so the row that was at the bottom
    // becomes the top one.
    s.height = -s.height;
    return s;
}

BmpSpec withPixelBytes(BmpSpec s, std::size_t bytes)
{
    // Cuts the data after packing. At 24 bits and 40 wide a row takes 120 bytes without padding,
    // so 2 x 120 + 50 ends 50 bytes into the third stored row.
    s.pixels.resize(bytes);
    return s;
}

// Run-length data of every kind of code, drawn at random: runs (some far past the row
// end), literal runs of odd and even length, deltas right and up (some beyond the
// picture), ends of rows; indices reach past the 12-entry table.
Bytes randomRunLengthData(bool fourBit, std::int32_t width, std::int32_t height, unsigned seed)
{
    std::mt19937 random(seed);
    Bytes data;
    // A 4-bit byte holds two indices of 0 to 15, an 8-bit one a single index kept to the same
    // range, so 12 to 15 miss the table in both.
    const auto index = [&] { return static_cast<std::uint8_t>(fourBit ? random() % 256 : random() % 16); };
    // One code in eight ends a row, about 1.5 for each row of the picture, so the data often goes
    // on past the last row.
    for (int codes = 0; codes < height * 12; ++codes) {
        switch (random() % 8) {
        case 0:
        case 1:
        // Lengths go from 1 to width / 2 + 2, which is 8 at 13 wide. The count is one byte, so
        // this needs a width of at most 507.
        case 2: data.insert(data.end(), {static_cast<std::uint8_t>(1 + random() % (width / 2 + 2)), index()}); break;
        case 3: data.insert(data.end(), {static_cast<std::uint8_t>(200 + random() % 56), index()}); break;
        case 4:
        case 5: {
            // Literal runs start at 3 because 0, 1 and 2 after a zero byte mean end of row, end of
            // picture and delta.
            const auto count = static_cast<std::uint8_t>(3 + random() % 40);
            const std::size_t bytes = fourBit ? (count + 1u) / 2 : count;
            data.insert(data.end(), {0, count});
            for (std::size_t k = 0; k < bytes; ++k)
                data.push_back(index());
            // Literal data is padded to an even number of bytes: 5 pixels at 4 bits take 3 bytes
            // and one of padding. Without it the codes that follow would be read one byte off.
            if (bytes % 2)
                data.push_back(0);
            break;
        }
        case 6:
            // Moves 0 to 39 columns right, and in one delta of eight also 1 to 3 rows up.
            data.insert(data.end(), {0, 2, static_cast<std::uint8_t>(random() % 40),
                                     static_cast<std::uint8_t>(random() % 8 == 0 ? 1 + random() % 3 : 0)});
            break;
        default: data.insert(data.end(), {0, 0}); break;
        }
    }
    data.insert(data.end(), {0, 1});
    return data;
}

BmpSpec runLength(std::uint16_t bitCount, std::int32_t width, std::int32_t height, Bytes data)
{
    std::mt19937 random(5);
    BmpSpec s;
    s.width = width, s.height = height, s.bitCount = bitCount;
    s.compression = bitCount == 8 ? BI_RLE8 : BI_RLE4;
    s.clrUsed = 12;
    s.table = randomTable(12, random);
    // The size is taken before the data is moved out on the next line.
    s.sizeImage = static_cast<std::uint32_t>(data.size());
    s.pixels = std::move(data);
    return s;
}

BmpSpec randomRunLength(std::uint16_t bitCount, std::int32_t width, std::int32_t height, unsigned seed)
{
    return runLength(bitCount, width, height, randomRunLengthData(bitCount == 4, width, height, seed));
}

// Every kind of file the reader takes, at odd widths (13: every depth pads its rows)
// and at widths where columns from 32 and 64 on exist.
TEST(BitmapRowReader, AgreesWithTheWholeFileReaderInEveryAccessOrder)
{
    const ColourMasks rgb565{0xF800, 0x07E0, 0x001F};
    const struct {
        const char* name;
        BmpSpec recipe;
    } cases[] = {
        {"1 bit, 13 wide", randomPicture(1, 13, 7)},
        {"4 bits, 13 wide", randomPicture(4, 13, 7)},
        {"8 bits, 13 wide", randomPicture(8, 13, 7)},
        {"16 bits, 13 wide", randomPicture(16, 13, 7)},
        {"16 bits, masks 5-6-5", withMasks(randomPicture(16, 13, 7), rgb565)},
        {"24 bits, 13 wide", randomPicture(24, 13, 7)},
        {"32 bits, 13 wide", randomPicture(32, 13, 7)},
        {"32 bits with masks", withMasks(randomPicture(32, 13, 7), {0xFF000000, 0xFF00, 0xFF})},
        {"1 bit, 101 wide", randomPicture(1, 101, 6)},
        {"4 bits, 99 wide", randomPicture(4, 99, 6)},
        {"8 bits, 97 wide", randomPicture(8, 97, 6)},
        {"24 bits, 77 wide", randomPicture(24, 77, 6)},
        {"32 bits, 65 wide", randomPicture(32, 65, 5)},
        {"top-down 24 bits", topDown(randomPicture(24, 77, 6))},
        {"top-down 1 bit", topDown(randomPicture(1, 101, 5))},
        {"top-down 16 bits, masks", topDown(withMasks(randomPicture(16, 45, 4), rgb565))},
        {"one row", randomPicture(8, 70, 1)},
        {"core header", [] {
             BmpSpec s = randomPicture(8, 40, 5);
             s.headerSize = 12;
             return s;
         }()},
        {"data ends inside the third row", withPixelBytes(randomPicture(24, 40, 6), 2 * 120 + 50)},
        {"top-down, data ends inside the third row", withPixelBytes(topDown(randomPicture(24, 40, 6)), 2 * 120 + 50)},
        {"no pixel data", withPixelBytes(randomPicture(4, 70, 4), 0)},
        {"run-length 8", randomRunLength(8, 13, 9, 1)},
        {"run-length 8, 97 wide", randomRunLength(8, 97, 8, 2)},
        {"run-length 4", randomRunLength(4, 13, 9, 3)},
        {"run-length 4, 101 wide", randomRunLength(4, 101, 8, 4)},
        {"run-length 8, 300 wide", randomRunLength(8, 300, 5, 6)},
        {"run-length, end of picture halfway",
         runLength(8, 40, 6, {40, 1, 0, 0, 20, 2, 0, 0, 0, 1, 40, 3, 0, 0, 40, 4})},
        {"run-length, a delta over rows and a run past the edge",
         runLength(8, 70, 6, {10, 1, 0, 2, 5, 3, 250, 2, 0, 0, 0, 2, 60, 1, 33, 3, 0, 1})},
        {"run-length, data cut inside a literal run", runLength(4, 70, 4, {0, 0, 30, 7, 0, 41, 0x12, 0x34, 0x56})},
    };
    testkit::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir.file("case.bmp");
        testkit::writeFile(path, testkit::buildBmp(c.recipe));
        EXPECT_TRUE(rowReaderAgreesWithFullRead(path));
    }
}

// The headers and the table come in one first read of a fixed size, the rest by reads of
// their own: a table ending inside that read, at its end, across it or past it is the
// file's all the same, and so are the pixels after it. Checked against what the file was
// made of (the whole-file reader shares that first read).
TEST(BitmapRowReader, TakesTheTableAndPixelsWhereverTheHeaderEnds)
{
    const struct {
        const char* name;
        std::uint32_t headerSize;
    } cases[] = {
        {"40-byte header", 40},
        {"V5 header", 124},
        {"table ending where the first read ends", 136},
        {"table across the first read's end", 140},
        {"header longer than the first read", 1300},
    };
    testkit::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BmpSpec recipe = randomPicture(8, 40, 5);
        recipe.headerSize = c.headerSize;
        const auto path = dir.file("case.bmp");
        testkit::writeFile(path, testkit::buildBmp(recipe));
        BitmapRowReader reader(openFileSource(path), path);
        EXPECT_TRUE(sameEntries(reader.shape().colourTable, recipe.table));
        Bitmap strip;
        reader.readRows(0, 5, 0, 40, strip);
        for (std::int32_t y = 0; y < 5; ++y) {
            // Stored bottom-up, 40 bytes a row; the strip is top-down.
            const auto stored = recipe.pixels.begin() + (4 - y) * 40;
            EXPECT_TRUE(std::equal(stored, stored + 40, strip.row(y))) << "row " << y;
        }
    }
}

TEST(BitmapRowReader, RefusesRowsAndColumnsOutsideThePicture)
{
    const auto bytes = testkit::buildBmp(randomPicture(8, 70, 4));
    BitmapRowReader reader{std::span(bytes)};
    // Each case breaks one rule and keeps the others, so a missing check shows under its own name.
    // For a picture of 70 x 4, rows 3 and 4 pass the end by one, and columns 64 to 32 both lie on
    // 32-pixel boundaries.
    const struct {
        const char* name;
        std::int32_t firstRow, count;
        std::int64_t x0, x1;
    } cases[] = {
        {"negative first row", -1, 1, 0, 70},
        {"past the last row", 3, 2, 0, 70},
        {"negative count", 0, -1, 0, 70},
        {"past the right edge", 0, 1, 0, 71},
        {"columns the wrong way round", 0, 1, 64, 32},
        {"start off a 32-pixel boundary", 0, 1, 16, 70},
    };
    Bitmap strip;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(reader.readRows(c.firstRow, c.count, c.x0, c.x1, strip), std::invalid_argument);
    }
}

}  // namespace
}  // namespace tessera
