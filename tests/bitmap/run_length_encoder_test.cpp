// Run-length rows made by the encoder, read back by Tessera's own reader, by Pillow and
// by ImageMagick: every reader sees the pixels the rows held, whatever their runs.
#include "bitmap/run_length_encoder.h"

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bitmap/bmp_reader.h"
#include "tests/testkit/bmp_builder.h"
#include "tests/testkit/pixels.h"
#include "tests/testkit/temp_dir.h"
#include "tests/testkit/witness.h"

namespace tessera {
namespace {

using namespace testkit;

// Rows that meet every way of coding: solid, two alternating values, noise, pairs,
// literal stretches of every length around the count's limit, runs past 255.
std::vector<std::vector<std::uint32_t>> patternRows(int width, unsigned bits)
{
    const std::uint32_t values = 1u << bits;
    // Seeded from the width and depth, so every size has its own noise, the same on each run.
    std::mt19937 random(static_cast<unsigned>(width) * 31 + bits);
    std::vector<std::vector<std::uint32_t>> rows;
    // The remainder keeps every value within the index range, so the patterns can ignore the
    // depth: 301 becomes 45 at 8 bits and 13 at 4.
    const auto row = [&](auto pixel) {
        rows.emplace_back();
        for (int x = 0; x < width; ++x)
            rows.back().push_back(pixel(x) % values);
    };
    row([](int) { return 5u; });
    row([](int x) { return x % 2 ? 3u : 9u; });
    row([&](int) { return static_cast<std::uint32_t>(random()); });
    row([](int x) { return static_cast<std::uint32_t>(x / 2); });
    row([](int x) { return static_cast<std::uint32_t>(x); });
    // Three changing pixels, then 297 equal ones, in each 300: a run too long for a one-byte
    // count, directly after pixels that do not repeat.
    row([](int x) { return static_cast<std::uint32_t>(x / 300 + (x % 300 < 3 ? x : 0)); });
    // Neighbours within a stretch always differ, since they are 7 apart, and four equal pixels
    // then end it. A stretch of 3 gives 0, 7, 14, 1, 1, 1, 1. Narrow widths cut the long stretches
    // short.
    for (const int stretch : {3, 4, 5, 253, 254, 255, 256})
        row([stretch](int x) { return x % (stretch + 4) < stretch ? static_cast<std::uint32_t>(x * 7) : 1u; });
    row([&](int x) { return static_cast<std::uint32_t>(x % 7 == 0 ? random() : 2); });
    return rows;
}

// Every index gets a colour of its own, since the first channel rises by 1 per entry at 8 bits and
// by 17 at 4 bits. A wrongly decoded index therefore shows up when colours are compared.
std::vector<RgbQuad> grey(unsigned bits)
{
    std::vector<RgbQuad> table;
    for (unsigned i = 0; i < (1u << bits); ++i) {
        const auto v = static_cast<std::uint8_t>(i * 255 / ((1u << bits) - 1));
        table.push_back({v, static_cast<std::uint8_t>(255 - v), static_cast<std::uint8_t>(i * 37)});
    }
    return table;
}

TEST(RunLengthEncoder, EveryReaderSeesTheRowsItCoded)
{
    TempDir dir;
    for (const unsigned bits : {8u, 4u})
        for (const int width : {1, 2, 3, 4, 7, 255, 256, 257, 509, 700}) {
            const auto rows = patternRows(width, bits);
            const auto packed = packRows(rows, bits);
            // All packed rows have the same length, so the division gives the distance from one
            // row to the next.
            const std::size_t rowBytes = packed.size() / rows.size();
            const RunLengthEncoder encoder(bits, static_cast<std::uint64_t>(width));
            std::vector<std::uint8_t> codes;
            // The codes of all rows gather in one buffer in the order of the packed rows, so both
            // files store their rows alike. The flag is true for the last row only, where the
            // picture has to end.
            for (std::size_t r = 0; r < rows.size(); ++r)
                encoder.encodeRow(packed.data() + r * rowBytes, r + 1 == rows.size(), codes);

            BmpSpec plain, coded;
            // The two files share size, depth and table and differ only in how the pixels are
            // stored, so the plain one serves as the reference.
            plain.width = coded.width = width;
            plain.height = coded.height = static_cast<std::int32_t>(rows.size());
            plain.bitCount = coded.bitCount = static_cast<std::uint16_t>(bits);
            plain.table = coded.table = grey(bits);
            plain.pixels = packed;
            coded.compression = bits == 8 ? BI_RLE8 : BI_RLE4;
            // The length of run-length data cannot be worked out from the width and height, so the
            // header has to state it.
            coded.sizeImage = static_cast<std::uint32_t>(codes.size());
            coded.pixels = codes;
            const std::string name = std::to_string(bits) + " bits, " + std::to_string(width) + " wide";

            Bitmap expected, seen;
            readBitmap(buildBmp(plain), expected);
            readBitmap(buildBmp(coded), seen);
            EXPECT_TRUE(samePixels(shownColours(expected), shownColours(seen))) << name;

            if (width != 3 && width != 257 && width != 700)
                continue;  // the outside readers on a few widths
            writeFile(dir.file("plain.bmp"), buildBmp(plain));
            writeFile(dir.file("coded.bmp"), buildBmp(coded));
            // Each outside reader is compared with its own reading of the plain file, so
            // differences between readers in presenting colours do not count as encoder errors.
            for (const auto read : {&readWithPillow, &readWithImageMagick}) {
                const auto want = read(dir.file("plain.bmp")), got = read(dir.file("coded.bmp"));
                ASSERT_TRUE(got.ok) << name << ": " << got.error;
                EXPECT_TRUE(samePixels(witnessColours(want), witnessColours(got))) << name << ", " << got.mode;
            }
        }
}

TEST(RunLengthEncoder, FlatRowsTakeAFractionOfTheirBytes)
{
    for (const unsigned bits : {8u, 4u}) {
        // At 4 bits a byte holds two pixels, so the same 1000 bytes are 2000 pixels of index 7.
        const std::vector<std::uint8_t> row(1000, bits == 8 ? 7 : 0x77);
        std::vector<std::uint8_t> codes;
        // 1000 pixels are three runs of 255 and one of 235; 2000 are seven of 255 and one of 215.
        // At two bytes a run plus two for the end, that is 10 and 18 bytes.
        RunLengthEncoder(bits, bits == 8 ? 1000 : 2000).encodeRow(row.data(), true, codes);
        // Runs of 255 pixels at most: four or eight of them and the end of the picture.
        EXPECT_EQ(codes.size(), (bits == 8 ? 4u : 8u) * 2 + 2) << bits;
        // The end of the picture is coded 0, 1 and the end of a row 0, 0, so the last byte tells
        // them apart.
        EXPECT_EQ(codes.back(), 1);
    }
}

}  // namespace
}  // namespace tessera
