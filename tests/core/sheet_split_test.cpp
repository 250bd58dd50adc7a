// Cutting sheets into tiles: every stored form of sheet, cells that start inside a
// byte, and the limits that cut the reading into small bands and few open files.
#include "core/sheet_split.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bitmap/errors.h"
#include "files/load_bitmap_file.h"
#include "files/temporary_names.h"
#include "tests/testkit/bmp_builder.h"
#include "tests/testkit/pixels.h"
#include "tests/testkit/temp_dir.h"

namespace tessera {
namespace {

using namespace testkit;

std::vector<RgbQuad> table(int entries)
{
    std::vector<RgbQuad> t;
    for (int i = 0; i < entries; ++i)
        t.push_back({static_cast<std::uint8_t>(i * 53), static_cast<std::uint8_t>(i * 29 + 7),
                     static_cast<std::uint8_t>(255 - i * 17)});
    return t;
}

// A sheet of `width` x `height` whose every pixel differs from its neighbours.
std::vector<std::uint8_t> sheetBytes(unsigned bits, int width, int height, bool topDown, int tableEntries)
{
    std::vector<std::vector<std::uint32_t>> rows;
    const std::uint32_t mask = bits >= 24 ? 0xFFFFFF : bits == 16 ? 0x7FFF : (1u << bits) - 1;
    for (int y = 0; y < height; ++y) {  // file order
        rows.emplace_back();
        for (int x = 0; x < width; ++x)
            rows.back().push_back(static_cast<std::uint32_t>(x * 7919 + y * 104729 + x * y) % (mask + 1) &
                                  (bits <= 8 ? static_cast<std::uint32_t>(tableEntries - 1) : mask));
    }
    BmpSpec recipe;
    recipe.width = width;
    recipe.height = topDown ? -height : height;
    recipe.bitCount = static_cast<std::uint16_t>(bits);
    if (bits <= 8) {
        recipe.table = table(tableEntries);
        recipe.clrUsed = static_cast<std::uint32_t>(tableEntries);
    }
    recipe.pixels = packRows(rows, bits);
    return buildBmp(recipe);
}

TEST(SplitGrid, GridsFillTheSheetExactlyOrNotAtAll)
{
    const struct {
        std::int64_t width, height, tileWidth, tileHeight, margin, spacing;
        std::optional<std::pair<std::int64_t, std::int64_t>> grid;
    } cases[] = {
        {64, 32, 32, 32, 0, 0, {{2, 1}}},
        {2 * 1 + 3 * 5 + 2 * 2, 1 * 2 + 4, 5, 4, 1, 2, {{3, 1}}},
        {65, 32, 32, 32, 0, 0, std::nullopt},   // a column left over
        {66, 32, 32, 32, 1, 0, std::nullopt},   // a margin on one side of the rows only
        {10, 10, 11, 10, 0, 0, std::nullopt},   // a tile wider than the sheet
        {10, 10, 4, 4, 1, 0, {{2, 2}}},         // 1 + 4 + 4 + 1 both ways
        {12, 10, 4, 4, 1, 1, std::nullopt},     // 1 + 4 + 1 + 4 + 1 = 11: a pixel over
    };
    for (const auto& c : cases) {
        const auto grid = gridOf(c.width, c.height, c.tileWidth, c.tileHeight, {c.margin, c.spacing});
        if (!c.grid) {
            EXPECT_FALSE(grid) << c.width << "x" << c.height;
            continue;
        }
        ASSERT_TRUE(grid) << c.width << "x" << c.height;
        EXPECT_EQ(grid->columns, c.grid->first);
        EXPECT_EQ(grid->rows, c.grid->second);
    }
}

class SheetSplit : public ::testing::Test {
protected:
    TempDir dir;

