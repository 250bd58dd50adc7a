// Run-length rows read as indices copy into every output format exactly as the same
// rows read as colours do: the join reads them so for speed, and its bytes must not move.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <ostream>
#include <random>
#include <string>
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

Bitmap readAll(BitmapRowReader& reader, std::int64_t x0)
{
    Bitmap strip;
    reader.readRows(0, reader.shape().height, x0, reader.shape().width, strip);
    return strip;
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
    // Whole rows, and rows from the second column group on (a segment resumed mid-row).
    for (std::int64_t x0 : {std::int64_t{0}, std::int64_t{32}}) {
        if (x0 >= width)
            continue;
        const Bitmap fromColours = readAll(colours, x0);
        const Bitmap fromIndices = readAll(indices, x0);
        ASSERT_EQ(fromIndices.bitCount, 8u);
        for (const Bitmap& empty : targets(colours.shape())) {
            Bitmap expected = empty, got = empty;
            copyPicture(expected, 1, 1, fromColours);
            copyPicture(got, 1, 1, fromIndices);
            EXPECT_EQ(got.raster, expected.raster)
                << "columns from " << x0 << " into " << empty.bitCount << " bits, " << empty.colourTable.size()
                << " entries";
        }
    }
}

std::vector<RunLengthCase> runLengthCases()
{
    return {
        {"pal8rle", fileBytes("g/pal8rle.bmp")},
        {"pal4rle", fileBytes("g/pal4rle.bmp")},
        {"pal8rlecut", fileBytes("q/pal8rlecut.bmp")},       // deltas, early ends of rows and picture
        {"pal4rlecut", fileBytes("q/pal4rlecut.bmp")},
        {"pal8rletrns", fileBytes("q/pal8rletrns.bmp")},     // deltas over pixels left unreached
        {"pal4rletrns", fileBytes("q/pal4rletrns.bmp")},
        {"crowded8", crowdedRunLength(8)},
        {"crowded4", crowdedRunLength(4)},
    };
}

INSTANTIATE_TEST_SUITE_P(Files, RunLengthAsIndices, ::testing::ValuesIn(runLengthCases()),
                         [](const auto& info) { return info.param.name; });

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
