// Rows of 24-bit colour into fewer colours, with and without error diffusion.
#include "palette/row_quantizer.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <random>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "bitmap/entry_candidates.h"
#include "bitmap/errors.h"
#include "bitmap/palettes.h"

namespace tessera {
namespace {

// A picture as rows of B, G, R bytes, in the order the quantizer takes them.
struct Picture {
    std::int64_t width = 0, height = 0;
    std::vector<std::vector<std::uint8_t>> rows;
};

Picture flat(std::int64_t width, std::int64_t height, std::uint32_t rgb)
{
    Picture p{width, height, {}};
    for (std::int64_t y = 0; y < height; ++y) {
        std::vector<std::uint8_t> row;
        for (std::int64_t x = 0; x < width; ++x)
            for (const unsigned shift : {0u, 8u, 16u})
                row.push_back(static_cast<std::uint8_t>(rgb >> shift));
        p.rows.push_back(row);
    }
    return p;
}

Picture noise(std::int64_t width, std::int64_t height, unsigned seed)
{
    std::mt19937 random(seed);
    Picture p{width, height, {}};
    for (std::int64_t y = 0; y < height; ++y) {
        std::vector<std::uint8_t> row;
        for (std::int64_t x = 0; x < 3 * width; ++x)
            row.push_back(static_cast<std::uint8_t>(random()));
        p.rows.push_back(row);
    }
    return p;
}

std::size_t rowBytes(PixelFormat format, std::int64_t width)
{
    return static_cast<std::size_t>(stride(static_cast<std::uint64_t>(width), bitsPerPixel(format)));
}

// Every row in one piece.
std::vector<std::vector<std::uint8_t>> whole(RowQuantizer& q, PixelFormat format, const Picture& p)
{
    std::vector<std::vector<std::uint8_t>> out;
    for (const auto& row : p.rows) {
        out.emplace_back(rowBytes(format, p.width), 0);
        q.convert(row.data(), 0, p.width, out.back().data(), 0);
    }
    return out;
}

// Every row cut into segments of random widths, each written into a buffer of its own
// and put in place afterwards, as a join writes column segments.
std::vector<std::vector<std::uint8_t>> cut(RowQuantizer& q, PixelFormat format, const Picture& p, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<std::vector<std::uint8_t>> out;
    const unsigned bits = bitsPerPixel(format);
    for (const auto& row : p.rows) {
        out.emplace_back(rowBytes(format, p.width), 0);
        for (std::int64_t x = 0; x < p.width;) {
            // Segments start on a byte, as the join's do.
            const std::int64_t n = std::min<std::int64_t>(p.width - x, 8 * (1 + random() % 3));
            std::vector<std::uint8_t> segment(rowBytes(format, n), 0);
            q.convert(row.data() + 3 * x, x, n, segment.data(), 0);
            std::copy(segment.begin(), segment.begin() + static_cast<std::ptrdiff_t>((n * bits + 7) / 8),
                      out.back().begin() + static_cast<std::ptrdiff_t>(x * bits / 8));
            x += n;
        }
    }
    return out;
}

std::span<const RgbQuad> tableOf(PixelFormat format)
{
    switch (format) {
    case PixelFormat::Bit1: return monochromePalette();
    case PixelFormat::Bit4: return standardPalette16();
    case PixelFormat::Bit8: return halftonePalette256();
    default: return {};
    }
}

// Grey 100 on black and white, worked by hand (errors in sixteenths, the bottom row first):
//   bottom row: 100 -> black (e 100); 100 + (700 + 8) / 16 = 144 -> white (e -111);
//   the row above receives 500 - 333 = 167 at column 0 and 100 - 555 = -455 at column 1;
//   top row: 100 + (167 + 8) / 16 = 110 -> black (e 110); 100 + (-455 + 770 + 8) / 16 = 120 -> black.
// One row of four: 0, 1, then 100 + (-777 + 8) / 16 = 51 and 100 + (357 + 8) / 16 = 122, black both.
TEST(RowQuantizer, DiffusesErrorsAsWorkedByHand)
{
    RowQuantizer two(PixelFormat::Bit1, monochromePalette(), 2, true);
    const auto out = whole(two, PixelFormat::Bit1, flat(2, 2, 0x646464));
    EXPECT_EQ(out[0][0], 0x40);  // bottom row: black, white
    EXPECT_EQ(out[1][0], 0x00);  // top row: black, black

    RowQuantizer four(PixelFormat::Bit1, monochromePalette(), 4, true);
    EXPECT_EQ(whole(four, PixelFormat::Bit1, flat(4, 1, 0x646464))[0][0], 0x40);

    // Without diffusion every pixel of grey 100 is simply black.
    RowQuantizer plain(PixelFormat::Bit1, monochromePalette(), 4, false);
    EXPECT_EQ(whole(plain, PixelFormat::Bit1, flat(4, 1, 0x646464))[0][0], 0x00);
}

struct SplitCase {
    const char* name;
    PixelFormat format;
    std::size_t errorRowMemory;  // 0 puts the error row in a file
};

class RowQuantizerSplit : public ::testing::TestWithParam<SplitCase> {};

// Any cut into segments, the error row in memory or in a file, gives what one piece gives.
TEST_P(RowQuantizerSplit, SegmentsGiveWhatWholeRowsGive)
{
    const auto& c = GetParam();
    const Picture p = noise(75, 9, 11);
    RowQuantizer reference(c.format, tableOf(c.format), p.width, true);
    RowQuantizer streamed(c.format, tableOf(c.format), p.width, true, RowQuantizer::kNoErrorLimit, c.errorRowMemory);
    const auto expected = whole(reference, c.format, p);
    EXPECT_EQ(cut(streamed, c.format, p, 5), expected);
}

INSTANTIATE_TEST_SUITE_P(, RowQuantizerSplit,
                         ::testing::Values(SplitCase{"Bit1", PixelFormat::Bit1, ErrorRow::kMemory},
                                           SplitCase{"Bit4InAFile", PixelFormat::Bit4, 0},
                                           SplitCase{"Bit8", PixelFormat::Bit8, ErrorRow::kMemory},
                                           SplitCase{"Bit8InAFile", PixelFormat::Bit8, 0},
                                           SplitCase{"Bit15InAFile", PixelFormat::Bit15, 0},
                                           SplitCase{"Bit16", PixelFormat::Bit16, ErrorRow::kMemory}),
                         [](const auto& info) { return std::string(info.param.name); });

// Diffusion keeps a flat area's mean: grey 128 on black and white is about half white;
// 125, between the 5-bit levels 123 and 132, averages 125 at 15 bits.
TEST(RowQuantizer, KeepsTheMeanOfAFlatArea)
{
    const Picture grey = flat(64, 64, 0x808080);
    RowQuantizer mono(PixelFormat::Bit1, monochromePalette(), 64, true);
    std::size_t white = 0;
    for (const auto& row : whole(mono, PixelFormat::Bit1, grey))
        for (std::size_t i = 0; i < 8; ++i)
            white += static_cast<std::size_t>(__builtin_popcount(row[i]));
    EXPECT_NEAR(static_cast<double>(white) / (64 * 64), 128.0 / 255, 0.01);

    RowQuantizer fifteen(PixelFormat::Bit15, {}, 64, true);
    double sum = 0;
    for (const auto& row : whole(fifteen, PixelFormat::Bit15, flat(64, 64, 0x7D7D7D)))
        for (std::size_t x = 0; x < 64; ++x) {
            const int red = (row[2 * x + 1] >> 2) & 0x1F;
            sum += red << 3 | red >> 2;
        }
    EXPECT_NEAR(sum / (64 * 64), 125.0, 0.2);
}

// A table holding every colour of the picture leaves nothing to diffuse.
TEST(RowQuantizer, ColoursInTheTableComeOutUnchanged)
{
    const std::vector<RgbQuad> table{{0, 0, 0, 0}, {10, 200, 30, 0}, {255, 255, 255, 0}};
    Picture p{5, 2, {{30, 200, 10, 0, 0, 0, 255, 255, 255, 30, 200, 10, 0, 0, 0},
                     {255, 255, 255, 255, 255, 255, 30, 200, 10, 0, 0, 0, 30, 200, 10}}};
    RowQuantizer q(PixelFormat::Bit4, table, 5, true);
    const auto out = whole(q, PixelFormat::Bit4, p);
    EXPECT_EQ(out[0], (std::vector<std::uint8_t>{0x10, 0x21, 0x00, 0x00}));
    EXPECT_EQ(out[1], (std::vector<std::uint8_t>{0x22, 0x10, 0x10, 0x00}));
}

// A row too wide for memory goes to a file in TMPDIR; where none can be made the
// quantizer fails as a write does, before any pixel is converted.
TEST(RowQuantizer, AnErrorRowWithoutAFileIsAWriteFailure)
{
    const char* old = std::getenv("TMPDIR");
    const std::string saved = old ? old : "";
    ::setenv("TMPDIR", "/nonexistent/tessera", 1);
    EXPECT_THROW(RowQuantizer(PixelFormat::Bit8, halftonePalette256(), 1000, true, RowQuantizer::kNoErrorLimit, 0),
                 EWriteError);
    if (old)
        ::setenv("TMPDIR", saved.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
}

TEST(RowQuantizer, RefusesSegmentsOutOfOrder)
{
    const Picture p = flat(16, 1, 0x808080);
    std::vector<std::uint8_t> out(16);
    RowQuantizer q(PixelFormat::Bit8, halftonePalette256(), 16, true);
    EXPECT_THROW(q.convert(p.rows[0].data(), 8, 8, out.data(), 0), std::logic_error);
}

}  // namespace
}  // namespace tessera

namespace tessera {
namespace {

// Every pixel of `p`, converted by `q` at 8 bits whole and cut into segments (`seed`),
// takes its nearest entry of `table`.
void expectNearestEntries(RowQuantizer& q, const std::vector<RgbQuad>& table, const Picture& p, unsigned seed)
{
    std::vector<std::uint8_t> all(table.size());
    for (std::size_t i = 0; i < all.size(); ++i)
        all[i] = static_cast<std::uint8_t>(i);
    for (const auto& out : {whole(q, PixelFormat::Bit8, p), cut(q, PixelFormat::Bit8, p, seed)})
        for (std::size_t y = 0; y < p.rows.size(); ++y)
            for (std::int64_t x = 0; x < p.width; ++x) {
                const std::uint8_t* px = p.rows[y].data() + 3 * x;
                ASSERT_EQ(out[y][static_cast<std::size_t>(x)], nearestAmong(table, all, px[2], px[1], px[0]))
                    << "row " << y << ", column " << x;
            }
}

// Without diffusion, a table of the picture's own (the cells' search) gives every pixel
// its nearest entry, through runs of one colour and rows that repeat the last one
// whole, in part or in the same segments.
TEST(RowQuantizer, RunsAndRepeatedRowsTakeTheirNearestEntries)
{
    std::mt19937 random(9);
    std::vector<RgbQuad> table(100);
    for (auto& q : table)
        q = RgbQuad{static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()),
                    static_cast<std::uint8_t>(random()), 0};
    const std::int64_t width = 48;
    std::vector<std::uint8_t> art;  // runs of 1 to 9 pixels
    while (art.size() < 3 * width) {
        const std::uint8_t c[3] = {static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()),
                                   static_cast<std::uint8_t>(random())};
        for (auto n = 1 + random() % 9; n-- > 0 && art.size() < 3 * width;)
            art.insert(art.end(), c, c + 3);
    }
    auto changed = art;
    changed[3 * width - 1] ^= 1;
    Picture p{width, 6, {art, art, changed, art, noise(width, 1, 3).rows[0], art}};
    RowQuantizer q(PixelFormat::Bit8, table, width, false);
    expectNearestEntries(q, table, p, 4);
}

}  // namespace
}  // namespace tessera

