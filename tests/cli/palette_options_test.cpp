// tessera-cli join's palette options as a real process on real files: palette files of
// every kind, kept tables, the transparent entry where no tile is, and the cases they
// cannot serve (exit 2, nothing written). Outputs read back by Pillow.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/testkit/bmp_builder.h"
#include "tests/testkit/shell.h"
#include "tests/testkit/temp_dir.h"
#include "tests/testkit/witness.h"

namespace tessera {
namespace {

using namespace testkit;
namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Runs `tessera-cli join ARGS` with the names in `args` relative to `dir`. `args` is taken by
// value because the subcommand is put in front of it, which leaves the caller's list as it was.
// Standard input is /dev/null, so a run that read it would meet its end instead of waiting for a
// terminal.
ShellRun join(const TempDir& dir, std::vector<std::string> args)
{
    args.insert(args.begin(), "join");
    return runShell(shellCommand(TESSERA_CLI, args) + " </dev/null", dir);
}

// The characters alone, without the string's closing NUL, so a palette file ends where its text
// does.
Bytes text(const std::string& s)
{
    return {s.begin(), s.end()};
}

// Colours are 0xRRGGBB throughout; `quad` and the byte shifts in the tests rely on that order.
constexpr std::uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kKey = 0xFF00FF;

// The casts keep the low eight bits of each shift, giving the blue, green, red, reserved order of
// a BMP table: 0xF01010 becomes 10 10 F0 00. Read back as a little-endian 32-bit number, that is
// 0xF01010 again.
RgbQuad quad(std::uint32_t rgb)
{
    return {static_cast<std::uint8_t>(rgb), static_cast<std::uint8_t>(rgb >> 8), static_cast<std::uint8_t>(rgb >> 16), 0};
}

// A 4 x 2 tile of one colour: 24-bit, or 8-bit with index 1 of `table`.
void writeTile(const std::string& path, std::uint32_t rgb, const std::vector<std::uint32_t>& table = {})
{
    BmpSpec recipe;
    recipe.width = 4;
    recipe.height = 2;
    // An empty `table` picks the 24-bit form. With a table `rgb` is not used, so callers pass 0,
    // and the table needs at least two entries for index 1 to exist.
    if (table.empty()) {
        recipe.pixels = packRows({{rgb, rgb, rgb, rgb}, {rgb, rgb, rgb, rgb}}, 24);
    } else {
        recipe.bitCount = 8;
        // The table is stored at its own length, not filled up to 256; the "kept table has 2
        // entries" case depends on it.
        recipe.clrUsed = static_cast<std::uint32_t>(table.size());
        for (const auto c : table)
            recipe.table.push_back(quad(c));
        recipe.pixels = packRows({{1, 1, 1, 1}, {1, 1, 1, 1}}, 8);
    }
    writeFile(path, buildBmp(recipe));
}

// The stored index at (x, y) from the top of a 4- or 8-bit bottom-up file.
unsigned indexAt(const Bytes& bmp, int x, int y)
{
    // Rows are padded to a multiple of four bytes and stored from the bottom up, so `y` is turned
    // round. For a sheet 12 wide and 8 high at 4 bits, a row takes (48 + 31) / 32 * 4 = 8 bytes,
    // and y 0 is the eighth row stored. A negative biHeight would break this.
    const auto [file, info] = testkit::headersOf(bmp);
    const auto rowBytes = static_cast<std::size_t>((info.biWidth * info.biBitCount + 31) / 32 * 4);
    const auto at = file.bfOffBits + static_cast<std::size_t>(info.biHeight - 1 - y) * rowBytes;
    // Two pixels share a byte, the left one in the high half: x 5 is the low half of byte 2. The
    // shift binds before the mask.
    if (info.biBitCount == 4)
        return bmp[at + static_cast<std::size_t>(x / 2)] >> (x % 2 ? 0 : 4) & 0xF;
    return bmp[at + static_cast<std::size_t>(x)];
}

// GoogleTest makes a new fixture for each test, so each starts with its own folder holding just
// these three 24-bit tiles, and no output is left over from another test.
class PaletteOptions : public ::testing::Test {
protected:
    TempDir dir;
    void SetUp() override
    {
        writeTile(dir.file("red.bmp"), kRed);
        writeTile(dir.file("green.bmp"), kGreen);
        writeTile(dir.file("blue.bmp"), kBlue);
    }
};

// Each kind lists the same four colours in an order no fixed table has: the sheet's
// table is that, in that order, and each tile its nearest entry.
TEST_F(PaletteOptions, PaletteFilesOfEveryKindGiveTheTableInTheirOrder)
{
    // Pure red is missing on purpose of the index checks below: its nearest entry is 0xF01010,
    // while green and blue are met exactly.
    const std::vector<std::uint32_t> colours{kBlue, 0x101010, kGreen, 0xF01010};
    // 256 entries of three bytes. The loop fills the first four; the other 252 stay black.
    Bytes act(768, 0);
    Bytes riff = text("RIFF");
    // The size counts what follows it: 8 bytes of "PAL data", 8 of chunk size and palette header,
    // and four entries of 4 bytes, 32 in all. Both sizes and the entry count are written for four
    // colours, so they must change together with `colours`.
    for (const std::uint8_t b : {4 + 4 + 8 + 4 * 4, 0, 0, 0})
        riff.push_back(b);
    for (const char c : std::string("PAL data"))
        riff.push_back(static_cast<std::uint8_t>(c));
    for (const std::uint8_t b : {4 + 4 * 4, 0, 0, 0, 0x00, 0x03, 4, 0})
        riff.push_back(b);
    std::string jasc = "JASC-PAL\r\n0100\r\n4\r\n", gimp = "GIMP Palette\nName: four\n#\n";
    BmpSpec bmp;
    // Only the colour table matters here. The four zero bytes are the single padded row of a
    // picture one pixel wide.
    bmp.bitCount = 4;
    bmp.clrUsed = 4;
    bmp.pixels = {0, 0, 0, 0};
    for (std::size_t i = 0; i < colours.size(); ++i) {
        const auto c = colours[i];
        // The text formats take decimal channels: 0xF01010 is written as "240 16 16".
        const std::string rgb = std::to_string(c >> 16) + " " + std::to_string(c >> 8 & 0xFF) + " " +
                                std::to_string(c & 0xFF);
        jasc += rgb + "\r\n";
        gimp += rgb + "\tcolour " + std::to_string(i) + "\n";
        // Here red comes first and a zero byte last, the reverse of the channel order that `quad`
        // gives the BMP's table.
        riff.insert(riff.end(), {static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8),
                                 static_cast<std::uint8_t>(c), 0});
        act[3 * i] = static_cast<std::uint8_t>(c >> 16);
        act[3 * i + 1] = static_cast<std::uint8_t>(c >> 8);
        act[3 * i + 2] = static_cast<std::uint8_t>(c);
        bmp.table.push_back(quad(c));
    }
    // The longer form ends with four more bytes, the first two being the count, high byte first.
    // It makes the table four entries long although 256 are stored. `act` itself stays at 768
    // bytes for the last check.
    Bytes act772 = act;
    act772.insert(act772.end(), {0, 4, 0xFF, 0xFF});
    const std::vector<std::pair<std::string, Bytes>> files = {
        {"four.pal", text(jasc)}, {"four.gpl", text(gimp)}, {"riff.pal", riff}, {"four.act", act772},
        {"table.bmp", buildBmp(bmp)}};
    for (const auto& [name, bytes] : files) {
        writeFile(dir.file(name), bytes);
        // Without this, a run that reported success but wrote nothing would be judged by the sheet
        // of the palette before it.
        fs::remove(dir.file("out.bmp"));
        const auto run = join(dir, {"--palette", name, "--depth", "8", "-o", "out.bmp", "red.bmp", "green.bmp",
                                    "blue.bmp"});
        ASSERT_EQ(run.status, 0) << name << ": " << run.err;
        const auto out = readFile(dir.file("out.bmp"));
        EXPECT_EQ(testkit::headersOf(out).info.biClrUsed, 4u) << name;
        // The table starts after the 14-byte file header and the 40-byte info header, hence 54.
        // Each entry reads as 0x00RRGGBB, so it compares directly with `colours`.
        for (std::size_t i = 0; i < colours.size(); ++i)
            EXPECT_EQ(le32(out, 54 + 4 * i), colours[i]) << name << " entry " << i;
        EXPECT_EQ(indexAt(out, 0, 0), 3u) << name;  // red's nearest: 0xF01010
        // The tiles stand side by side, each 4 wide, so x 4 lies in the green tile and x 8 in the
        // blue one.
        EXPECT_EQ(indexAt(out, 4, 1), 2u) << name;
        EXPECT_EQ(indexAt(out, 8, 0), 0u) << name;
        // Pillow resolves index and table together, so this checks the colours seen by a reader
        // that shares no code with `indexAt`.
        const auto seen = readWithPillow(dir.file("out.bmp"));
        ASSERT_TRUE(seen.ok) << seen.error;
        EXPECT_EQ(seen.pixel(0, 0), 0xF01010u) << name;
        EXPECT_EQ(seen.pixel(11, 1), kBlue) << name;
    }
    // The 768-byte form: 256 entries, all written.
    writeFile(dir.file("full.act"), act);
    ASSERT_EQ(join(dir, {"--palette", "full.act", "--depth", "8", "-o", "act.bmp", "red.bmp"}).status, 0);
    // With no count in the file, the 252 black entries are kept as colours rather than trimmed.
    EXPECT_EQ(testkit::headersOf(readFile(dir.file("act.bmp"))).info.biClrUsed, 256u);
}

// Margins, spacing and the empty cell are the transparent entry, exactly; tiles of
// other colours never take it, even the one nearest to it.
TEST_F(PaletteOptions, TheTransparentEntryFillsWhereNoTileIs)
{
    // The same five colours as p.gpl, with the key at 0. Green is 0x00F000, so green.bmp has to be
    // matched to its nearest entry, while table-green.bmp is met exactly.
    const std::vector<std::uint32_t> table{kKey, kRed, 0x00F000, kBlue, 0xFFFFFF};
    writeFile(dir.file("p.gpl"), text("GIMP Palette\n255 0 255\n255 0 0\n0 240 0\n0 0 255\n255 255 255\n"));
    // One step per channel from the key, so entry 0 would win if it were allowed. Red, blue and
    // white each differ from it by 254 in one channel and 1 in the others, and the case expects
    // the lowest of those indices, 1.
    writeTile(dir.file("near-key.bmp"), 0xFE01FE);
    writeTile(dir.file("table-green.bmp"), 0x00F000);
    // Every pixel of these has index 1, and all three carry the same table, as `--palette keep`
    // demands.
    for (std::size_t i = 0; i < 3; ++i)
        writeTile(dir.file("k" + std::to_string(i) + ".bmp"), 0, table);
    const struct {
        std::vector<std::string> args;
        std::vector<unsigned> tileIndices;
    } cases[] = {
        {{"--palette", "p.gpl", "--transparent", "0", "--depth", "8", "near-key.bmp", "green.bmp", "blue.bmp"},
         {1, 2, 3}},
        // The table's own colours stay as they are under the ordered dither.
        {{"--palette", "p.gpl", "--transparent", "0", "--dither", "ordered", "--depth", "8", "red.bmp",
          "table-green.bmp", "blue.bmp"},
         {1, 2, 3}},
        {{"--palette", "p.gpl", "--transparent", "0", "--dither", "--depth", "4", "red.bmp", "table-green.bmp",
          "blue.bmp"},
         {1, 2, 3}},
        {{"--palette", "keep", "--transparent", "0", "--depth", "8", "k0.bmp", "k1.bmp", "k2.bmp"}, {1, 1, 1}},
    };
    for (const auto& c : cases) {
        fs::remove(dir.file("out.bmp"));
        auto args = c.args;
        // Two tiles to a row put the third at the start of the second row and leave the fourth
        // cell empty.
        args.insert(args.end(), {"--wrap", "2", "--margin", "1", "--spacing", "2", "-o", "out.bmp"});
        const auto run = join(dir, args);
        ASSERT_EQ(run.status, 0) << run.err;
        const auto out = readFile(dir.file("out.bmp"));
        // 1 + 4 + 2 + 4 + 1 wide, 1 + 2 + 2 + 2 + 1 high; cells at x 1 and 7, y 1 and 5.
        ASSERT_EQ(testkit::headersOf(out).info.biWidth, 12);
        ASSERT_EQ(testkit::headersOf(out).info.biHeight, 8);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 12; ++x) {
                // -1 marks a margin or the spacing between cells.
                const int column = x >= 1 && x < 5 ? 0 : x >= 7 && x < 11 ? 1 : -1;
                const int row = y >= 1 && y < 3 ? 0 : y >= 5 && y < 7 ? 1 : -1;
                const int tile = column < 0 || row < 0 ? -1 : row * 2 + column;
                // Cell 3 exists in the grid but has no tile. So x 8, y 5 gives column 1, row 1,
                // tile 3, and expects entry 0, while x 2, y 5 is tile 2.
                const unsigned expected = tile < 0 || tile >= 3 ? 0 : c.tileIndices[static_cast<std::size_t>(tile)];
                ASSERT_EQ(indexAt(out, x, y), expected) << x << "," << y << ": " << args[1];
            }
        EXPECT_TRUE(readWithPillow(dir.file("out.bmp")).ok);
    }
}

