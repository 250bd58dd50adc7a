// Joins whose table the user gives or keeps: a palette written in its order with each
// pixel its nearest entry, a reserved entry taken by its own colour only, the inputs'
// shared table with their indices copied through, and the ordered dither, each the
// same however the join cuts the picture into strips. Outputs read back by Tessera's
// reader and by Pillow.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/join.h"
#include "files/load_bitmap_file.h"
#include "palette/shared_table.h"
#include "tests/testkit/bmp_builder.h"
#include "tests/testkit/pixels.h"
#include "tests/testkit/temp_dir.h"
#include "tests/testkit/witness.h"

namespace tessera {
namespace {

using namespace testkit;

class QuietHost : public JoinHost {
public:
    // A Yes/No question is answered Yes and other boxes OK, so a join goes on without anyone at
    // the screen.
    int messageBox(const std::string&, const std::string&, int flags) override { return flags & mb::YESNO ? IDYES : IDOK; }
    void showPreview(const std::string&) override {}
};

RgbQuad quad(std::uint32_t rgb)
{
    // The bytes go in the order of a BMP colour table, blue first: 0x102030 becomes 0x30, 0x20,
    // 0x10, 0. Read back as one little-endian number they are 0x00102030 again, which the table
    // check below relies on.
    return {static_cast<std::uint8_t>(rgb), static_cast<std::uint8_t>(rgb >> 8), static_cast<std::uint8_t>(rgb >> 16), 0};
}

// Three tiles in a row make 63 x 9 pixels. The width is odd, so at 4 bits the second tile starts
// in the middle of a byte, and at 1 bit it starts 5 bits into one (21 = 2 * 8 + 5).
constexpr int kTileWidth = 21, kTileHeight = 9, kTiles = 3;
constexpr std::uint32_t kKey = 0xFF00FF;  // the transparent colour of the tests' palettes

// A ramp with the key colour and colours one level from it sprinkled through it.
std::uint32_t picture(int x, int y)
{
    if ((x * 5 + y * 3) % 11 == 0)
        return kKey;
    if ((x * 5 + y * 3) % 11 == 4)
        return kKey - 1;
    // The blue part falls to 250 - 186 - 56 = 8 at x 62, y 8, the last pixel in use. A larger
    // picture could take it below 0, and a negative number would set the bits of red and green as
    // well.
    return static_cast<std::uint32_t>((x * 4) << 16 | (y * 25 + x) << 8 | (250 - x * 3 - y * 7));
}

struct Joined {
    std::vector<std::string> paths;
    ImageList list;
};

// Three 24-bit tiles in a row cut from picture().
void makeTiles(const TempDir& dir, ImageList& list)
{
    for (int t = 0; t < kTiles; ++t) {
        std::vector<std::vector<std::uint32_t>> rows;
        // The rows go in from the last to the first, so that storedPixel(out, x, y) of a joined
        // sheet can be compared with picture(x, y) directly.
        for (int y = kTileHeight - 1; y >= 0; --y) {
            rows.emplace_back();
            for (int x = 0; x < kTileWidth; ++x)
                rows.back().push_back(picture(t * kTileWidth + x, y));
        }
        BmpSpec recipe;
        recipe.width = kTileWidth;
        recipe.height = kTileHeight;
        recipe.pixels = packRows(rows, 24);
        const auto path = dir.file("tile" + std::to_string(t) + ".bmp");
        writeFile(path, buildBmp(recipe));
        list.append({path, std::to_string(kTileWidth), std::to_string(kTileHeight), "24bit"});
    }
}

// Joins the list in one row without margins, after adjust has set what the case is about. A failed
// ASSERT_EQ leaves only this function, so the caller still goes on to read the output. An
// exception from JoinImages passes through, which the KeptTable test relies on.
void join(const ImageList& list, PixelFormat format, const std::string& out, const JoinLimits& limits,
          const std::function<void(JoinRequest&)>& adjust)
{
    const WrapSettings wrapping{false, 1};
    LayoutFields fields;
    // Fills fields from the list and the wrapping, so it has to run before the request is made
    // from them.
    RefreshState(list, wrapping, fields);
    JoinRequest request{list, wrapping, fields, format, out, limits};
    adjust(request);
    QuietHost host;
    ASSERT_EQ(JoinImages(request, host), JoinOutcome::Joined);
}

// Limits that force even the small sheet through in pieces: 128 bytes are two of its nine 64-byte
// rows at 8 bits. A join with these must give the same bytes as one with the default limits.
const JoinLimits kTinyStrips{.stripBytes = 4 * 32, .sharePixels = 16, .openInputs = 1, .errorRowBytes = 0};

enum class Dither { None, ErrorDiffusion, Ordered };

struct GivenCase {
    const char* name;
    PixelFormat format;
    std::vector<std::uint32_t> table;
    // An index into table, so it must be below its size. Empty means that no entry is reserved,
    // which is not the same as 0, the first entry.
    std::optional<std::uint8_t> reserved;
    Dither dither;
};

void PrintTo(const GivenCase& c, std::ostream* os)
{
    *os << c.name;
}

// The nearest entry by squared distance, the lowest index on a tie, the reserved one
// only for its own colour.
unsigned nearestEntry(const std::vector<std::uint32_t>& table, std::optional<std::uint8_t> reserved,
                      std::uint32_t rgb)
{
    if (reserved && table[*reserved] == rgb)
        return *reserved;
    unsigned best = 0;
    long bestDistance = -1;
    for (unsigned i = 0; i < table.size(); ++i) {
        // With kSixteen, 0xFF00FE is at distance 1 from entry 0 and from entry 15. Unreserved,
        // entry 0 wins the tie; reserved, it is skipped and the answer is 15.
        if (reserved && i == *reserved)
            continue;
        long d = 0;
        for (const int shift : {16, 8, 0}) {
            // Signed, since the difference can be negative and would wrap round as an unsigned
            // number.
            const long delta = static_cast<long>(table[i] >> shift & 0xFF) - static_cast<long>(rgb >> shift & 0xFF);
            d += delta * delta;
        }
        // Strictly less keeps the earlier entry on a tie; -1 stands for no entry measured yet.
        if (bestDistance < 0 || d < bestDistance)
            best = i, bestDistance = d;
    }
    return best;
}

class GivenTableJoin : public testing::TestWithParam<GivenCase> {};

// Joins one list twice, whole and in strips, and demands equal bytes, so the rest needs to look at
// the whole file only. The table is checked in the raw bytes, and each pixel's index against the
// reference search above.
TEST_P(GivenTableJoin, WritesTheTableInItsOrderAndItsEntriesAsAsked)
{
    const auto& c = GetParam();
    TempDir dir;
    ImageList list;
    makeTiles(dir, list);
    std::vector<RgbQuad> table;
    for (const auto rgb : c.table)
        table.push_back(quad(rgb));
    const auto adjust = [&](JoinRequest& r) {
        r.palette = PaletteChoice::Given;
        r.givenTable = table;
        r.reservedEntry = c.reserved;
        // The three choices become two flags: the ordered dither sets both, error diffusion only
        // this one.
        r.dither = c.dither != Dither::None;
        r.orderedDither = c.dither == Dither::Ordered;
    };
    join(list, c.format, dir.file("whole.bmp"), {}, adjust);
    join(list, c.format, dir.file("strips.bmp"), kTinyStrips, adjust);
    const auto bytes = readFile(dir.file("whole.bmp"));
    EXPECT_EQ(readFile(dir.file("strips.bmp")), bytes) << "strips changed the result";

    // The table as given, as long as given.
    ASSERT_EQ(testkit::headersOf(bytes).info.biClrUsed, c.table.size());
    // 54 is the 14-byte file header and the 40-byte info header; with sixteen entries the pixels
    // start at 54 + 64 = 118. A table at 8 bits is not filled up to 256 entries.
    EXPECT_EQ(testkit::headersOf(bytes).file.bfOffBits, 54 + 4 * c.table.size());
    for (std::size_t i = 0; i < c.table.size(); ++i)
        EXPECT_EQ(le32(bytes, 54 + 4 * i), c.table[i]) << "entry " << i;

    Bitmap out;
    LoadBitmapFile(dir.file("whole.bmp"), out);
    const auto seen = readWithPillow(dir.file("whole.bmp"));
    ASSERT_TRUE(seen.ok) << seen.error;
    EXPECT_TRUE(samePixels(shownColours(out), witnessColours(seen)));
    bool dithered = false;
    for (std::int32_t y = 0; y < out.height; ++y)
        for (std::int32_t x = 0; x < out.width; ++x) {
            const auto index = storedPixel(out, x, y);
            const auto source = picture(x, y);
            if (c.reserved) {
                // Checked in both directions, and with dithering too: a pixel of the key colour
                // has the reserved index, and no error or threshold may bring another pixel to it.
                ASSERT_EQ(index == *c.reserved, source == c.table[*c.reserved]) << x << "," << y;
            }
            const auto nearest = nearestEntry(c.table, c.reserved, source);
            if (c.dither == Dither::None) {
                ASSERT_EQ(index, nearest) << x << "," << y;
            }
            // A dither need not move every pixel off its nearest entry, so one such pixel is
            // enough to show that it ran; without a dither there may be none.
            dithered |= index != nearest;
        }
    EXPECT_EQ(dithered, c.dither != Dither::None);
}

// Fills the 16 places of a 4-bit table. Entry 15 is one level from the key in red and in blue,
// which gives pixels close to the key somewhere to go when entry 0 is reserved.
const std::vector<std::uint32_t> kSixteen = {kKey,     0x000000, 0xFFFFFF, 0x800000, 0x008000, 0x000080,
                                             0x808000, 0x008080, 0x800080, 0xC0C0C0, 0x808080, 0xFF0000,
                                             0x00FF00, 0x0000FF, 0x4060A0, 0xFE00FE};
// Entries 0 and 4 are the same colour. Undithered, index 4 must not turn up in the pixels, yet the
// entry has to be in the written table.
const std::vector<std::uint32_t> kFive = {0x102030, kKey, 0xF0E0D0, 0x20C040, 0x102030};
const std::vector<std::uint32_t> kBlackAndKey = {0x000000, kKey};

INSTANTIATE_TEST_SUITE_P(
    , GivenTableJoin,
    testing::Values(
        GivenCase{"SixteenAt4", PixelFormat::Bit4, kSixteen, {}, Dither::None},
        GivenCase{"SixteenAt8WithKey", PixelFormat::Bit8, kSixteen, 0, Dither::None},
        GivenCase{"SixteenAt4WithKeyDiffused", PixelFormat::Bit4, kSixteen, 0, Dither::ErrorDiffusion},
        GivenCase{"SixteenAt4WithKeyOrdered", PixelFormat::Bit4, kSixteen, 0, Dither::Ordered},
        // Duplicates stay where they are; the first of two is the nearest.
        GivenCase{"FiveWithADuplicateAt8", PixelFormat::Bit8, kFive, {}, Dither::None},
        GivenCase{"FiveWithKeyAt8Ordered", PixelFormat::Bit8, kFive, 1, Dither::Ordered},
        GivenCase{"TwoAt1Ordered", PixelFormat::Bit1, {0x000000, 0xFFFFFF}, {}, Dither::Ordered},
        GivenCase{"KeyAndBlackAt1", PixelFormat::Bit1, kBlackAndKey, 1, Dither::None}),
    [](const auto& info) { return std::string(info.param.name); });

// Under error diffusion an indexed fill is no part of the picture: a tile with a margin
// around it and spacing between it and its neighbours takes no error from them nor
// from the fill, and gives none, so each tile is dithered as it is joined alone. (With
// no spacing its neighbours' error would reach it, as it should.) Whatever colour the
// fill is composed in: its entry's own, reserved or not, or another.
TEST(FilledSheetJoin, DithersEachTileAsIfItWereAlone)
{
    TempDir dir;
    ImageList tiles;
    makeTiles(dir, tiles);
    std::vector<RgbQuad> table;
    for (const auto rgb : kSixteen)
        table.push_back(quad(rgb));
    // The fill is a colour to compose in and the index to be stored, and the two may disagree: the
    // last case composes in 0x4060A0, the colour of entry 14, but stores entry 1, black.
    const struct {
        const char* name;
        std::optional<std::uint8_t> reserved;
        JoinFill fill;
        PixelFormat format;
    } cases[] = {
        {"the reserved entry's colour", 0, {kKey, 0}, PixelFormat::Bit4},
        {"the reserved entry, composed white", 0, {0xFFFFFF, 0}, PixelFormat::Bit8},
        {"an entry not reserved", {}, {0x808080, 10}, PixelFormat::Bit4},
        {"an entry not reserved, composed in another colour", {}, {0x4060A0, 1}, PixelFormat::Bit8},
    };
    // The sheet is 2 + 21 + 1 + 21 + 2 = 47 pixels wide and 2 + 9 + 1 + 9 + 2 = 23 high; the
    // second tile starts at x 24.
    const SheetSpacing sheet{.margin = 2, .spacing = 1};
    const WrapSettings wrap{true, 2};  // two rows, the second with an empty cell
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto joined = [&](const ImageList& list, const WrapSettings& wrapping, const SheetSpacing& spacing,
                                const std::string& out, const JoinLimits& limits) {
            LayoutFields fields;
            RefreshState(list, wrapping, fields);
            JoinRequest request{list, wrapping, fields, c.format, out, limits};
            request.palette = PaletteChoice::Given;
            request.givenTable = table;
            request.reservedEntry = c.reserved;
            request.dither = true;
            request.sheet = spacing;
            request.fill = c.fill;
            QuietHost host;
            EXPECT_EQ(JoinImages(request, host), JoinOutcome::Joined);
            Bitmap read;
            LoadBitmapFile(out, read);
            return read;
        };
        const SheetLayout layout(kTiles, wrap, kTileWidth, kTileHeight, sheet);
        for (const auto& limits : {JoinLimits{}, kTinyStrips}) {
            const Bitmap out = joined(tiles, wrap, sheet, dir.file("sheet.bmp"), limits);
            std::vector<bool> tilePixel(static_cast<std::size_t>(out.width) * out.height);
            for (std::size_t t = 0; t < kTiles; ++t) {
                SCOPED_TRACE("tile " + std::to_string(t));
                ImageList one;
                one.append({tiles.entry(t).path, std::to_string(kTileWidth), std::to_string(kTileHeight), "24bit"});
                // The reference for one tile: no margin, no spacing and the default limits. The
                // file is read before the lambda returns, so one name can serve all the tiles.
                const Bitmap alone = joined(one, {false, 1}, {}, dir.file("alone.bmp"), {});
                const auto cell = layout.cellOf(t);
                int differing = 0;
                for (std::int32_t y = 0; y < kTileHeight; ++y)
                    for (std::int32_t x = 0; x < kTileWidth; ++x) {
                        differing += storedPixel(out, cell.x + x, cell.y + y) != storedPixel(alone, x, y);
                        tilePixel[static_cast<std::size_t>(cell.y + y) * out.width + cell.x + x] = true;
                    }
                EXPECT_EQ(differing, 0);
            }
            // What no tile covered is the margin, the spacing and the empty fourth cell, 47 * 23 -
            // 3 * 21 * 9 = 514 pixels, and each must hold the fill's index.
            for (std::int32_t y = 0; y < out.height; ++y)
                for (std::int32_t x = 0; x < out.width; ++x)
                    if (!tilePixel[static_cast<std::size_t>(y) * out.width + x]) {
                        ASSERT_EQ(storedPixel(out, x, y), *c.fill.index) << x << "," << y;
                    }
        }
    }
}

// The ordered dither with the fixed tables and the 16-bit formats: the same bytes
// however the picture is cut, and not the undithered picture.
TEST(OrderedDitherJoin, GivesTheBytesOfTheWholePictureAtEveryDepth)
{
    TempDir dir;
    ImageList list;
    makeTiles(dir, list);
    for (const auto format : {PixelFormat::Bit8, PixelFormat::Bit4, PixelFormat::Bit1, PixelFormat::Bit16,
                              PixelFormat::Bit15}) {
        for (const auto palette : {PaletteChoice::Fixed, PaletteChoice::Adaptive}) {
            const auto ordered = [&](JoinRequest& r) {
                r.palette = palette;
                r.dither = r.orderedDither = true;
            };
            join(list, format, dir.file("whole.bmp"), {}, ordered);
            join(list, format, dir.file("strips.bmp"), kTinyStrips, ordered);
            join(list, format, dir.file("plain.bmp"), {}, [&](JoinRequest& r) { r.palette = palette; });
            const auto whole = readFile(dir.file("whole.bmp"));
            EXPECT_EQ(readFile(dir.file("strips.bmp")), whole) << bitsPerPixel(format) << " bits";
            // Without this a dither that did nothing would pass, as the files of both limits would
            // still be equal.
            EXPECT_NE(readFile(dir.file("plain.bmp")), whole) << bitsPerPixel(format) << " bits";
            EXPECT_TRUE(readWithPillow(dir.file("whole.bmp")).ok);
        }
    }
}

// Indexed tiles with one table, some with a shorter start of it, and duplicate entries:
// the sheet has the longest table and the tiles' index rows byte for byte.
struct KeptTile {
    unsigned bits;
    // At most what bits can index, 16 at 4 bits. It can be far fewer: an 8-bit tile with 2 entries
    // fits a 1-bit sheet.
    std::size_t entries;  // the first this many of kShared
};

std::vector<RgbQuad> sharedTable()
{
    std::vector<RgbQuad> table;
    // Entries 0, 7, 57, 107 and 157 all come out black, so a join that looked colours up and did
    // not copy indices would fold them together.
    for (std::uint32_t i = 0; i < 200; ++i)
        table.push_back(quad(i % 50 == 7 ? 0x000000 : (i * 37 % 256) << 16 | (i * 91 % 256) << 8 | (i * 53 % 256)));
    table[3] = table[1];  // two entries of one colour
    return table;
}

Bitmap writeIndexedTile(const std::string& path, const KeptTile& tile, int seed)
{
    const auto table = sharedTable();
    BmpSpec recipe;
    recipe.width = kTileWidth;
    recipe.height = kTileHeight;
    recipe.bitCount = static_cast<std::uint16_t>(tile.bits);
    recipe.clrUsed = static_cast<std::uint32_t>(tile.entries);
    recipe.table.assign(table.begin(), table.begin() + static_cast<std::ptrdiff_t>(tile.entries));
    // The remainder keeps each index inside the tile's own table: with 200 entries, x 20, y 8 and
    // seed 0 give 244 % 200 = 44. The seed shifts the pattern from tile to tile.
    std::vector<std::vector<std::uint32_t>> rows(kTileHeight);
    for (int y = 0; y < kTileHeight; ++y)
        for (int x = 0; x < kTileWidth; ++x)
            rows[static_cast<std::size_t>(y)].push_back(static_cast<std::uint32_t>((x * 7 + y * 13 + seed) %
                                                                                    tile.entries));
    recipe.pixels = packRows(rows, tile.bits);
    writeFile(path, buildBmp(recipe));
    Bitmap read;
    LoadBitmapFile(path, read);
    return read;
}

void PrintTo(const KeptTile& t, std::ostream* os)
{
    *os << t.bits << " bits, " << t.entries << " entries";
}

class KeptTableJoin : public testing::TestWithParam<std::tuple<PixelFormat, std::vector<KeptTile>>> {};

TEST_P(KeptTableJoin, CopiesTheIndicesThrough)
{
    const auto& [format, tiles] = GetParam();
    TempDir dir;
    ImageList list;
    std::vector<Bitmap> inputs;
    std::size_t longest = 0;
    for (std::size_t t = 0; t < tiles.size(); ++t) {
        const auto path = dir.file("tile" + std::to_string(t) + ".bmp");
        inputs.push_back(writeIndexedTile(path, tiles[t], static_cast<int>(t)));
        list.append({path, std::to_string(kTileWidth), std::to_string(kTileHeight), ""});
        longest = std::max(longest, tiles[t].entries);
    }
    const auto keep = [](JoinRequest& r) { r.palette = PaletteChoice::Kept; };
    join(list, format, dir.file("whole.bmp"), {}, keep);
    join(list, format, dir.file("strips.bmp"), kTinyStrips, keep);
    EXPECT_EQ(readFile(dir.file("strips.bmp")), readFile(dir.file("whole.bmp")));

    Bitmap out;
    LoadBitmapFile(dir.file("whole.bmp"), out);
    const auto table = sharedTable();
    // Each tile's table is a start of sharedTable(), so the sheet's must be the longest of those
    // starts, duplicates included and nothing added.
    EXPECT_EQ(out.colourTable, std::vector<RgbQuad>(table.begin(), table.begin() + static_cast<std::ptrdiff_t>(longest)));
    // Compares indices and not colours, since a duplicate entry swapped for its twin would look
    // the same.
    for (std::size_t t = 0; t < inputs.size(); ++t)
        EXPECT_TRUE(samePixels(storedPixels(inputs[t]),
                               window(storedPixels(out), static_cast<std::int32_t>(t) * kTileWidth, 0, kTileWidth,
                                      kTileHeight)))
            << "tile " << t;
    const auto seen = readWithPillow(dir.file("whole.bmp"));
    ASSERT_TRUE(seen.ok) << seen.error;
    EXPECT_TRUE(samePixels(shownColours(out), witnessColours(seen)));
}

// The sheet's depth has to hold the longest table, whatever the tiles' own depths. In the second
// case that table belongs to the second tile, not the first.
INSTANTIATE_TEST_SUITE_P(
    , KeptTableJoin,
    testing::Values(std::tuple{PixelFormat::Bit8, std::vector<KeptTile>{{8, 200}, {8, 200}, {8, 200}}},
                    std::tuple{PixelFormat::Bit8, std::vector<KeptTile>{{4, 16}, {8, 200}, {1, 2}, {8, 120}}},
                    std::tuple{PixelFormat::Bit4, std::vector<KeptTile>{{4, 5}, {8, 16}, {4, 16}}},
                    std::tuple{PixelFormat::Bit1, std::vector<KeptTile>{{1, 2}, {8, 2}}}));

TEST(KeptTable, NamesTheFirstInputItCannotKeepAndWritesNothing)
{
    TempDir dir;
    ImageList list;
    writeIndexedTile(dir.file("a.bmp"), {8, 20}, 0);
    writeIndexedTile(dir.file("b.bmp"), {8, 30}, 1);
    auto bytes = readFile(dir.file("b.bmp"));
    // Entry 25 lies past the 20 entries of a.bmp, so c.bmp agrees with that one and differs only
    // from b.bmp: the join has to compare with the longest table so far, not with the first. The
    // XOR changes the byte whatever it was.
    bytes[54 + 4 * 25] ^= 0x40;  // entry 25 of b's table, blue
    writeFile(dir.file("c.bmp"), bytes);
    for (const auto* name : {"a.bmp", "b.bmp", "c.bmp", "a.bmp"})
        list.append({dir.file(name), std::to_string(kTileWidth), std::to_string(kTileHeight), ""});
    try {
        join(list, PixelFormat::Bit8, dir.file("out.bmp"), {}, [](JoinRequest& r) { r.palette = PaletteChoice::Kept; });
        FAIL() << "joined";
    } catch (const SharedTableError& e) {
        EXPECT_EQ(e.input(), dir.file("c.bmp"));
        EXPECT_EQ(std::string(e.what()), "its colour table differs from the inputs' before it at entry 25");
    }
    // The exact list rules out a temporary file as well as out.bmp.
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"a.bmp", "b.bmp", "c.bmp"}));
}

}  // namespace
}  // namespace tessera