    // Splits and returns the tiles' bytes in number order ("" for a file not written).
    std::vector<std::vector<std::uint8_t>> split(const std::string& sheet, std::int64_t w, std::int64_t h,
                                                 const SheetSpacing& spacing, std::size_t cells,
                                                 std::uint64_t stripBytes, std::size_t openTiles,
                                                 bool skipEmpty = false)
    {
        const std::string folder = dir.file("tiles" + std::to_string(runs_++));
        std::filesystem::create_directory(folder);
        SplitRequest request;
        request.sheetPath = sheet;
        request.tileWidth = w;
        request.tileHeight = h;
        request.spacing = spacing;
        request.tileName = [folder](std::size_t n) { return folder + "/" + std::to_string(n) + ".bmp"; };
        request.skipEmpty = skipEmpty;
        request.stripBytes = stripBytes;
        request.openTiles = openTiles;
        written = SplitSheet(request);
        std::vector<std::vector<std::uint8_t>> tiles;
        for (std::size_t n = 0; n < cells; ++n) {
            const auto path = folder + "/" + std::to_string(n) + ".bmp";
            tiles.push_back(std::filesystem::exists(path) ? readFile(path) : std::vector<std::uint8_t>{});
        }
        EXPECT_EQ(namesIn(folder).size(), written) << "nothing but the tiles";
        return tiles;
    }
    std::size_t written = 0;

private:
    int runs_ = 0;
};

class SheetSplitCells : public SheetSplit, public ::testing::WithParamInterface<int> {};

TEST_P(SheetSplitCells, EachTileIsItsCellAtTheSheetsDepthWithItsTable)
{
    // Cells 5 pixels wide from a margin of 1 and spacing 2: at 1 and 4 bits most start
    // inside a byte. Cells 75 wide, read within a budget of a byte, come in segments of
    // 32 columns.
    const SheetSpacing spacing{1, 2, FillOrder::Rows};
    const int columns = 4, rows = 3, w = GetParam(), h = 3;
    const int width = 2 * 1 + columns * w + (columns - 1) * 2, height = 2 * 1 + rows * h + (rows - 1) * 2;
    const struct {
        unsigned bits;
        bool topDown;
        int tableEntries;
    } sheets[] = {{32, false, 0}, {24, false, 0}, {24, true, 0}, {16, false, 0}, {8, false, 256},
                  {8, true, 20},  {4, false, 16}, {4, false, 5}, {1, false, 2}};
    for (const auto& s : sheets) {
        const std::string name = std::to_string(s.bits) + " bits" + (s.topDown ? ", top-down" : "") + ", " +
                                 std::to_string(s.tableEntries) + " entries";
        const auto sheetPath = dir.file("sheet.bmp");
        writeFile(sheetPath, sheetBytes(s.bits, width, height, s.topDown, s.tableEntries));
        Bitmap sheet;
        LoadBitmapFile(sheetPath, sheet);

        const auto tiles = split(sheetPath, w, h, spacing, columns * rows, 4u << 20, 256);
        ASSERT_EQ(written, static_cast<std::size_t>(columns * rows)) << name;
        for (int n = 0; n < columns * rows; ++n) {
            const auto path = dir.file("t.bmp");
            writeFile(path, tiles[static_cast<std::size_t>(n)]);
            Bitmap tile;
            LoadBitmapFile(path, tile);
            EXPECT_EQ(tile.bitCount, sheet.bitCount) << name;
            EXPECT_EQ(tile.colourTable, sheet.colourTable) << name;
            EXPECT_FALSE(tile.topDown);
            const int x = 1 + n % columns * (w + 2), y = 1 + n / columns * (h + 2);
            EXPECT_TRUE(samePixels(window(storedPixels(sheet), x, y, w, h), storedPixels(tile)))
                << name << ", tile " << n;
        }

        // Read a row at a time into one tile file at a time: the same files.
        EXPECT_EQ(split(sheetPath, w, h, spacing, columns * rows, 1, 1), tiles) << name;
        EXPECT_EQ(split(sheetPath, w, h, spacing, columns * rows, 1, 256), tiles) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Widths, SheetSplitCells, ::testing::Values(5, 75));

TEST_F(SheetSplit, ColumnsOrderAndEmptyCells)
{
    // Two rows of three 2 x 2 cells at 24 bits; cells 1 and 4 (by rows) of one colour.
    std::vector<std::vector<std::uint32_t>> rows(4, std::vector<std::uint32_t>(6));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) {
            const int cell = (3 - y) / 2 * 3 + x / 2;  // file rows run from the bottom
            rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] =
                cell == 1 ? 0x102030 : cell == 4 ? 0xFFFFFF : static_cast<std::uint32_t>(x * 40 + y * 3 + cell);
        }
    BmpSpec recipe;
    recipe.width = 6;
    recipe.height = 4;
    recipe.pixels = packRows(rows, 24);
    const auto sheetPath = dir.file("sheet.bmp");
    writeFile(sheetPath, buildBmp(recipe));

    const auto byRows = split(sheetPath, 2, 2, {}, 6, 4u << 20, 256);
    const auto byColumns = split(sheetPath, 2, 2, {0, 0, FillOrder::Columns}, 6, 4u << 20, 256);
    // By columns, cell (row r, column c) is number c * 2 + r.
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(byColumns[static_cast<std::size_t>(c * 2 + r)], byRows[static_cast<std::size_t>(r * 3 + c)]);

    const auto skipped = split(sheetPath, 2, 2, {}, 6, 4u << 20, 256, true);
    EXPECT_EQ(written, 4u);
    for (std::size_t n = 0; n < 6; ++n)
        EXPECT_EQ(skipped[n], n == 1 || n == 4 ? std::vector<std::uint8_t>{} : byRows[n]) << "cell " << n;
}

TEST_F(SheetSplit, ASheetThatIsNotWholeCellsFailsBeforeAnyTile)
{
    const auto sheetPath = dir.file("sheet.bmp");
    writeFile(sheetPath, sheetBytes(24, 10, 4, false, 0));
    EXPECT_THROW(split(sheetPath, 3, 4, {}, 0, 4u << 20, 256), EInvalidGraphic);
}

// Several writers share the cells, each cell made, written and named by one: a
// failure comes out as the first in the cells' order (the message one writer gives
// for that cell), every tile before it is written, and of those after it only some
// that were begun by then may be there, each complete; nothing else is left. One
// writer makes every file of a band before it writes and names them: a file it cannot
// make fails before a name taken earlier in the band, and leaves none of the band.
// Cells fail by a name already taken (the commit fails) or by a folder that is
// missing from some cell on (the file cannot be made).
TEST_F(SheetSplit, AFailureAmongSeveralWritersIsTheFirstInTheCellsOrder)
{
    // 32 x 2 cells of 3 x 2 at 24 bits: two bands of 32 cells, stored from the top, so
    // that the split meets the cells in their numbers' order.
    const auto sheetPath = dir.file("sheet.bmp");
    writeFile(sheetPath, sheetBytes(24, 96, 4, true, 0));
    const std::size_t cells = 64;
    const auto expected = split(sheetPath, 3, 2, {}, cells, 4u << 20, 256);
    ASSERT_EQ(written, cells);
    const std::vector<std::uint8_t> old{'o', 'l', 'd'};

    const struct {
        const char* what;
        std::vector<std::size_t> taken;
        std::optional<std::size_t> missingFrom;
        std::size_t failing;           // the first cell that fails: several writers name it
        std::size_t oneFailing, oneKept;  // the cell one writer names, and the tiles before it it keeps
    } cases[] = {
        {"the first cell's name taken", {0}, {}, 0, 0, 0},
        {"a name inside the first band", {5}, {}, 5, 5, 5},
        {"the first band's last name", {31}, {}, 31, 31, 31},
        {"the second band's first name", {32}, {}, 32, 32, 32},
        {"the last name", {63}, {}, 63, 63, 63},
        {"two names taken", {20, 9}, {}, 9, 9, 9},
        {"the folder missing from inside the second band", {}, 40, 40, 40, 32},
        {"the folder missing from the first cell on", {}, 0, 0, 0, 0},
        {"a name taken before the folder goes, in one band", {6}, 12, 6, 12, 0},
        {"a name taken in the band before the folder goes", {6}, 33, 6, 6, 6},
    };
#ifdef _WIN32
    // Windows gives a tile its name by a rename that looks at the name when the file is
    // made beside it, so a taken name fails as a missing folder does, before the band is
    // written: one writer then keeps none of that band. Several writers need unnamed
    // files, which Windows has not: the split keeps to one writer whatever is asked.
    constexpr bool kNamesCheckedWhenMade = true;
#else
    constexpr bool kNamesCheckedWhenMade = false;
#endif
    constexpr std::size_t kCellsPerBand = 32;
    const std::string folder = dir.file("failing"), missing = dir.file("missing");
    for (auto c : cases) {
        if (kNamesCheckedWhenMade) {
            std::size_t first = c.missingFrom.value_or(cells);
            for (const std::size_t n : c.taken)
                first = std::min(first, n);
            c.failing = c.oneFailing = first;
            c.oneKept = first - first % kCellsPerBand;
        }
        for (const std::size_t asked : {1, 3, 8}) {
            const std::size_t writers = kNamesCheckedWhenMade ? 1 : asked;
            const std::string shown = std::string(c.what) + ", " + std::to_string(asked) + " writers";
            std::filesystem::remove_all(folder);
            std::filesystem::create_directory(folder);
            for (const std::size_t n : c.taken)
                writeFile(folder + "/" + std::to_string(n) + ".bmp", old);
            const auto nameOf = [&](std::size_t n) {
                return (c.missingFrom && n >= *c.missingFrom ? missing : folder) + "/" + std::to_string(n) + ".bmp";
            };
            SplitRequest request;
            request.sheetPath = sheetPath;
            request.tileWidth = 3;
            request.tileHeight = 2;
            request.tileName = nameOf;
            request.writers = asked;
            std::string message;
            try {
                SplitSheet(request);
                ADD_FAILURE() << shown << ": no failure";
            } catch (const EFCreateError& e) {
                message = e.what();
            }
            const std::size_t failing = writers == 1 ? c.oneFailing : c.failing;
            const std::size_t kept = writers == 1 ? c.oneKept : c.failing;
            EXPECT_EQ(message, "ﾌｧｲﾙ " + nameOf(failing) + " を作成できません") << shown;

            for (std::size_t n = 0; n < cells; ++n) {
                const bool taken = std::find(c.taken.begin(), c.taken.end(), n) != c.taken.end();
                const bool exists = std::filesystem::exists(nameOf(n));
                if (taken) {
                    EXPECT_EQ(readFile(nameOf(n)), old) << shown << ", cell " << n;
                } else if (n < kept) {
                    EXPECT_TRUE(exists && readFile(nameOf(n)) == expected[n]) << shown << ", cell " << n;
                } else if (writers == 1) {
                    EXPECT_FALSE(exists) << shown << ", cell " << n;
                } else if (exists) {
                    EXPECT_EQ(readFile(nameOf(n)), expected[n]) << shown << ", cell " << n;
                }
            }
            for (const auto& name : namesIn(folder))
                EXPECT_FALSE(isTemporaryName(name)) << shown << ": " << name;
        }
    }
}

// A split killed outright where files get temporary names leaves them in the tiles'
// folder; the next split there removes them before it adds its own, as a join does.
TEST_F(SheetSplit, WhatASplitKilledOutrightLeftInTheTilesFolderGoes)
{
    const auto sheetPath = dir.file("sheet.bmp");
    writeFile(sheetPath, sheetBytes(24, 4, 2, false, 0));
    const auto folder = dir.file("tiles0");  // the first split's
    std::filesystem::create_directory(folder);
    const auto left = folder + "/" + temporaryName();
    writeFile(left, {1, 2, 3});
    std::filesystem::last_write_time(left, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    const auto tiles = split(sheetPath, 2, 2, {}, 2, 4u << 20, 256);
    EXPECT_EQ(written, 2u);
    EXPECT_FALSE(std::filesystem::exists(left));
}

}  // namespace
}  // namespace tessera