namespace tessera {
namespace {

// A table said to hold every colour finds each pixel's entry by its colour: the first of
// entries of one colour, as the nearest search gives, and the nearest entry still for a
// colour the table lacks (an input changed since its colours were counted), whatever
// way the search for such a table takes.
struct EveryColourCase {
    const char* name;
    std::vector<RgbQuad> table;
};

void PrintTo(const EveryColourCase& c, std::ostream* os) { *os << c.name; }

std::vector<RgbQuad> ownColours()
{
    std::mt19937 random(27);
    std::vector<RgbQuad> table(200);
    for (auto& q : table)
        q = RgbQuad{static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()),
                    static_cast<std::uint8_t>(random()), 0};
    table.back() = table[20];  // a colour twice: its first entry is taken
    return table;
}

class EveryColourTable : public ::testing::TestWithParam<EveryColourCase> {};

TEST_P(EveryColourTable, GivesTheNearestEntries)
{
    const auto& table = GetParam().table;
    std::mt19937 random(5);
    const std::int64_t width = 40;
    // Runs of the table's colours, the last entry's first, and one colour it lacks.
    std::vector<std::uint8_t> art;
    for (int k = 0; k < 3; ++k)
        art.insert(art.end(), {table.back().blue, table.back().green, table.back().red});
    while (art.size() < 3 * width) {
        const RgbQuad& q = table[random() % table.size()];
        const std::uint8_t c[3] = {q.blue, q.green, q.red};
        for (auto n = 1 + random() % 6; n-- > 0 && art.size() < 3 * width;)
            art.insert(art.end(), c, c + 3);
    }
    auto lacking = art;
    lacking[3 * 17 + 1] ^= 0x15;
    Picture p{width, 5, {art, art, lacking, noise(width, 1, 8).rows[0], art}};
    RowQuantizer q(PixelFormat::Bit8, table, width, false, RowQuantizer::kNoErrorLimit, ErrorRow::kMemory,
                   std::nullopt, true);
    expectNearestEntries(q, table, p, 6);
}

INSTANTIATE_TEST_SUITE_P(RowQuantizer, EveryColourTable,
                         ::testing::Values(EveryColourCase{"PicturesOwn", ownColours()},
                                           EveryColourCase{"BlackAndWhite", {{0, 0, 0, 0}, {255, 255, 255, 0}}},
                                           EveryColourCase{"CubeAndGreys", {halftonePalette256().begin(), halftonePalette256().end()}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessera
