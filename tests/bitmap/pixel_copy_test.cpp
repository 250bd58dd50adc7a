// The plain source copy: every source kind the reader makes, into every output format.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <utility>

#include "bitmap/bitmap.h"
#include "bitmap/nearest_colour.h"
#include "bitmap/output_bitmap.h"
#include "bitmap/palettes.h"
#include "bitmap/pixel_copy.h"
#include "tests/testkit/bmp_builder.h"
#include "tests/testkit/pixels.h"
#include "tests/testkit/sized_output.h"

namespace tessera {
namespace {

using testkit::packRows;
using testkit::storedPixel;

RgbQuad quad(std::uint32_t rgb)
{
    return RgbQuad{static_cast<std::uint8_t>(rgb), static_cast<std::uint8_t>(rgb >> 8),
                   static_cast<std::uint8_t>(rgb >> 16), 0};
}

// A source bitmap as the reader leaves it; `rows` are pixel values, top row first.
struct SourceSpec {
    unsigned bitCount = 24;
    std::uint32_t compression = BI_RGB;
    ColourMasks masks{};
    std::vector<std::uint32_t> table;  // 0xRRGGBB
    RasterKind kind = RasterKind::Independent;
    bool topDown = false;
};

SourceSpec plain(unsigned bitCount)
{
    SourceSpec s;
    s.bitCount = bitCount;
    return s;
}
SourceSpec indexed(unsigned bitCount, std::vector<std::uint32_t> table)
{
    auto s = plain(bitCount);
    s.table = std::move(table);
    return s;
}
SourceSpec masked(unsigned bitCount, ColourMasks masks)
{
    auto s = plain(bitCount);
    s.compression = BI_BITFIELDS;
    s.masks = masks;
    return s;
}
SourceSpec device()
{
    auto s = plain(32);
    s.kind = RasterKind::Device;
    return s;
}

Bitmap makeSource(const SourceSpec& s, const std::vector<std::vector<std::uint32_t>>& rows)
{
    Bitmap b;
    b.kind = s.kind;
    b.bitCount = s.bitCount;
    b.compression = s.compression;
    b.masks = s.masks;
    for (const auto c : s.table)
        b.colourTable.push_back(quad(c));
    b.width = static_cast<std::int32_t>(rows.front().size());
    b.height = static_cast<std::int32_t>(rows.size());
    b.topDown = s.topDown;
    b.rowBytes = stride(static_cast<std::uint64_t>(b.width), s.bitCount);
    auto stored = rows;
    if (!s.topDown)
        std::reverse(stored.begin(), stored.end());
    if (s.bitCount != 32) {
        const auto packed = packRows(stored, s.bitCount);
        b.raster.assign(packed.begin(), packed.end());
    } else {  // all four bytes of each value, little-endian, so the fourth can carry something
        b.raster.assign(b.rowBytes * stored.size(), 0);
        for (std::size_t y = 0; y < stored.size(); ++y)
            for (std::size_t x = 0; x < stored[y].size(); ++x)
                for (int k = 0; k < 4; ++k)
                    b.raster[y * b.rowBytes + x * 4 + static_cast<std::size_t>(k)] =
                        static_cast<std::uint8_t>(stored[y][x] >> (8 * k));
    }
    return b;
}

Bitmap rgbRow(const std::vector<std::uint32_t>& colours)
{
    return makeSource({}, {colours});
}

Bitmap output(PixelFormat format, std::int32_t width, std::int32_t height)
{
    return testkit::sizedOutput(format, width, height);
}

// --- Every kind of source, with the colours its pixels stand for.

struct SourceCase {
    const char* name;
    SourceSpec recipe;
    std::vector<std::uint32_t> pixels;
    std::vector<std::uint32_t> colours;  // 0xRRGGBB
};

const std::vector<SourceCase>& sourceCases()
{
    static const std::vector<SourceCase> cases = {
        {"Index1", indexed(1, {0x102030, 0xF0E0D0}),
         {1, 0, 1, 1, 0, 0, 1, 0, 1}, {0xF0E0D0, 0x102030, 0xF0E0D0, 0xF0E0D0, 0x102030, 0x102030, 0xF0E0D0, 0x102030, 0xF0E0D0}},
        // Index 5 lies past the table: black, as nothing defines it.
        {"Index4", indexed(4, {0x112233, 0x445566, 0x778899}),
         {2, 1, 0, 5, 2}, {0x778899, 0x445566, 0x112233, 0x000000, 0x778899}},
        {"Index8", indexed(8, {0xABCDEF, 0x010203}), {1, 0, 200}, {0x010203, 0xABCDEF, 0x000000}},
        {"Index8SameTableAsOutput",
         indexed(8, [] {
              std::vector<std::uint32_t> t;
              for (const auto& q : halftonePalette256())
                  t.push_back(rgbOf(q));
              return t;
          }()),
         {0, 255, 37}, {0x000000, 0xFFFFFF, 0xE6E6E6}},
        // 5 bits widen by repeating their high bits: 16 -> 132; the top bit carries nothing.
        {"Rgb555", plain(16),
         {0x7FFF, 0x0000, 0x7C00, 0x03E0, 0x001F, 0x4210, 0x8421},
         {0xFFFFFF, 0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0x848484, 0x080808}},
        {"Masks565", masked(16, {0xF800, 0x07E0, 0x001F}),
         {0xFFFF, 0xF800, 0x07E0, 0x001F, 0x0821, 0x8410},
         {0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0x080408, 0x848284}},
        {"Masks555", masked(16, {0x7C00, 0x03E0, 0x001F}),
         {0x7C00, 0x4210, 0xFFFF}, {0xFF0000, 0x848484, 0xFFFFFF}},
        {"Masks444", masked(16, {0x0F00, 0x00F0, 0x000F}),
         {0x0F00, 0x0123, 0xF000}, {0xFF0000, 0x112233, 0x000000}},
        {"Bgr24", plain(24), {0x123456, 0xFEDCBA, 0x000000}, {0x123456, 0xFEDCBA, 0x000000}},
        // The fourth byte carries no colour.
        {"Bgrx32", plain(32), {0xAA123456, 0x00FEDCBA}, {0x123456, 0xFEDCBA}},
        {"MasksRgba32", masked(32, {0xFF000000, 0x00FF0000, 0x0000FF00}),
         {0x12345678, 0xFF0000FF}, {0x123456, 0xFF0000}},
        // 10-bit fields keep their high 8 bits.
        {"Masks10Bit32", masked(32, {0x3FF00000, 0x000FFC00, 0x000003FF}),
         {0x3FF80001, 0xC00FFFFF}, {0xFF8000, 0x00FFFF}},
        {"Device", device(), {0x00C0FFEE, 0xFF000000}, {0xC0FFEE, 0x000000}},
    };
    return cases;
}

class FromSource : public ::testing::TestWithParam<SourceCase> {};

TEST_P(FromSource, ColoursReachA24BitOutputUnchanged)
{
    const auto& c = GetParam();
    const auto source = makeSource(c.recipe, {c.pixels});
    auto target = output(PixelFormat::Bit24, static_cast<std::int32_t>(c.pixels.size()), 1);
    copyPicture(target, 0, 0, source);
    for (std::size_t x = 0; x < c.colours.size(); ++x)
        EXPECT_EQ(storedPixel(target, static_cast<std::int32_t>(x), 0), c.colours[x]) << "pixel " << x;
}

// Whatever road a conversion takes (whole-row copy, index map, decode and encode), it
// must store what converting the same colours from a 24-bit source stores.
TEST_P(FromSource, IntoEveryFormatAsFromTheSameColoursIn24Bits)
{
    const auto& c = GetParam();
    const auto source = makeSource(c.recipe, {c.pixels});
    const auto reference = rgbRow(c.colours);
    const auto width = static_cast<std::int32_t>(c.pixels.size());
    for (const auto format : {PixelFormat::Bit1, PixelFormat::Bit4, PixelFormat::Bit8, PixelFormat::Bit15,
                              PixelFormat::Bit16, PixelFormat::Bit24, PixelFormat::Bit32, PixelFormat::Device}) {
        auto direct = output(format, width, 1);
        auto viaRgb = output(format, width, 1);
        copyPicture(direct, 0, 0, source);
        copyPicture(viaRgb, 0, 0, reference);
        EXPECT_EQ(direct.raster, viaRgb.raster) << "format " << static_cast<int>(format);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, FromSource, ::testing::ValuesIn(sourceCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Chosen colours into each format, stored values worked out by hand:
// 8 bits to 5 or 6 keeps the high bits; into a table, the nearest entry, lowest on a tie.
TEST(CopyPicture, EncodesChosenColoursIntoEachFormat)
{
    const std::vector<std::uint32_t> colours = {0x000000, 0xFFFFFF, 0xFF0000, 0x808080,
                                                0x7F7F7F, 0x123456, 0x400000};
    struct Case {
        PixelFormat format;
        std::vector<std::uint32_t> expected;
    };
    const Case cases[] = {
        // 0x808080 is nearer white (3 * 127^2) than black (3 * 128^2); 0x7F7F7F the reverse.
        {PixelFormat::Bit1, {0, 1, 0, 1, 0, 0, 0}},
        // 0x400000 lies exactly between black (0) and maroon (1): the lower index wins.
        {PixelFormat::Bit4, {0, 15, 9, 7, 7, 4, 0}},
        // Grey ramp: 124 at index 20, 131 at index 21. Cube entry (r, g, b) in steps of 51 sits
        // at 40 + 36r + 6g + b: red (5, 0, 0) at 220, 0x123456 nearest (0, 1, 2) at 48,
        // 0x400000 nearest (1, 0, 0) at 76.
        {PixelFormat::Bit8, {0, 255, 220, 21, 20, 48, 76}},
        {PixelFormat::Bit15, {0x0000, 0x7FFF, 0x7C00, 0x4210, 0x3DEF, 0x08CA, 0x2000}},
        {PixelFormat::Bit16, {0x0000, 0xFFFF, 0xF800, 0x8410, 0x7BEF, 0x11AA, 0x4000}},
        {PixelFormat::Bit24, colours},
        {PixelFormat::Bit32, colours},
        {PixelFormat::Device, colours},
    };
    const auto source = rgbRow(colours);
    for (const auto& c : cases) {
        auto target = output(c.format, static_cast<std::int32_t>(colours.size()), 1);
        copyPicture(target, 0, 0, source);
        for (std::size_t x = 0; x < colours.size(); ++x)
            EXPECT_EQ(storedPixel(target, static_cast<std::int32_t>(x), 0), c.expected[x])
                << "format " << static_cast<int>(c.format) << ", colour " << std::hex << colours[x];
    }
}

// The nearest entry by a plain search of the whole table, lowest index on a tie.
std::uint32_t nearestBySearch(const std::vector<RgbQuad>& table, std::uint32_t rgb)
{
    std::uint32_t best = 0;
    long bestDistance = -1;
    for (std::uint32_t i = 0; i < table.size(); ++i) {
        const long dr = static_cast<long>(rgb >> 16 & 0xFF) - table[i].red;
        const long dg = static_cast<long>(rgb >> 8 & 0xFF) - table[i].green;
        const long db = static_cast<long>(rgb & 0xFF) - table[i].blue;
        const long d = dr * dr + dg * dg + db * db;
        if (bestDistance < 0 || d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

// The copy into a table never searches it per pixel, yet must agree with a search on
// every colour tried: a coarse grid, every entry and its near neighbours (where cells
// divide), and random colours. Twice, since the second pass meets what the first resolved.
TEST(CopyPicture, IndexIsTheNearestEntryForEveryColourTried)
{
    std::vector<std::uint32_t> colours;
    for (std::uint32_t r = 0; r < 256; r += 15)
        for (std::uint32_t g = 0; g < 256; g += 15)
            for (std::uint32_t b = 0; b < 256; b += 15)
                colours.push_back(r << 16 | g << 8 | b);
    for (const auto& q : halftonePalette256())
        for (int d = -2; d <= 2; ++d) {
            const auto at = [d](int v) { return static_cast<std::uint32_t>(std::clamp(v + d, 0, 255)); };
            colours.push_back(at(q.red) << 16 | at(q.green) << 8 | at(q.blue));
            colours.push_back(at(q.red) << 16 | static_cast<std::uint32_t>(q.green) << 8 | at(q.blue));
        }
    std::mt19937 random(7);
    for (int k = 0; k < 20000; ++k)
        colours.push_back(random() & 0xFFFFFF);
    const auto source = rgbRow(colours);

    // The cell search on its own, for each fixed table (the copy takes shortcuts for two of them).
    for (const auto format : {PixelFormat::Bit1, PixelFormat::Bit4, PixelFormat::Bit8}) {
        const auto table = output(format, 1, 1).colourTable;
        const NearestColour cells(table);
        for (int pass = 0; pass < 2; ++pass)
            for (const auto colour : colours)
                ASSERT_EQ(cells(colour), nearestBySearch(table, colour))
                    << "format " << static_cast<int>(format) << ", colour " << std::hex << colour;
    }

    for (int pass = 0; pass < 2; ++pass)
        for (const auto format : {PixelFormat::Bit1, PixelFormat::Bit4, PixelFormat::Bit8}) {
            auto target = output(format, static_cast<std::int32_t>(colours.size()), 1);
            copyPicture(target, 0, 0, source);
            int wrong = 0;
            for (std::size_t x = 0; x < colours.size() && wrong < 5; ++x) {
                const auto want = nearestBySearch(target.colourTable, colours[x]);
                const auto got = storedPixel(target, static_cast<std::int32_t>(x), 0);
                if (got != want) {
                    ++wrong;
                    ADD_FAILURE() << "format " << static_cast<int>(format) << ": colour " << std::hex << colours[x]
                                  << " became " << std::dec << got << ", nearest is " << want;
                }
            }
        }
}

// The fixed tables have shortcuts of their own (a threshold on r + g + b; the cube and
// the greys taken apart; boxes of one entry). Over all 2^24 colours they must agree with
// the cell search that serves any other table, itself checked against a plain search above.
TEST(CopyPicture, ShortcutsOfTheFixedTablesAgreeOnEveryColour)
{
    for (const auto format : {PixelFormat::Bit1, PixelFormat::Bit4, PixelFormat::Bit8}) {
        auto target = output(format, 65536, 1);
        const NearestColour cells(target.colourTable);
        Bitmap source = rgbRow(std::vector<std::uint32_t>(65536));
        for (std::uint32_t red = 0; red < 256; ++red) {
            for (std::uint32_t gb = 0; gb < 65536; ++gb) {
                auto* p = source.raster.data() + 3 * gb;
                p[0] = static_cast<std::uint8_t>(gb);
                p[1] = static_cast<std::uint8_t>(gb >> 8);
                p[2] = static_cast<std::uint8_t>(red);
            }
            copyPicture(target, 0, 0, source);
            for (std::uint32_t gb = 0; gb < 65536; ++gb) {
                const auto colour = red << 16 | gb;
                ASSERT_EQ(storedPixel(target, static_cast<std::int32_t>(gb), 0), cells(colour))
                    << "format " << static_cast<int>(format) << ", colour " << std::hex << colour;
            }
        }
    }
}

// Tiles narrower than one step of 16 pixels take the plain loops of the same rules, as
// do the ends of wider rows and processors without the vector steps: all 2^24 colours
// through those too, in tiles of 15 that start inside a byte at 4 and 1 bits (and one
// pixel in at 8 bits).
TEST(CopyPicture, NarrowTilesAgreeOnEveryColour)
{
    constexpr std::int32_t kWidth = 15, kRows = 4096;
    for (const auto format : {PixelFormat::Bit1, PixelFormat::Bit4, PixelFormat::Bit8}) {
        auto target = output(format, kWidth + 1, kRows);
        const NearestColour cells(target.colourTable);
        auto source = makeSource({}, std::vector<std::vector<std::uint32_t>>(
                                         kRows, std::vector<std::uint32_t>(static_cast<std::size_t>(kWidth))));
        const auto colourAt = [](std::uint32_t base, std::int32_t x, std::int32_t y) {
            return (base + static_cast<std::uint32_t>(y * kWidth + x)) & 0xFFFFFF;
        };
        for (std::uint32_t base = 0; base < (1u << 24); base += kWidth * kRows) {
            for (std::int32_t y = 0; y < kRows; ++y) {
                auto* p = source.row(y);
                for (std::int32_t x = 0; x < kWidth; ++x, p += 3) {
                    const auto colour = colourAt(base, x, y);
                    p[0] = static_cast<std::uint8_t>(colour);
                    p[1] = static_cast<std::uint8_t>(colour >> 8);
                    p[2] = static_cast<std::uint8_t>(colour >> 16);
                }
            }
            copyPicture(target, 1, 0, source);
            for (std::int32_t y = 0; y < kRows; ++y)
                for (std::int32_t x = 0; x < kWidth; ++x)
                    ASSERT_EQ(storedPixel(target, x + 1, y), cells(colourAt(base, x, y)))
                        << "format " << static_cast<int>(format) << ", colour " << std::hex << colourAt(base, x, y);
        }
    }
}

// 24-bit pixels go straight into the other formats by loops of their own, several pixels
// a step where the processor allows; colours from a 32-bit source take the general road
// (decoded, then encoded). Both must store the same bytes, whatever the row's length
// (every remainder of a step), wherever it lands (inside a byte at 1 and 4 bits, its
// neighbours kept), and for colours on either side of every level where the result changes.
TEST(CopyPicture, TwentyFourBitRowsStoreWhatTheGeneralConversionStores)
{
    std::mt19937 random(24);
    std::vector<std::uint32_t> colours(2061);
    for (std::size_t k = 0; k < colours.size(); ++k) {
        const std::uint32_t level = static_cast<std::uint32_t>(k) & 0xFF;  // every value in each channel
        colours[k] = k % 3 == 0 ? level * 0x010101 : (random() & 0xFFFFFF) ^ level << (8 * (k % 3));
    }
    for (const std::size_t width : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{5}, std::size_t{7},
                                    std::size_t{8}, std::size_t{9}, std::size_t{17}, std::size_t{33}, colours.size()}) {
        const std::vector<std::uint32_t> row(colours.begin(), colours.begin() + static_cast<std::ptrdiff_t>(width));
        const auto bgr = rgbRow(row);
        const auto bgrx = makeSource(plain(32), {row});
        for (const auto format : {PixelFormat::Bit1, PixelFormat::Bit4, PixelFormat::Bit8, PixelFormat::Bit15,
                                  PixelFormat::Bit16, PixelFormat::Bit32, PixelFormat::Device}) {
            for (const std::int64_t x : {0, 1, 3, 5, 7}) {
                auto direct = output(format, static_cast<std::int32_t>(width) + 9, 1);
                auto general = output(format, static_cast<std::int32_t>(width) + 9, 1);
                copyPicture(direct, x, 0, bgr);
                copyPicture(general, x, 0, bgrx);
                ASSERT_EQ(direct.raster, general.raster)
                    << "format " << static_cast<int>(format) << ", width " << width << ", at " << x;
            }
        }
    }
}

// Indexed sources into a target with their table: indices that all stay as they are
// move as bits, a byte at a time, at 4 and 1 bits, or are packed straight from 8-bit
// rows, wherever the tile's first pixel falls in a target byte (clipped on the left, so
// that the source starts inside a byte too). A table that is only the start of the
// target's still maps the indices past it (to black, entry 0), as do 8-bit indices past
// the table. Every pixel is checked: the tile's as the source holds it, the others as
// they were.
struct OwnTableCase {
    const char* name;
    PixelFormat format;
    unsigned bitCount;
    std::size_t tableEntries;  // the source's: the target's first ones
    std::uint32_t indices;     // the source's pixels are below this
};

class OwnTable : public ::testing::TestWithParam<OwnTableCase> {};

TEST_P(OwnTable, IndicesArriveWhereTheTileFallsAndNeighboursStay)
{
    const auto& c = GetParam();
    std::mt19937 random(c.bitCount * 100 + static_cast<unsigned>(c.tableEntries));
    auto probe = output(c.format, 1, 1);
    std::vector<std::uint32_t> table;
    for (std::size_t i = 0; i < c.tableEntries; ++i) {
        const auto& q = probe.colourTable[i];
        table.push_back(static_cast<std::uint32_t>(q.red) << 16 | static_cast<std::uint32_t>(q.green) << 8 | q.blue);
    }
    for (const std::int32_t width : {1, 2, 3, 5, 7, 8, 9, 16, 17, 33}) {
        std::vector<std::vector<std::uint32_t>> rows(3, std::vector<std::uint32_t>(static_cast<std::size_t>(width)));
        for (auto& row : rows)
            for (auto& v : row)
                v = random() % c.indices;
        const auto source = makeSource(indexed(c.bitCount, table), rows);
        for (const std::int64_t x : {-9, -3, -1, 0, 1, 2, 3, 5, 7, 8, 12}) {
            auto target = output(c.format, width + 12, 5);
            for (auto& byte : target.raster)
                byte = static_cast<std::uint8_t>(random());
            const auto before = target;
            copyPicture(target, x, 1, source);
            for (std::int32_t ty = 0; ty < target.height; ++ty) {
                for (std::int32_t tx = 0; tx < target.width; ++tx) {
                    const std::int64_t i = tx - x, j = ty - 1;
                    auto want = storedPixel(before, tx, ty);
                    if (i >= 0 && i < width && j >= 0 && j < 3) {
                        const auto index = rows[static_cast<std::size_t>(j)][static_cast<std::size_t>(i)];
                        want = index < c.tableEntries ? index : 0;
                    }
                    ASSERT_EQ(storedPixel(target, tx, ty), want)
                        << "width " << width << ", at " << x << ", pixel (" << tx << ", " << ty << ")";
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Tables, OwnTable,
                         ::testing::Values(OwnTableCase{"FourBitsSameTable", PixelFormat::Bit4, 4, 16, 16},
                                           OwnTableCase{"FourBitsShorterTable", PixelFormat::Bit4, 4, 9, 16},
                                           OwnTableCase{"OneBitSameTable", PixelFormat::Bit1, 1, 2, 2},
                                           OwnTableCase{"OneBitShorterTable", PixelFormat::Bit1, 1, 1, 2},
                                           OwnTableCase{"EightBitsIntoFour", PixelFormat::Bit4, 8, 16, 16},
                                           OwnTableCase{"EightBitsPastTheTableIntoFour", PixelFormat::Bit4, 8, 16, 18},
                                           OwnTableCase{"EightBitsIntoOne", PixelFormat::Bit1, 8, 2, 2},
                                           OwnTableCase{"EightBitsPastTheTableIntoOne", PixelFormat::Bit1, 8, 2, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

// The 4-bit table's two shortcuts, its halves taken apart channel by channel and the
// boxes of 8 x 8 x 8 colours that serve any table of sixteen entries: over all 2^24
// colours, what a plain search of its entries gives, the lowest index on a tie.
TEST(SmallTableIndex, AgreesWithAPlainSearchOnEveryColour)
{
    const std::vector<RgbQuad> table(standardPalette16().begin(), standardPalette16().end());
    const auto boxes = SmallTableIndex::forTable(table);
    const auto halves = StandardSixteenIndex::forTable(table);
    ASSERT_TRUE(boxes);
    ASSERT_TRUE(halves);
    for (std::uint32_t colour = 0; colour < (1u << 24); ++colour) {
        const auto expected = nearestBySearch(table, colour);
        ASSERT_EQ((*boxes)(colour), expected) << "boxes, colour " << std::hex << colour;
        ASSERT_EQ((*halves)(colour), expected) << "halves, colour " << std::hex << colour;
    }
    // A table of more entries gets no boxes; the cell search serves it. Another table
    // of sixteen gets no halves.
    EXPECT_FALSE(SmallTableIndex::forTable(halftonePalette256()));
    auto other = table;
    std::swap(other[1], other[2]);
    EXPECT_FALSE(StandardSixteenIndex::forTable(other));
}

// The nearest entries of the 256 colours (r, g, 0) to (r, g, 255) by a full search of
// `table`, the lowest index on a tie: entries in order of their distance in red and
// green, up to the first that is farther than every colour's nearest so far.
std::array<std::uint8_t, 256> nearestAlongBlue(const std::vector<RgbQuad>& table, int r, int g)
{
    std::vector<std::pair<int, std::uint32_t>> byRedGreen;  // distance in red and green, index
    for (std::uint32_t i = 0; i < table.size(); ++i) {
        const int dr = r - table[i].red, dg = g - table[i].green;
        byRedGreen.emplace_back(dr * dr + dg * dg, i);
    }
    std::sort(byRedGreen.begin(), byRedGreen.end());
    std::array<std::uint32_t, 256> keys;  // distance << 8 | index
    keys.fill(0xFFFFFFFFu);
    std::uint32_t farthest = 0xFFFFFFFFu;  // the largest distance in keys
    for (const auto& [redGreen, i] : byRedGreen) {
        if (static_cast<std::uint32_t>(redGreen) > farthest)
            break;
        for (int b = 0; b < 256; ++b) {
            const int db = b - table[i].blue;
            keys[static_cast<std::size_t>(b)] =
                std::min(keys[static_cast<std::size_t>(b)], static_cast<std::uint32_t>(redGreen + db * db) << 8 | i);
        }
        farthest = *std::max_element(keys.begin(), keys.end()) >> 8;
    }
    std::array<std::uint8_t, 256> nearest;
    for (std::size_t b = 0; b < 256; ++b)
        nearest[b] = static_cast<std::uint8_t>(keys[b]);
    return nearest;
}

// The fixed 256-colour table's shortcut, the cube and the greys taken apart, and the
// copy of 24-bit rows into 8 bits that runs it four pixels a turn, against a full
// search of its entries over all 2^24 colours (every 15th red in builds without
// optimisation, where the search is slow). Each row holds every blue of one red and
// green; the narrow tiles below take the copy's tail.
TEST(CubeAndGreyIndex, AgreesWithAFullSearchOnEveryColour)
{
    const std::vector<RgbQuad> table(halftonePalette256().begin(), halftonePalette256().end());
    const auto index = CubeAndGreyIndex::forTable(table);
    ASSERT_TRUE(index);
#ifdef NDEBUG
    constexpr int kRedStep = 1;
#else
    constexpr int kRedStep = 15;
#endif
    auto target = output(PixelFormat::Bit8, 256, 1);
    ASSERT_TRUE(std::ranges::equal(target.colourTable, table));
    Bitmap source = rgbRow(std::vector<std::uint32_t>(256));
    for (int r = 0; r < 256; r += kRedStep)
        for (int g = 0; g < 256; ++g) {
            const auto expected = nearestAlongBlue(table, r, g);
            for (int b = 0; b < 256; ++b) {
                auto* p = source.raster.data() + 3 * b;
                p[0] = static_cast<std::uint8_t>(b);
                p[1] = static_cast<std::uint8_t>(g);
                p[2] = static_cast<std::uint8_t>(r);
            }
            copyPicture(target, 0, 0, source);
            for (int b = 0; b < 256; ++b) {
                const auto nearest = expected[static_cast<std::size_t>(b)];
                ASSERT_EQ((*index)(static_cast<unsigned>(r), static_cast<unsigned>(g), static_cast<unsigned>(b)), nearest)
                    << "colour " << r << ", " << g << ", " << b;
                ASSERT_EQ(storedPixel(target, b, 0), nearest)
                    << "row step, colour " << r << ", " << g << ", " << b;
            }
        }
    // A table of other colours besides the cube and greys gets no shortcut.
    auto other = table;
    other[7] = RgbQuad{1, 2, 3, 0};
    EXPECT_FALSE(CubeAndGreyIndex::forTable(other));
}

// A table made for a picture crowds its entries into the picture's colours, so a cell
// keeps several candidates and ties are common: entries repeated at other indices, and
// pairs mirrored about a colour, which is then equally far from both. Every colour of
// the crowded region and random colours elsewhere must get the plain search's answer.
TEST(NearestColour, CrowdedTableWithTiesAgreesWithAPlainSearch)
{
    std::mt19937 random(11);
    const auto near = [&random](int centre, int spread) {
        return static_cast<std::uint8_t>(std::clamp(centre + static_cast<int>(random() % (2 * spread + 1)) - spread, 0, 255));
    };
    std::vector<RgbQuad> table;
    while (table.size() < 160)
        table.push_back(RgbQuad{near(90, 40), near(120, 40), near(100, 40), 0});
    for (std::size_t i = 0; i < 40; ++i)  // the same colours again, at higher indices
        table.push_back(table[i * 3]);
    while (table.size() < 256) {  // pairs at c - d and c + d, c inside the region
        const RgbQuad c{near(90, 30), near(120, 30), near(100, 30), 0};
        const int d[3] = {static_cast<int>(random() % 5), static_cast<int>(random() % 5), static_cast<int>(random() % 5)};
        table.push_back(RgbQuad{static_cast<std::uint8_t>(c.blue - d[0]), static_cast<std::uint8_t>(c.green - d[1]),
                                static_cast<std::uint8_t>(c.red - d[2]), 0});
        table.push_back(RgbQuad{static_cast<std::uint8_t>(c.blue + d[0]), static_cast<std::uint8_t>(c.green + d[1]),
                                static_cast<std::uint8_t>(c.red + d[2]), 0});
    }

    std::vector<std::uint32_t> colours;
    for (std::uint32_t r = 50; r < 130; ++r)
        for (std::uint32_t g = 80; g < 160; ++g)
            for (std::uint32_t b = 60; b < 140; ++b)
                colours.push_back(r << 16 | g << 8 | b);
    for (int k = 0; k < 20000; ++k)
        colours.push_back(random() & 0xFFFFFF);

    const NearestColour cells(table);
    for (int pass = 0; pass < 2; ++pass)
        for (const auto colour : colours)
            ASSERT_EQ(cells(colour), nearestBySearch(table, colour)) << "colour " << std::hex << colour;
}

TEST(CopyPicture, PositionsCountFromTheTopLeftWhateverTheRowOrder)
{
    for (const bool topDown : {false, true}) {
        auto recipe = plain(24);
        recipe.topDown = topDown;
        const auto source = makeSource(recipe, {{0x111111, 0x222222}, {0x333333, 0x444444}});
        auto target = output(PixelFormat::Bit24, 3, 3);
        copyPicture(target, 1, 1, source);
        const std::uint32_t white = 0xFFFFFF;
        const std::uint32_t expected[3][3] = {
            {white, white, white}, {white, 0x111111, 0x222222}, {white, 0x333333, 0x444444}};
        EXPECT_TRUE(testkit::samePixels({3, 3, [&](std::int32_t x, std::int32_t y) { return expected[y][x]; }},
                                        testkit::storedPixels(target)))
            << "top-down source " << topDown;
        // The output is bottom-up: its first stored row is the picture's last.
        EXPECT_EQ(target.raster[3], 0x33);
    }
}

// A 3 x 2 black source at (x, y): black exactly where it lands, white around it, and the
// neighbours that share a byte with it (1 and 4 bits) untouched.
TEST(CopyPicture, ClipsToBothRasters)
{
    struct Case {
        PixelFormat format;
        std::int32_t width, height;
        std::int64_t x, y;
    };
    const Case cases[] = {
        {PixelFormat::Bit1, 13, 3, 5, 1},   // across a byte boundary
        {PixelFormat::Bit1, 13, 3, -2, 0},  // cut on the left
        {PixelFormat::Bit1, 13, 3, 11, 2},  // cut on the right and below
        {PixelFormat::Bit4, 7, 3, 1, 0},    // starting on a low nibble
        {PixelFormat::Bit4, 7, 3, 4, 1},
        {PixelFormat::Bit8, 5, 4, 3, 3},
        {PixelFormat::Bit15, 4, 4, -1, -1},
        {PixelFormat::Bit24, 4, 3, 3, -1},
        {PixelFormat::Bit32, 4, 3, 0, 1},
        {PixelFormat::Bit24, 4, 3, 4, 0},   // entirely right of the target
        {PixelFormat::Bit24, 4, 3, 0, -2},  // entirely above
        {PixelFormat::Bit24, 4, 3, -3, 0},  // entirely left
    };
    const auto black = rgbRow({0, 0, 0});
    const auto source = makeSource({}, {{0, 0, 0}, {0, 0, 0}});
    for (const auto& c : cases) {
        auto target = output(c.format, c.width, c.height);
        auto white = output(c.format, 1, 1);
        auto dark = output(c.format, 1, 1);
        copyPicture(dark, 0, 0, black);
        copyPicture(target, c.x, c.y, source);
        const testkit::PixelView expected{c.width, c.height, [&](std::int32_t x, std::int32_t y) {
                                              const bool inside = x >= c.x && x < c.x + 3 && y >= c.y && y < c.y + 2;
                                              return storedPixel(inside ? dark : white, 0, 0);
                                          }};
        EXPECT_TRUE(testkit::samePixels(expected, testkit::storedPixels(target)))
            << "format " << static_cast<int>(c.format) << " at (" << c.x << "," << c.y << ")";
    }
}

TEST(CopyPicture, NothingFromOrIntoARasterShorterThanItsRows)
{
    auto shortSource = rgbRow({0x123456, 0x123456});
    shortSource.height = 2;  // a second row the raster does not hold
    auto target = output(PixelFormat::Bit24, 2, 2);
    const auto before = target.raster;
    copyPicture(target, 0, 0, shortSource);
    EXPECT_EQ(target.raster, before);
    auto shortTarget = output(PixelFormat::Bit24, 2, 2);
    shortTarget.raster.resize(shortTarget.rowBytes);
    copyPicture(shortTarget, 0, 0, rgbRow({0x123456, 0x123456}));
    EXPECT_EQ(shortTarget.raster, Raster(before.begin(), before.begin() + 8));
}

TEST(CopyPicture, NothingWithoutARaster)
{
    Bitmap empty;
    auto target = output(PixelFormat::Bit24, 2, 2);
    const auto before = target.raster;
    copyPicture(target, 0, 0, empty);
    EXPECT_EQ(target.raster, before);
    Bitmap noRaster;
    setPixelFormat(noRaster, PixelFormat::Bit8);
    copyPicture(noRaster, 0, 0, rgbRow({0x123456}));
    EXPECT_FALSE(noRaster.hasRaster());
}

// Which copies are worth a second thread: those that search a table for each pixel at
// more than the cost of reading it. Not black and white (a threshold), not 24-bit pixels
// into the fixed 16-colour table (16 at a time), not indices (a map); any other table is.
TEST(CopyLooksUpColours, OnlyWhereEachPixelIsSearchedFor)
{
    auto otherSixteen = output(PixelFormat::Bit4, 4, 1);
    std::swap(otherSixteen.colourTable[1], otherSixteen.colourTable[2]);
    const auto eightBitSource = makeSource(indexed(8, {0x102030, 0x405060}), {{0, 1, 1, 0}});
    const struct {
        const char* name;
        Bitmap target;
        Bitmap source;
        bool searches;
    } cases[] = {
        {"24 bits into the fixed 256 colours", output(PixelFormat::Bit8, 4, 1), rgbRow({1, 2, 3, 4}), true},
        {"32 bits into the fixed 16 colours", output(PixelFormat::Bit4, 4, 1), makeSource(plain(32), {{1, 2, 3, 4}}), true},
        {"24 bits into another table of 16", otherSixteen, rgbRow({1, 2, 3, 4}), true},
        {"24 bits into the fixed 16 colours", output(PixelFormat::Bit4, 4, 1), rgbRow({1, 2, 3, 4}), false},
        {"24 bits into black and white", output(PixelFormat::Bit1, 4, 1), rgbRow({1, 2, 3, 4}), false},
        {"indices into the fixed 256 colours", output(PixelFormat::Bit8, 4, 1), eightBitSource, false},
        {"24 bits into 24 bits", output(PixelFormat::Bit24, 4, 1), rgbRow({1, 2, 3, 4}), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(copyLooksUpColours(c.target, c.source), c.searches) << c.name;
}

}  // namespace
}  // namespace tessera
