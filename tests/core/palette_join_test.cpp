// The join's outputs of fewer colours: adaptive tables and dithering, end to end on
// real files, every output read back by Pillow.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/join.h"
#include "tests/testkit/bmp_builder.h"
#include "tests/testkit/pixels.h"
#include "tests/testkit/temp_dir.h"
#include "tests/testkit/witness.h"

namespace tessera {
namespace {

using namespace testkit;
using Picture = std::function<std::uint32_t(int x, int y)>;  // 0xRRGGBB, over the whole output

class QuietHost : public JoinHost {
public:
    int messageBox(const std::string&, const std::string&, int flags) override { return flags & mb::YESNO ? IDYES : IDOK; }
    void showPreview(const std::string&) override {}
};

constexpr int kTileWidth = 23, kTileHeight = 7, kTiles = 3;

// Three tiles in a row (or wrapped after two, leaving a white cell), cut from `picture`,
// joined into `out`.
void joinTiles(const TempDir& dir, const Picture& picture, PixelFormat format, PaletteChoice palette, bool dither,
               const std::string& out, const JoinLimits& limits = {}, int wrap = 0, JoinHost* host = nullptr)
{
    ImageList list;
    for (int t = 0; t < kTiles; ++t) {
        const int left = (wrap ? t % wrap : t) * kTileWidth, top = (wrap ? t / wrap : 0) * kTileHeight;
        std::vector<std::vector<std::uint32_t>> rows;
        for (int y = kTileHeight - 1; y >= 0; --y) {
            rows.emplace_back();
            for (int x = 0; x < kTileWidth; ++x)
                rows.back().push_back(picture(left + x, top + y));
        }
        BmpSpec recipe;
        recipe.width = kTileWidth;
        recipe.height = kTileHeight;
        recipe.pixels = packRows(rows, 24);
        const auto path = dir.file("tile" + std::to_string(t) + ".bmp");
        writeFile(path, buildBmp(recipe));
        list.append({path, std::to_string(kTileWidth), std::to_string(kTileHeight), "24bit"});
    }
    const WrapSettings wrapping{wrap > 0, wrap > 0 ? wrap : 1};
    LayoutFields fields;
    RefreshState(list, wrapping, fields);
    JoinRequest request{list, wrapping, fields, format, out, limits};
    request.palette = palette;
    request.dither = dither;
    QuietHost quiet;
    ASSERT_EQ(JoinImages(request, host ? *host : quiet), JoinOutcome::Joined);
}

Picture ofColours(std::vector<std::uint32_t> colours)
{
    return [colours](int x, int y) { return colours[static_cast<std::size_t>(x * 7 + y * 3 + x * y) % colours.size()]; };
}

// Two and twelve colours, none of them in a fixed table; a ramp of 483 colours.
const Picture kTwoColours = ofColours({0x3A6B9E, 0xC8943A});
const Picture kTwelveColours = ofColours({0x3A6B9E, 0xC8943A, 0x101010, 0xF0E0D0, 0x7F0001, 0x00807F, 0x123456,
                                          0x654321, 0xA0A0A1, 0x0A0B0C, 0xFEDCBA, 0x2468AC});
const Picture kRamp = [](int x, int y) {
    return static_cast<std::uint32_t>((x * 3) << 16 | (y * 30 + x) << 8 | (200 - x * 2 - y * 5));
};
// Forty colours in pairs one level apart, so that both of a pair fall in any cell a
// coarse search might use.
const Picture kNearColours = [] {
    std::vector<std::uint32_t> colours;
    for (std::uint32_t i = 0; i < 20; ++i) {
        const std::uint32_t c = (i * 12) << 16 | (200 - i * 9) << 8 | (i * 5 + 40);
        colours.push_back(c);
        colours.push_back(c + 0x010000);
    }
    return ofColours(colours);
}();
// Pixel art drawn at a scale: runs of six pixels, each row three times over, in twelve
// colours (a table of the picture's own at 8 and 4 bits, a chosen one at 1 bit).
const Picture kRepeatedRows = [](int x, int y) {
    static const std::vector<std::uint32_t> colours = {0x3A6B9E, 0xC8943A, 0x101010, 0xF0E0D0, 0x7F0001, 0x00807F,
                                                       0x123456, 0x654321, 0xA0A0A1, 0x0A0B0C, 0xFEDCBA, 0x2468AC};
    return colours[static_cast<std::size_t>(x / 6 + (y / 3) * 5) % colours.size()];
};
// Shown exactly at 15 bits: 0, 15 and 31 in every field read back as 0, 123 and 255.
const Picture kFifteenBitLevels = ofColours({0x000000, 0x7B7B7B, 0xFFFFFF, 0x7BFF00});

struct PaletteCase {
    const char* name;
    const Picture* picture;
    PixelFormat format;
    PaletteChoice palette;
    bool dither;
    bool exact;             // Pillow sees the source's pixels
    std::uint32_t clrUsed;  // 0: only at most the depth's entries
};

class PaletteJoin : public ::testing::TestWithParam<PaletteCase> {};

TEST_P(PaletteJoin, WritesWhatTheCaseExpects)
{
    const auto& c = GetParam();
    TempDir dir;
    const auto out = dir.file("out.bmp");
    joinTiles(dir, *c.picture, c.format, c.palette, c.dither, out);
    const auto bytes = readFile(out);
    const unsigned bits = bitsPerPixel(c.format);
    const std::uint32_t entries = testkit::headersOf(bytes).info.biClrUsed;
    if (bits <= 8) {
        if (c.clrUsed) {
            EXPECT_EQ(entries, c.clrUsed);
        }
        EXPECT_GE(entries, 1u);
        EXPECT_LE(entries, 1u << bits);
        EXPECT_EQ(testkit::headersOf(bytes).file.bfOffBits, 54 + 4 * entries);  // the table is exactly that long
        EXPECT_EQ(testkit::headersOf(bytes).file.bfSize, bytes.size());
    }
    const auto seen = readWithPillow(out);
    ASSERT_TRUE(seen.ok) << seen.error;
    ASSERT_EQ(seen.width, kTiles * kTileWidth);
    if (c.exact) {
        EXPECT_TRUE(samePixels({seen.width, seen.height, *c.picture}, witnessColours(seen)));
        return;
    }
    // Every pixel shows an entry of the table, and not always the source's colour.
    std::set<std::uint32_t> table;
    for (std::uint32_t i = 0; i < entries; ++i)
        table.insert(le32(bytes, 54 + 4 * i) & 0xFFFFFF);
    bool changed = false;
    for (int y = 0; y < seen.height; ++y)
        for (int x = 0; x < seen.width; ++x) {
            if (bits <= 8) {
                ASSERT_TRUE(table.count(seen.pixel(x, y))) << x << "," << y;
            }
            changed |= seen.pixel(x, y) != (*c.picture)(x, y);
        }
    EXPECT_TRUE(changed);
}

using PC = PaletteChoice;
INSTANTIATE_TEST_SUITE_P(
    , PaletteJoin,
    ::testing::Values(
        PaletteCase{"TwoColoursAt8Adaptive", &kTwoColours, PixelFormat::Bit8, PC::Adaptive, false, true, 2},
        PaletteCase{"TwoColoursAt4AdaptiveDithered", &kTwoColours, PixelFormat::Bit4, PC::Adaptive, true, true, 2},
        PaletteCase{"TwoColoursAt1Adaptive", &kTwoColours, PixelFormat::Bit1, PC::Adaptive, false, true, 2},
        PaletteCase{"TwoColoursAt1AdaptiveDithered", &kTwoColours, PixelFormat::Bit1, PC::Adaptive, true, true, 2},
        PaletteCase{"TwoColoursAt8Fixed", &kTwoColours, PixelFormat::Bit8, PC::Fixed, false, false, 256},
        PaletteCase{"TwoColoursAt1FixedDithered", &kTwoColours, PixelFormat::Bit1, PC::Fixed, true, false, 2},
        PaletteCase{"TwelveColoursAt4Adaptive", &kTwelveColours, PixelFormat::Bit4, PC::Adaptive, false, true, 12},
        PaletteCase{"TwelveColoursAt8AdaptiveDithered", &kTwelveColours, PixelFormat::Bit8, PC::Adaptive, true, true, 12},
        PaletteCase{"TwelveColoursAt1Adaptive", &kTwelveColours, PixelFormat::Bit1, PC::Adaptive, false, false, 2},
        PaletteCase{"TwelveColoursAt4FixedDithered", &kTwelveColours, PixelFormat::Bit4, PC::Fixed, true, false, 16},
        PaletteCase{"NearColoursAt8AdaptiveDithered", &kNearColours, PixelFormat::Bit8, PC::Adaptive, true, true, 40},
        PaletteCase{"RampAt8Adaptive", &kRamp, PixelFormat::Bit8, PC::Adaptive, false, false, 0},
        PaletteCase{"RampAt4AdaptiveDithered", &kRamp, PixelFormat::Bit4, PC::Adaptive, true, false, 0},
        PaletteCase{"RampAt1AdaptiveDithered", &kRamp, PixelFormat::Bit1, PC::Adaptive, true, false, 2},
        PaletteCase{"RampAt8FixedDithered", &kRamp, PixelFormat::Bit8, PC::Fixed, true, false, 256},
        PaletteCase{"RampAt16Dithered", &kRamp, PixelFormat::Bit16, PC::Fixed, true, false, 0},
        PaletteCase{"LevelsAt15Dithered", &kFifteenBitLevels, PixelFormat::Bit15, PC::Fixed, true, true, 0},
        // No table to choose at 24 bits: adaptive changes nothing.
        PaletteCase{"RampAt24Adaptive", &kRamp, PixelFormat::Bit24, PC::Adaptive, true, true, 0}),
    [](const auto& info) { return std::string(info.param.name); });

struct StreamCase {
    const char* name;
    PixelFormat format;
    PaletteChoice palette;
};

class DitheredJoinStreamed : public ::testing::TestWithParam<StreamCase> {};

// Strips of one row, column segments of 32 pixels, the error row in a file, and a
// white cell where the last row of tiles ends early: the same bytes as one strip.
TEST_P(DitheredJoinStreamed, GivesTheBytesOfTheWholePicture)
{
    const auto& c = GetParam();
    TempDir dir;
    joinTiles(dir, kRamp, c.format, c.palette, true, dir.file("whole.bmp"), {}, 2);
    const JoinLimits tiny{.stripBytes = 4 * 32, .sharePixels = 16, .sharedFromPixels = 0, .openInputs = 1, .errorRowBytes = 0};
    joinTiles(dir, kRamp, c.format, c.palette, true, dir.file("strips.bmp"), tiny, 2);
    const auto whole = readFile(dir.file("whole.bmp"));
    EXPECT_EQ(readFile(dir.file("strips.bmp")), whole);
    EXPECT_TRUE(readWithPillow(dir.file("strips.bmp")).ok);
}

INSTANTIATE_TEST_SUITE_P(, DitheredJoinStreamed,
                         ::testing::Values(StreamCase{"Bit8Adaptive", PixelFormat::Bit8, PC::Adaptive},
                                           StreamCase{"Bit4Adaptive", PixelFormat::Bit4, PC::Adaptive},
                                           StreamCase{"Bit1Adaptive", PixelFormat::Bit1, PC::Adaptive},
                                           StreamCase{"Bit8Fixed", PixelFormat::Bit8, PC::Fixed},
                                           StreamCase{"Bit1Fixed", PixelFormat::Bit1, PC::Fixed},
                                           StreamCase{"Bit16", PixelFormat::Bit16, PC::Fixed},
                                           StreamCase{"Bit15", PixelFormat::Bit15, PC::Fixed}),
                         [](const auto& info) { return std::string(info.param.name); });

// Overwrites the first tile's pixels with black once the colours are counted (the first
// report of progress, the picture being one strip): only a join that reads its inputs
// again for the output sees it.
class ChangingHost : public QuietHost {
public:
    explicit ChangingHost(std::string tile) : tile_(std::move(tile)) {}
    void progress(std::size_t, std::size_t) override
    {
        if (changed_)
            return;
        changed_ = true;
        auto bytes = readFile(tile_);
        std::fill(bytes.begin() + 54, bytes.end(), std::uint8_t{0});
        writeFile(tile_, bytes);
    }

private:
    std::string tile_;
    bool changed_ = false;
};

struct KeptCase {
    const char* name;
    const Picture* picture;
    PixelFormat format;
    bool dither;
};

class KeptStrips : public ::testing::TestWithParam<KeptCase> {};

// A picture whose composed strips fit the budget is written from them; one byte over it,
// it is read and composed again: the same bytes either way, and only the second
// sees an input change between counting its colours and writing them.
TEST_P(KeptStrips, GiveTheBytesOfASecondReading)
{
    const auto& c = GetParam();
    TempDir dir;
    const std::uint64_t composed = stride(kTiles * kTileWidth, 24) * kTileHeight;  // one strip
    const JoinLimits fits{.keptStripBytes = composed}, over{.keptStripBytes = composed - 1};
    joinTiles(dir, *c.picture, c.format, PaletteChoice::Adaptive, c.dither, dir.file("kept.bmp"), fits);
    joinTiles(dir, *c.picture, c.format, PaletteChoice::Adaptive, c.dither, dir.file("again.bmp"), over);
    const auto kept = readFile(dir.file("kept.bmp"));
    EXPECT_EQ(readFile(dir.file("again.bmp")), kept);

    ChangingHost keeping(dir.file("tile0.bmp")), reading(dir.file("tile0.bmp"));
    joinTiles(dir, *c.picture, c.format, PaletteChoice::Adaptive, c.dither, dir.file("kept2.bmp"), fits, 0, &keeping);
    joinTiles(dir, *c.picture, c.format, PaletteChoice::Adaptive, c.dither, dir.file("again2.bmp"), over, 0, &reading);
    EXPECT_EQ(readFile(dir.file("kept2.bmp")), kept);
    EXPECT_NE(readFile(dir.file("again2.bmp")), kept);
    EXPECT_TRUE(readWithPillow(dir.file("kept2.bmp")).ok);
}

INSTANTIATE_TEST_SUITE_P(, KeptStrips,
                         ::testing::Values(KeptCase{"TwelveColoursAt8", &kTwelveColours, PixelFormat::Bit8, false},
                                           KeptCase{"RampAt8Dithered", &kRamp, PixelFormat::Bit8, true},
                                           KeptCase{"RampAt4Dithered", &kRamp, PixelFormat::Bit4, true},
                                           KeptCase{"NearColoursAt1", &kNearColours, PixelFormat::Bit1, false},
                                           KeptCase{"RepeatedRowsAt8", &kRepeatedRows, PixelFormat::Bit8, false},
                                           KeptCase{"RepeatedRowsAt8Dithered", &kRepeatedRows, PixelFormat::Bit8, true},
                                           KeptCase{"RepeatedRowsAt4", &kRepeatedRows, PixelFormat::Bit4, false},
                                           KeptCase{"RepeatedRowsAt1", &kRepeatedRows, PixelFormat::Bit1, false},
                                           KeptCase{"RepeatedRowsAt1Dithered", &kRepeatedRows, PixelFormat::Bit1, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessera

namespace tessera {
namespace {

// One input to a strip, a kept strip may be the input's piece as it was read. Whatever
// the input's layout (row order, depth, a size other than its cell's since it was
// listed, rows padded with bytes that are not zero) and however many strips the
// picture takes, the bytes are those of the join that reads the input again; and, in
// one strip, an input changed after its colours were counted is not read again.
struct WholeCase {
    const char* name;
    std::uint16_t bitCount;
    bool topDown;
    int cellWidth, cellHeight;  // as listed; the file is kWholeWidth x kWholeHeight
    std::uint64_t stripBytes;    // of the output
    const Picture* picture;
    PixelFormat format;
    bool dither;
};

void PrintTo(const WholeCase& c, std::ostream* os) { *os << c.name; }

constexpr int kWholeWidth = 23, kWholeHeight = 19;

void joinOne(const TempDir& dir, const WholeCase& c, const std::string& out, std::uint64_t keptBytes,
             JoinHost* host = nullptr)
{
    const std::size_t pixelBytes = c.bitCount / 8, rowBytes = stride(kWholeWidth, c.bitCount);
    BmpSpec recipe;
    recipe.width = kWholeWidth;
    recipe.height = c.topDown ? -kWholeHeight : kWholeHeight;
    recipe.bitCount = c.bitCount;
    for (int stored = 0; stored < kWholeHeight; ++stored) {
        const int y = c.topDown ? stored : kWholeHeight - 1 - stored;
        for (int x = 0; x < kWholeWidth; ++x) {
            const std::uint32_t rgb = (*c.picture)(x, y);
            recipe.pixels.insert(recipe.pixels.end(), {static_cast<std::uint8_t>(rgb), static_cast<std::uint8_t>(rgb >> 8),
                                                       static_cast<std::uint8_t>(rgb >> 16)});
            if (pixelBytes == 4)
                recipe.pixels.push_back(0);
        }
        recipe.pixels.resize(recipe.pixels.size() + rowBytes - kWholeWidth * pixelBytes, 0xA5);
    }
    const auto path = dir.file("tile0.bmp");
    if (!host)
        writeFile(path, buildBmp(recipe));
    ImageList list;
    list.append({path, std::to_string(c.cellWidth), std::to_string(c.cellHeight), std::to_string(c.bitCount) + "bit"});
    const WrapSettings wrapping{false, 1};
    LayoutFields fields;
    RefreshState(list, wrapping, fields);
    JoinRequest request{list, wrapping, fields, c.format, out, {.stripBytes = c.stripBytes, .keptStripBytes = keptBytes}};
    request.palette = PaletteChoice::Adaptive;
    request.dither = c.dither;
    QuietHost quiet;
    ASSERT_EQ(JoinImages(request, host ? *host : quiet), JoinOutcome::Joined);
}

class KeptWholeInputs : public ::testing::TestWithParam<WholeCase> {};

TEST_P(KeptWholeInputs, GiveTheBytesOfASecondReading)
{
    const auto& c = GetParam();
    TempDir dir;
    const std::uint64_t composed = stride(static_cast<std::uint64_t>(c.cellWidth), 24) * static_cast<std::uint64_t>(c.cellHeight);
    joinOne(dir, c, dir.file("kept.bmp"), composed);
    joinOne(dir, c, dir.file("again.bmp"), composed - 1);
    const auto kept = readFile(dir.file("kept.bmp"));
    EXPECT_EQ(readFile(dir.file("again.bmp")), kept);
    EXPECT_TRUE(readWithPillow(dir.file("kept.bmp")).ok);
    if (c.stripBytes != JoinLimits{}.stripBytes)
        return;
    ChangingHost keeping(dir.file("tile0.bmp"));
    joinOne(dir, c, dir.file("kept2.bmp"), composed, &keeping);
    EXPECT_EQ(readFile(dir.file("kept2.bmp")), kept);
}

constexpr std::uint64_t kOneStrip = JoinLimits{}.stripBytes;

INSTANTIATE_TEST_SUITE_P(
    , KeptWholeInputs,
    ::testing::Values(
        WholeCase{"BottomUp", 24, false, kWholeWidth, kWholeHeight, kOneStrip, &kTwelveColours, PixelFormat::Bit8, false},
        WholeCase{"BottomUpInStrips", 24, false, kWholeWidth, kWholeHeight, 4 * 24, &kTwelveColours, PixelFormat::Bit8,
                  false},
        WholeCase{"BottomUpInStripsDitheredAt4", 24, false, kWholeWidth, kWholeHeight, 3 * 12, &kRamp, PixelFormat::Bit4,
                  true},
        WholeCase{"TopDown", 24, true, kWholeWidth, kWholeHeight, kOneStrip, &kTwelveColours, PixelFormat::Bit8, false},
        WholeCase{"TopDownInStrips", 24, true, kWholeWidth, kWholeHeight, 4 * 24, &kRamp, PixelFormat::Bit8, true},
        WholeCase{"ThirtyTwoBits", 32, false, kWholeWidth, kWholeHeight, kOneStrip, &kTwelveColours, PixelFormat::Bit8,
                  false},
        WholeCase{"SmallerThanItsCell", 24, false, kWholeWidth + 2, kWholeHeight + 3, kOneStrip, &kTwelveColours,
                  PixelFormat::Bit8, false},
        WholeCase{"LargerThanItsCell", 24, false, kWholeWidth - 3, kWholeHeight - 2, kOneStrip, &kTwelveColours,
                  PixelFormat::Bit8, false},
        WholeCase{"LargerThanItsCellInStrips", 24, false, kWholeWidth - 3, kWholeHeight - 2, 3 * 20, &kNearColours,
                  PixelFormat::Bit1, false},
        WholeCase{"RepeatedRowsInStrips", 24, false, kWholeWidth, kWholeHeight, 5 * 72, &kRepeatedRows, PixelFormat::Bit8,
                  false},
        WholeCase{"RepeatedRowsInStripsAt4", 24, true, kWholeWidth, kWholeHeight, 4 * 72, &kRepeatedRows,
                  PixelFormat::Bit4, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessera
