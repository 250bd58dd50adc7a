// Palette files of every kind read in their own order, and broken ones refused with a
// reason rather than read as something else, however they are broken.
#include "palette/palette_file.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bitmap/errors.h"
#include "tests/testkit/bmp_builder.h"
#include "tests/testkit/temp_dir.h"

namespace tessera {
namespace {

using namespace testkit;
using Bytes = std::vector<std::uint8_t>;

// Takes the characters only, with no terminating null, so a case's file ends exactly where its
// literal does. The cases without a last line end depend on this.
Bytes text(const std::string& s)
{
    return {s.begin(), s.end()};
}

// Appends the low `n` bytes of `v`, lowest first: 0x0300 with n = 2 gives 00 03. `n` may be at
// most 4, since a shift by 32 or more is undefined for a 32-bit value.
void putLe(Bytes& b, std::uint32_t v, int n)
{
    for (int i = 0; i < n; ++i)
        b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// A RIFF PAL form: `chunks` in order, each an id and its bytes (odd sizes padded).
Bytes riff(const std::vector<std::pair<std::string, Bytes>>& chunks)
{
    // The form type goes into the body because the RIFF size field counts it along with the
    // chunks.
    Bytes body = text("PAL ");
    for (const auto& [id, data] : chunks) {
        body.insert(body.end(), id.begin(), id.end());
        // The size written is that of the data without its padding: a 3-byte chunk says 3 but
        // takes 4 bytes after its header. A reader that steps by the stated size alone would look
        // for the next id one byte early.
        putLe(body, static_cast<std::uint32_t>(data.size()), 4);
        body.insert(body.end(), data.begin(), data.end());
        if (data.size() % 2)
            body.push_back(0);
    }
    Bytes file = text("RIFF");
    putLe(file, static_cast<std::uint32_t>(body.size()), 4);
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

// A logical palette: version 0x0300, the count, then red, green, blue, flags per colour.
Bytes logicalPalette(std::uint16_t count, const std::vector<std::uint32_t>& colours)
{
    // `count` is written as given, not taken from `colours`, so a case can state 10 colours and
    // supply one.
    Bytes data;
    putLe(data, 0x0300, 2);
    putLe(data, count, 2);
    for (const auto c : colours)
        data.insert(data.end(), {static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8),
                                 static_cast<std::uint8_t>(c), 0});
    return data;
}

// An Adobe ACT: entry i is (i, 255 - i, i / 2); with a count, the 772-byte form.
Bytes act(std::optional<std::pair<std::uint16_t, std::uint16_t>> countAndTransparent = std::nullopt)
{
    // All 256 entries are written whatever the count, so the size is 768 bytes, or 772 with the
    // four that follow.
    Bytes file;
    for (unsigned i = 0; i < 256; ++i)
        file.insert(file.end(), {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                                 static_cast<std::uint8_t>(i / 2)});
    if (countAndTransparent) {
        const auto [count, transparent] = *countAndTransparent;
        // Both numbers go high byte first, the opposite of `putLe`: a count of 300 is stored as 01
        // 2C.
        file.insert(file.end(), {static_cast<std::uint8_t>(count >> 8), static_cast<std::uint8_t>(count),
                                 static_cast<std::uint8_t>(transparent >> 8), static_cast<std::uint8_t>(transparent)});
    }
    return file;
}

// The first `count` colours `act` writes, as 0xRRGGBB. Entry 2 is (2, 253, 1), so 0x02FD01; the
// formula here must change together with the one in `act`.
std::vector<std::uint32_t> actColours(unsigned count)
{
    std::vector<std::uint32_t> colours;
    for (unsigned i = 0; i < count; ++i)
        colours.push_back(i << 16 | (255 - i) << 8 | i / 2);
    return colours;
}

// Packs the entries into plain numbers, so that one comparison covers the table's length, order
// and duplicates.
std::vector<std::uint32_t> rgbs(const std::vector<RgbQuad>& table)
{
    std::vector<std::uint32_t> out;
    for (const auto& q : table)
        out.push_back(rgbOf(q));
    return out;
}

struct ReadCase {
    const char* name;
    Bytes file;
    std::vector<std::uint32_t> colours;
    // Empty when the file names no transparent entry, or names one outside the entries it counts.
    std::optional<std::size_t> transparent;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in place of a dump of the
// object's bytes.
void PrintTo(const ReadCase& c, std::ostream* os)
{
    *os << c.name;
}

class PaletteFileReads : public testing::TestWithParam<ReadCase> {};

// Order matters to the formats' users: entries come out exactly as the file lists them,
// duplicates and all, never sorted.
TEST_P(PaletteFileReads, EntriesInTheFilesOrder)
{
    // Parses from memory, with no file involved; `readPaletteFile` has its own tests at the end.
    const auto& c = GetParam();
    const PaletteFile palette = parsePaletteFile(c.file);
    EXPECT_EQ(rgbs(palette.entries), c.colours);
    EXPECT_EQ(palette.transparentIndex, c.transparent);
}

// The last colour has three different channels, so swapped red and blue show up; the first two
// would read the same either way round.
const std::vector<std::uint32_t> kThree{0xFF00FF, 0x000000, 0x1020F0};

// The ACT cases mark the edges of the transparent index: with 3 entries index 1 is kept, 0xFFFF
// means none, and with 16 entries index 16 is dropped because the last valid one is 15. The case
// names become test names, so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Kinds, PaletteFileReads,
    testing::Values(
        ReadCase{"JascWithCrLf", text("JASC-PAL\r\n0100\r\n3\r\n255 0 255\r\n0 0 0\r\n16 32 240\r\n"), kThree, {}},
        ReadCase{"JascWithAlphaAndNoLastLineEnd", text("JASC-PAL\n0100\n2\n255 0 255 255\n  0\t0 0 0"),
                 {0xFF00FF, 0x000000}, {}},
        ReadCase{"JascWithDuplicatesAndLinesPastTheCount", text("JASC-PAL\n0100\n3\n1 2 3\n1 2 3\n4 5 6\n7 8 9\n"),
                 {0x010203, 0x010203, 0x040506}, {}},
        ReadCase{"GimpWithFieldsCommentsAndNames",
                 text("GIMP Palette\nName: Sprites: set 1\nColumns: 4\n#\n# made by hand\n255   0 255\tMagenta\n"
                      "\n  0   0   0 Black as night\n 16  32 240\n"),
                 kThree, {}},
        ReadCase{"GimpOldWithoutFields", text("GIMP Palette\r\n255 0 255\r\n0 0 0 Untitled\r\n16 32 240\r\n"), kThree, {}},
        ReadCase{"RiffAfterAnOddSizedChunk",
                 riff({{"INFO", Bytes{1, 2, 3}}, {"data", logicalPalette(3, kThree)}}), kThree, {}},
        ReadCase{"RiffLargerThan256", riff({{"data", logicalPalette(300, std::vector<std::uint32_t>(300, 0x123456))}}),
                 std::vector<std::uint32_t>(300, 0x123456), {}},
        ReadCase{"Act768", act(), actColours(256), {}},
        ReadCase{"Act772WithCountAndTransparent", act(std::pair{std::uint16_t{3}, std::uint16_t{1}}), actColours(3), 1},
        ReadCase{"Act772WithoutTransparent", act(std::pair{std::uint16_t{256}, std::uint16_t{0xFFFF}}),
                 actColours(256), {}},
        ReadCase{"Act772TransparentPastTheCount", act(std::pair{std::uint16_t{16}, std::uint16_t{16}}), actColours(16),
                 {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A file that must be refused, with the whole message expected, so rewording an error in the
// parser means changing its cases here.
struct BrokenCase {
    const char* name;
    Bytes file;
    std::string reason;  // what the error says
};

void PrintTo(const BrokenCase& c, std::ostream* os)
{
    *os << c.name;
}

class BrokenPaletteFile : public testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenPaletteFile, IsRefusedWithItsReason)
{
    const auto& c = GetParam();
    try {
        // If this returns, FAIL records the failure and leaves the test. An exception of another
        // type isn't caught below and fails the test as well.
        parsePaletteFile(c.file);
        FAIL() << "read as a palette";
    } catch (const PaletteFileError& e) {
        EXPECT_EQ(std::string(e.what()), c.reason);
    }
}

// Cuts the file's end off but leaves the sizes in its headers as they were, so they claim more
// than is there.
Bytes truncated(Bytes b, std::size_t size)
{
    b.resize(size);
    return b;
}

// Overwrites four bytes in place, lowest first. `at + 4` must not exceed the file's size, as
// nothing checks it.
Bytes withSizeAt(Bytes b, std::size_t at, std::uint32_t size)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<std::uint8_t>(size >> (8 * i));
    return b;
}

const std::string kNotAPalette =
    "not a palette file: JASC-PAL, RIFF PAL, GIMP GPL, Adobe ACT (768 or 772 bytes) or BMP";
const std::string kThreeNumbers = "expected three numbers from 0 to 255 (red, green, blue)";

// RiffDataPastTheFile keeps 28 of 36 bytes: 12 of form header, 8 of chunk header, 4 of version and
// count, and one colour, while the chunk still says 16 bytes. RiffCountPastTheChunk is the other
// fault, a whole chunk whose own count is too high. In RiffChunkSizeBeyondTheFile offset 16 is the
// first chunk's size, after the form header and a 4-byte id, so the good data chunk behind it is
// never reached.
INSTANTIATE_TEST_SUITE_P(
    Faults, BrokenPaletteFile,
    testing::Values(
        BrokenCase{"Empty", {}, kNotAPalette},
        BrokenCase{"SomeOtherFile", text("P6\n2 2\n255\n"), kNotAPalette},
        BrokenCase{"ActOfAnotherSize", Bytes(767, 0), kNotAPalette},
        BrokenCase{"JascWithoutVersion", text("JASC-PAL"), "line 1: the version line is missing"},
        BrokenCase{"JascWithoutCount", text("JASC-PAL\n0100\n"), "line 2: the number of colours is missing"},
        BrokenCase{"JascCountNotANumber", text("JASC-PAL\n0100\n3 colours\n"), "line 3: expected the number of colours"},
        BrokenCase{"JascFewerLinesThanCounted", text("JASC-PAL\n0100\n3\n1 2 3\n4 5 6\n"),
                   "says 3 colours but holds 2"},
        // A count no file could hold is not taken as a size to reserve.
        BrokenCase{"JascCountBeyondMemory", text("JASC-PAL\n0100\n18446744073709551615\n1 2 3\n"),
                   "says 18446744073709551615 colours but holds 1"},
        BrokenCase{"JascZeroColours", text("JASC-PAL\n0100\n0\n"), "the palette holds no colours"},
        BrokenCase{"JascValueAbove255", text("JASC-PAL\n0100\n2\n1 2 3\n4 256 6\n"), "line 5: " + kThreeNumbers},
        BrokenCase{"JascNegativeValue", text("JASC-PAL\n0100\n1\n-1 2 3\n"), "line 4: " + kThreeNumbers},
        BrokenCase{"JascTwoValues", text("JASC-PAL\n0100\n1\n1 2\n"), "line 4: " + kThreeNumbers},
        BrokenCase{"JascWordAfterColour", text("JASC-PAL\n0100\n1\n1 2 3 red\n"), "line 4: " + kThreeNumbers},
        BrokenCase{"GimpShortLine", text("GIMP Palette\nName: x\n1 2 3\n12 34\n"), "line 4: " + kThreeNumbers},
        BrokenCase{"GimpFieldAfterColours", text("GIMP Palette\n1 2 3\nColumns: 4\n"), "line 3: " + kThreeNumbers},
        BrokenCase{"GimpWithoutColours", text("GIMP Palette\nName: empty\n# nothing\n"), "the palette holds no colours"},
        BrokenCase{"RiffCutShort", Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'P', 'A', 'L'}, kNotAPalette},
        BrokenCase{"RiffWithoutData", riff({{"INFO", Bytes(8, 1)}}), "the RIFF palette has no data chunk"},
        BrokenCase{"RiffCountPastTheChunk", riff({{"data", logicalPalette(10, {0x010203})}}),
                   "the data chunk says 10 colours but holds 1"},
        BrokenCase{"RiffDataPastTheFile",
                   truncated(riff({{"data", logicalPalette(3, kThree)}}), 12 + 8 + 4 + 4),
                   "the data chunk is cut short"},
        // A chunk claiming 4 GiB ends the walk at once: no wrap-around, no endless loop.
        BrokenCase{"RiffChunkSizeBeyondTheFile", withSizeAt(riff({{"INFO", Bytes(4, 0)}, {"data", logicalPalette(1, {1})}}), 16, 0xFFFFFFFF),
                   "the RIFF palette has no data chunk"},
        BrokenCase{"RiffZeroColours", riff({{"data", logicalPalette(0, {})}}), "the palette holds no colours"},
        BrokenCase{"ActCountZero", act(std::pair{std::uint16_t{0}, std::uint16_t{0xFFFF}}),
                   "the Adobe ACT count is 0; it must be 1 to 256"},
        BrokenCase{"ActCountAbove256", act(std::pair{std::uint16_t{300}, std::uint16_t{0xFFFF}}),
                   "the Adobe ACT count is 300; it must be 1 to 256"}),
    [](const auto& info) { return std::string(info.param.name); });

// From a file: the BMP's table besides the other kinds, and the failures that belong to
// the file rather than to its contents.
TEST(PaletteFileFromPath, BmpGivesItsColourTable)
{
    TempDir dir;
    BmpSpec recipe;
    recipe.bitCount = 4;
    // Four bits could index 16 colours; the table must come out with the 3 stated here, not filled
    // up to 16.
    recipe.clrUsed = 3;
    // BMP tables store blue, green, red, reserved, so F0 20 10 is the 0x1020F0 of `kThree`.
    recipe.table = {{0xFF, 0x00, 0xFF, 0}, {0, 0, 0, 0}, {0xF0, 0x20, 0x10, 0}};
    recipe.pixels = {0x00, 0, 0, 0};
    writeFile(dir.file("table.bmp"), buildBmp(recipe));
    EXPECT_EQ(rgbs(readPaletteFile(dir.file("table.bmp")).entries), kThree);

    // A sound BMP that simply has no table, hence a PaletteFileError rather than the
    // EInvalidGraphic a malformed one gives. The count and table left from the 4-bit recipe have
    // to go, or the file would still carry colours.
    recipe.bitCount = 24;
    recipe.clrUsed = 0;
    recipe.table.clear();
    writeFile(dir.file("true.bmp"), buildBmp(recipe));
    try {
        readPaletteFile(dir.file("true.bmp"));
        FAIL() << "a 24-bit BMP gave a palette";
    } catch (const PaletteFileError& e) {
        EXPECT_EQ(std::string(e.what()), "the BMP has no colour table (24 bits per pixel)");
    }
}

TEST(PaletteFileFromPath, ActWhoseFirstColourSpellsBmIsStillAnAct)
{
    TempDir dir;
    Bytes file = act();
    // These bytes are the red and green of entry 0 and also the signature a BMP starts with, so
    // the first two bytes alone can't decide the kind.
    file[0] = 'B';
    file[1] = 'M';
    writeFile(dir.file("bm.act"), file);
    const auto entries = rgbs(readPaletteFile(dir.file("bm.act")).entries);
    ASSERT_EQ(entries.size(), 256u);
    // Blue stays 0 from `act`, which makes the entry 0x424D00.
    EXPECT_EQ(entries[0], std::uint32_t{'B'} << 16 | std::uint32_t{'M'} << 8);
    EXPECT_EQ(entries[255], actColours(256)[255]);
}

TEST(PaletteFileFromPath, FailuresNameTheFile)
{
    TempDir dir;
    try {
        readPaletteFile(dir.file("missing.pal"));
        FAIL() << "a missing file was read";
    } catch (const EFOpenError& e) {
        // The error must carry the path as passed in, so that a caller can name the file to the
        // user.
        EXPECT_EQ(e.file(), dir.file("missing.pal"));
    }

    BmpSpec broken;
    // The BMP format requires exactly one plane, so this header is invalid while the signature
    // still marks the file as a BMP.
    broken.planes = 2;
    writeFile(dir.file("broken.bmp"), buildBmp(broken));
    try {
        readPaletteFile(dir.file("broken.bmp"));
        FAIL() << "a broken BMP was read";
    } catch (const EInvalidGraphic& e) {
        EXPECT_EQ(e.file(), dir.file("broken.bmp"));
    }

    // A large file that is no BMP is refused without being read into memory.
    Bytes large = text("GIMP Palette\n");
    // One byte past the limit, filled with blank lines after a genuine GIMP header.
    large.resize(kMaxPaletteFileBytes + 1, '\n');
    writeFile(dir.file("large.gpl"), large);
    EXPECT_THROW(readPaletteFile(dir.file("large.gpl")), PaletteFileError);
}

}  // namespace
}  // namespace tessera