TEST_F(PaletteOptions, CasesTheyCannotServeAreUsageErrorsThatWriteNothing)
{
    std::string big = "JASC-PAL\n0100\n300\n";
    for (int i = 0; i < 300; ++i)
        big += "1 2 3\n";
    writeFile(dir.file("300.pal"), text(big));
    writeFile(dir.file("three.gpl"), text("GIMP Palette\n0 0 0\n255 255 255\n255 0 0\n"));
    writeFile(dir.file("one.gpl"), text("GIMP Palette\n0 0 0\n"));
    writeFile(dir.file("broken.pal"), text("JASC-PAL\n0100\n2\n1 2 3\n"));
    // The two tables agree at entry 0 and differ at entry 1, the entry the message must name.
    writeTile(dir.file("indexed.bmp"), 0, {kRed, kGreen});
    writeTile(dir.file("other.bmp"), 0, {kRed, kBlue});
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--transparent", "0", "--depth", "8", "red.bmp"},
         "--transparent needs --palette keep or --palette FILE, whose entry it names"},
        {{"--palette", "adaptive", "--transparent", "0", "--depth", "8", "red.bmp"},
         "--transparent needs --palette keep or --palette FILE, whose entry it names"},
        {{"--palette", "keep", "red.bmp"}, "--palette keep applies to --depth 8, 4 or 1, not 32"},
        {{"--palette", "three.gpl", "--depth", "16", "red.bmp"}, "--palette three.gpl applies to --depth 8, 4 or 1, not 16"},
        {{"--palette", "300.pal", "--depth", "8", "red.bmp"}, "--palette 300.pal: 300 colours; --depth 8 holds at most 256"},
        {{"--palette", "three.gpl", "--depth", "1", "red.bmp"}, "--palette three.gpl: 3 colours; --depth 1 holds at most 2"},
        {{"--palette", "broken.pal", "--depth", "8", "red.bmp"}, "--palette broken.pal: says 2 colours but holds 1"},
        {{"--palette", "red.bmp", "--depth", "8", "red.bmp"},
         "--palette red.bmp: the BMP has no colour table (24 bits per pixel)"},
        {{"--palette", "three.gpl", "--transparent", "3", "--depth", "8", "red.bmp"},
         "--transparent 3: --palette three.gpl has 3 entries"},
        {{"--palette", "one.gpl", "--transparent", "0", "--depth", "8", "red.bmp"},
         "--transparent needs a palette of two colours or more: the others are for the pixels"},
        {{"--palette", "three.gpl", "--transparent", "256", "--depth", "8", "red.bmp"},
         "--transparent takes a number from 0 to 255, not '256'"},
        {{"--palette", "keep", "--dither", "--depth", "8", "indexed.bmp"},
         "--dither does not apply to --palette keep, whose indices are copied as they are"},
        // Only the inputs tell these: no usage text follows.
        {{"--palette", "keep", "--depth", "8", "indexed.bmp", "red.bmp"},
         "--palette keep: red.bmp: it has no colour table (24 bits per pixel)"},
        {{"--palette", "keep", "--depth", "8", "indexed.bmp", "other.bmp"},
         "--palette keep: other.bmp: its colour table differs from the inputs' before it at entry 1"},
        {{"--palette", "keep", "--transparent", "2", "--depth", "8", "indexed.bmp"},
         "--transparent 2: the kept table has 2 entries"},
    };
    for (const auto& c : cases) {
        auto args = c.args;
        // Each case names an output, so the missing out.bmp afterwards shows that the command held
        // back, not that it had nowhere to write.
        args.insert(args.begin(), {"-o", "out.bmp"});
        const auto run = join(dir, args);
        EXPECT_EQ(run.status, 2) << c.message << "\n" << run.err;
        // `rfind` from position 0 asks whether the text starts so. The newline makes the message a
        // whole line, and usage text may follow it.
        EXPECT_EQ(run.err.rfind("tessera-cli join: " + c.message + "\n", 0), 0u) << run.err;
        // Nothing removes out.bmp between cases: if one wrote it, the cases after it would fail
        // here too.
        EXPECT_FALSE(fs::exists(dir.file("out.bmp"))) << c.message;
    }
    // A palette file that cannot be opened is a failure of the file's, as an input's is.
    const auto missing = join(dir, {"--palette", "none.pal", "--depth", "8", "-o", "out.bmp", "red.bmp"});
    // The comparison is of the whole text, so no usage may follow, and the prefix is the
    // program's, without "join".
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "tessera-cli: ﾌｧｲﾙ none.pal は開けません (No such file or directory)\n");
}

}  // namespace
}  // namespace tessera
