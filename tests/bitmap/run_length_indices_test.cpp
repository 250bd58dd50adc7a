// Run-length rows read as indices copy into every output format exactly as the same
// rows read as colours do: the join reads them so for speed, and its bytes must not move.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bitmap/bitmap_row_reader.h"
#include "bitmap/palettes.h"
#include "bitmap/pixel_copy.h"
#include "tests/testkit/bmp_builder.h"
#include "tests/testkit/sized_output.h"

namespace tessera {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes fileBytes(const std::string& name)
{
    std::ifstream in(std::string(TESSERA_CORPUS_DIR) + "/" + name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

RgbQuad quad(std::uint32_t rgb)
{
    return {static_cast<std::uint8_t>(rgb), static_cast<std::uint8_t>(rgb >> 8), static_cast<std::uint8_t>(rgb >> 16),
            0};
}

// Run-length data whose table holds colours twice and black only late, so that a copy
// which kept an index, or took unreached pixels as index 0, would show it; indices also
// reach past the table.
Bytes crowdedRunLength(std::uint16_t bitCount)
{
    testkit::BmpSpec s;
    s.width = 41, s.height = 7, s.bitCount = bitCount;
    s.compression = bitCount == 8 ? BI_RLE8 : BI_RLE4;
    const std::vector<std::uint32_t> colours = {0xFF0000, 0x00FF00, 0xFF0000, 0x123456, 0x00FF00,
                                                0xFFFFFF, 0x000000, 0x123456, 0x000000, 0x808080};
    for (auto c : colours)
        s.table.push_back(quad(c));
    s.clrUsed = static_cast<std::uint32_t>(s.table.size());
    // A run, a literal run, a delta over pixels, a run past the row end, an end of row,
    // a literal run and an early end of row, a run and the end of the picture.
    if (bitCount == 8)
        s.pixels = {5, 6, 0, 6, 0, 1, 2, 3, 4, 200, 0, 2, 3, 1, 30, 8, 0, 0,
                    0, 3, 2, 9, 7, 0, 0, 0, 4, 8, 0, 1};
    else  // two indices a byte; 0xE and 0xF lie past the table
        s.pixels = {5, 0x06, 0, 6, 0x01, 0x23, 0x4E, 0, 0, 2, 3, 1, 30, 0x28, 0, 0,
                    0, 3, 0x29, 0x70, 0, 0, 4, 0x88, 0, 1};
    s.sizeImage = static_cast<std::uint32_t>(s.pixels.size());
    return testkit::buildBmp(s);
}

Bitmap readColumns(BitmapRowReader& reader, std::int64_t x0, std::int64_t x1)
{
    Bitmap strip;
    reader.readRows(0, reader.shape().height, x0, x1, strip);
    return strip;
}

Bitmap readAll(BitmapRowReader& reader, std::int64_t x0)
{
    return readColumns(reader, x0, reader.shape().width);
}

// Every output format of the join, and indexed ones whose table is the file's own or
// holds its colours in another order.
std::vector<Bitmap> targets(const Bitmap& shape)
{
    std::vector<Bitmap> all;
    for (auto f : {PixelFormat::Device, PixelFormat::Bit32, PixelFormat::Bit24, PixelFormat::Bit16, PixelFormat::Bit15,
                   PixelFormat::Bit8, PixelFormat::Bit4, PixelFormat::Bit1})
        all.push_back(testkit::sizedOutput(f, shape.width + 3, shape.height + 2));
    Bitmap own = testkit::sizedOutput(PixelFormat::Bit8, shape.width + 3, shape.height + 2);
    own.colourTable = shape.colourTable;
    all.push_back(own);
    std::vector<RgbQuad> reversed(shape.colourTable.rbegin(), shape.colourTable.rend());
    own.colourTable = reversed;
    all.push_back(own);
    if (shape.colourTable.size() <= 16) {
        Bitmap four = testkit::sizedOutput(PixelFormat::Bit4, shape.width + 3, shape.height + 2);
        four.colourTable = shape.colourTable;
        all.push_back(four);
    }
    return all;
}

struct RunLengthCase {
    std::string name;
    Bytes file;
    unsigned indexBits;  // of the strip read as indices: RLE4 rows come packed
};

void PrintTo(const RunLengthCase& c, std::ostream* os)
{
    *os << c.name;
}

class RunLengthAsIndices : public ::testing::TestWithParam<RunLengthCase> {};

TEST_P(RunLengthAsIndices, CopyIntoEveryFormatAsTheColoursDo)
{
    const Bytes& file = GetParam().file;
    ASSERT_FALSE(file.empty());
    BitmapRowReader colours(file), indices(file);
    ASSERT_TRUE(indices.readRunLengthAsIndices());
    const std::int64_t width = colours.shape().width;
    // Whole rows, rows from the second column group on (a segment resumed mid-row), and
    // the first group alone (a segment that stops inside runs).
    const std::pair<std::int64_t, std::int64_t> columns[] = {{0, width}, {32, width}, {0, std::min<std::int64_t>(32, width)}};
    for (const auto& [x0, x1] : columns) {
        if (x0 >= x1)
            continue;
        const Bitmap fromColours = readColumns(colours, x0, x1);
        const Bitmap fromIndices = readColumns(indices, x0, x1);
        ASSERT_EQ(fromIndices.bitCount, GetParam().indexBits);
        for (const Bitmap& empty : targets(colours.shape()))
            // Odd places put packed pixels in the other nibble of their bytes.
            for (std::int64_t at : {0, 1, 2, 3}) {
                Bitmap expected = empty, got = empty;
                copyPicture(expected, at, 1, fromColours);
                copyPicture(got, at, 1, fromIndices);
                EXPECT_EQ(got.raster, expected.raster)
                    << "columns " << x0 << " to " << x1 << " at " << at << " into " << empty.bitCount << " bits, "
                    << empty.colourTable.size() << " entries";
            }
    }
}

std::vector<RunLengthCase> runLengthCases()
{
    return {
        {"pal8rle", fileBytes("g/pal8rle.bmp"), 8},
        {"pal4rle", fileBytes("g/pal4rle.bmp"), 4},
        {"pal8rlecut", fileBytes("q/pal8rlecut.bmp"), 8},       // deltas, early ends of rows and picture
        {"pal4rlecut", fileBytes("q/pal4rlecut.bmp"), 4},
        {"pal8rletrns", fileBytes("q/pal8rletrns.bmp"), 8},     // deltas over pixels left unreached
        {"pal4rletrns", fileBytes("q/pal4rletrns.bmp"), 4},
        {"crowded8", crowdedRunLength(8), 8},
        {"crowded4", crowdedRunLength(4), 4},
    };
}

INSTANTIATE_TEST_SUITE_P(Files, RunLengthAsIndices, ::testing::ValuesIn(runLengthCases()),
                         [](const auto& info) { return info.param.name; });

// Random 4-bit run-length data: runs of two nibbles and literal runs starting on either
// nibble, deltas, runs past the row end, early ends of rows, data cut off anywhere, and
// indices past the table.
Bytes randomRunLength4(std::mt19937& random)
{
    const auto pick = [&](unsigned lo, unsigned hi) { return std::uniform_int_distribution<unsigned>(lo, hi)(random); };
    testkit::BmpSpec s;
    s.width = static_cast<std::int32_t>(pick(1, 75)), s.height = static_cast<std::int32_t>(pick(1, 5));
    s.bitCount = 4, s.compression = BI_RLE4;
    for (auto c : {0xFF0000u, 0x00FF00u, 0xFF0000u, 0x123456u, 0x000000u, 0x00FF00u, 0x000000u, 0xABCDEFu,
                   0x808080u, 0xFFFFFFu, 0x010203u, 0x0000FFu})
        s.table.push_back(quad(c));
    s.table.resize(pick(5, 12));
    s.clrUsed = static_cast<std::uint32_t>(s.table.size());
    auto& data = s.pixels;
    for (unsigned codes = pick(0, 40); codes > 0; --codes) {
        switch (pick(0, 9)) {
        case 0:
            data.insert(data.end(), {0, 0});  // end of row
            break;
        case 1:
            data.insert(data.end(), {0, 2, static_cast<std::uint8_t>(pick(0, 9)), static_cast<std::uint8_t>(pick(0, 1))});
            break;
        case 2:
        case 3: {
            const unsigned count = pick(3, 20);
            data.insert(data.end(), {0, static_cast<std::uint8_t>(count)});
            const unsigned bytes = (count + 1) / 2;
            for (unsigned k = 0; k < bytes + bytes % 2; ++k)
                data.push_back(static_cast<std::uint8_t>(pick(0, 255)));
            break;
        }
        default:
            data.insert(data.end(), {static_cast<std::uint8_t>(pick(1, 40)), static_cast<std::uint8_t>(pick(0, 255))});
            break;
        }
    }
    if (pick(0, 1))
        data.insert(data.end(), {0, 1});
    else
        data.resize(pick(0, static_cast<unsigned>(data.size())));  // cut off, maybe inside a code
    s.sizeImage = static_cast<std::uint32_t>(data.size());
    return testkit::buildBmp(s);
}

TEST(RunLengthAsIndices, RandomFourBitDataCopiesAsTheColoursDo)
{
    std::mt19937 random(27);
    for (int round = 0; round < 300; ++round) {
        const Bytes file = randomRunLength4(random);
        BitmapRowReader colours(file), indices(file);
        if (!indices.readRunLengthAsIndices())
            continue;  // no black in the table
        const std::int64_t width = colours.shape().width;
        // Whole rows, and in column groups as the join reads wide tiles.
        const Bitmap fromColours = readAll(colours, 0);
        const Bitmap fromIndices = readAll(indices, 0);
        ASSERT_EQ(fromIndices.bitCount, 4u);
        Bitmap own = testkit::sizedOutput(PixelFormat::Bit4, width + 3, colours.shape().height);
        own.colourTable = colours.shape().colourTable;
        for (const Bitmap& empty : {own, testkit::sizedOutput(PixelFormat::Bit24, width + 3, colours.shape().height)})
            for (std::int64_t at : {0, 1, 3}) {
                Bitmap expected = empty, got = empty, inGroups = empty;
                copyPicture(expected, at, 0, fromColours);
                copyPicture(got, at, 0, fromIndices);
                for (std::int64_t x0 = 0; x0 < width; x0 += 32)
                    copyPicture(inGroups, at + x0, 0, readColumns(indices, x0, std::min<std::int64_t>(width, x0 + 32)));
                ASSERT_EQ(got.raster, expected.raster) << "round " << round << " at " << at << ", " << empty.bitCount
                                                       << " bits";
                ASSERT_EQ(inGroups.raster, expected.raster) << "round " << round << " in groups at " << at;
            }
    }
}

TEST(RunLengthAsIndices, StaysColoursWhereNoIndexShowsTheUnreachedBlack)
{
    testkit::BmpSpec s;
    s.width = 4, s.height = 2, s.bitCount = 8, s.compression = BI_RLE8;
    s.table = {quad(0x102030), quad(0xFFFFFF)};
    s.clrUsed = 2;
    s.pixels = {2, 1, 0, 1};
    s.sizeImage = static_cast<std::uint32_t>(s.pixels.size());
    const Bytes file = testkit::buildBmp(s);
    BitmapRowReader reader(file);
    EXPECT_FALSE(reader.readRunLengthAsIndices());
    EXPECT_EQ(readAll(reader, 0).bitCount, 32u);

    const Bytes uncompressed = fileBytes("g/pal8.bmp");
    BitmapRowReader plain(uncompressed);
    EXPECT_FALSE(plain.readRunLengthAsIndices());
    EXPECT_EQ(readAll(plain, 0).bitCount, 8u);
}

}  // namespace
}  // namespace tessera
