// The join end to end: real input files, the real reader and writer, the output
// read back by Pillow as an independent witness.
#include "core/join.h"

#include <algorithm>
#include <ctime>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bitmap/bmp_reader.h"
#include "bitmap/bmp_writer.h"
#include "bitmap/errors.h"
#include "bitmap/output_bitmap.h"
#include "bitmap/pixel_copy.h"
#include "core/input_readers.h"
#include "core/opened_inputs.h"
#include "files/load_bitmap_file.h"
#include "files/save_bitmap_file.h"
#include "files/temporary_names.h"
#include "tests/testkit/bmp_builder.h"
#include "tests/testkit/failure.h"
#include "tests/testkit/pixels.h"
#include "tests/testkit/temp_dir.h"
#include "tests/testkit/witness.h"

namespace tessera {
namespace {

using namespace testkit;
namespace fs = std::filesystem;

// Answers the overwrite question as told and records everything shown.
class RecordingHost : public JoinHost {
public:
    struct Shown {
        std::string text, caption;
        int flags;
        friend bool operator==(const Shown&, const Shown&) = default;
    };
    int answer = IDYES;
    std::vector<Shown> shown;
    std::vector<std::string> previews;
    std::size_t lastProgress = 0;

    int messageBox(const std::string& text, const std::string& caption, int flags) override
    {
        shown.push_back({text, caption, flags});
        return flags & mb::YESNO ? answer : IDOK;
    }
    void showPreview(const std::string& path) override { previews.push_back(path); }
    void progress(std::size_t done, std::size_t /*total*/) override { lastProgress = done; }
};

const RecordingHost::Shown kDoneShown{std::string(joinText::kDone), std::string(joinText::kConfirm), mb::OK};
const RecordingHost::Shown kOverwriteShown{std::string(joinText::kOverwrite), std::string(joinText::kConfirm),
                                           mb::YESNO | mb::ICONQUESTION};

using Picture = std::function<std::uint32_t(int x, int y)>;  // 0xRRGGBB

// A colourful pattern that differs per tile, so a misplaced or flipped tile shows.
Picture pattern(int tile)
{
    return [tile](int x, int y) {
        return static_cast<std::uint32_t>(((tile * 70 + x * 9) & 0xFF) << 16 | ((y * 13 + tile * 40) & 0xFF) << 8 |
                                          ((x * y + tile * 90) & 0xFF));
    };
}

Picture solid(std::uint32_t rgb)
{
    return [rgb](int, int) { return rgb; };
}

// Rows of `picture` (or of any per-pixel value) in file order: the bottom row first.
std::vector<std::vector<std::uint32_t>> rowsBottomUp(int width, int height, const Picture& picture)
{
    std::vector<std::vector<std::uint32_t>> rows;
    for (int y = height - 1; y >= 0; --y) {
        rows.emplace_back();
        for (int x = 0; x < width; ++x)
            rows.back().push_back(picture(x, y));
    }
    return rows;
}

// A 24-bit bottom-up BMP of `picture`.
void writeTile(const std::string& path, int width, int height, const Picture& picture)
{
    BmpSpec recipe;
    recipe.width = width;
    recipe.height = height;
    recipe.pixels = packRows(rowsBottomUp(width, height, picture), 24);
    writeFile(path, buildBmp(recipe));
}

// The ways an input can store its pixels, so that one join meets bottom-up and
// top-down rows, palettes, masks and run-length data side by side.
enum class Stored { Rgb24, TopDown32, Indexed8, RunLength4, Masked16, Indexed1 };
constexpr Stored kEveryStoredForm[] = {Stored::Rgb24,      Stored::TopDown32, Stored::Indexed8,
                                       Stored::RunLength4, Stored::Masked16,  Stored::Indexed1};

std::vector<RgbQuad> colourTable(int entries)
{
    std::vector<RgbQuad> table;
    for (int i = 0; i < entries; ++i)
        table.push_back({static_cast<std::uint8_t>(i * 37), static_cast<std::uint8_t>(255 - i * 11),
                         static_cast<std::uint8_t>(i * 91)});
    return table;
}

// BI_RLE4 data: each pair of pixels one run of two, an odd last pixel a run of one,
// every row closed by an end of row, the last by the end of the picture.
std::vector<std::uint8_t> runLength4(const std::vector<std::vector<std::uint32_t>>& rows)
{
    std::vector<std::uint8_t> out;
    for (const auto& row : rows) {
        for (std::size_t x = 0; x < row.size(); x += 2) {
            const bool pair = x + 1 < row.size();
            out.push_back(pair ? 2 : 1);
            out.push_back(static_cast<std::uint8_t>(row[x] << 4 | (pair ? row[x + 1] : 0)));
        }
        out.push_back(0);
        out.push_back(0);
    }
    out.back() = 1;
    return out;
}

std::vector<std::uint8_t> storedTile(Stored form, int width, int height, int tile)
{
    const Picture index = [tile](int x, int y) { return static_cast<std::uint32_t>(x * 5 + y * 3 + tile); };
    const auto masked = [](const Picture& picture, std::uint32_t mask) {
        return [=](int x, int y) { return picture(x, y) & mask; };
    };
    BmpSpec recipe;
    recipe.width = width;
    recipe.height = height;
    switch (form) {
    case Stored::Rgb24:
        recipe.pixels = packRows(rowsBottomUp(width, height, pattern(tile)), 24);
        break;
    case Stored::TopDown32: {
        auto rows = rowsBottomUp(width, height, pattern(tile));
        std::reverse(rows.begin(), rows.end());
        recipe.height = -height;
        recipe.bitCount = 32;
        recipe.pixels = packRows(rows, 32);
        break;
    }
    case Stored::Indexed8:
        recipe.bitCount = 8;
        recipe.table = colourTable(256);
        recipe.pixels = packRows(rowsBottomUp(width, height, masked(index, 0xFF)), 8);
        break;
    case Stored::RunLength4:
        recipe.bitCount = 4;
        recipe.compression = BI_RLE4;
        recipe.table = colourTable(16);
        recipe.pixels = runLength4(rowsBottomUp(width, height, masked(index, 0x0F)));
        break;
    case Stored::Masked16:
        recipe.bitCount = 16;
        recipe.compression = BI_BITFIELDS;
        recipe.masks = ColourMasks{0xF800, 0x07E0, 0x001F};
        recipe.pixels = packRows(rowsBottomUp(width, height, masked(pattern(tile), 0xFFFF)), 16);
        break;
    case Stored::Indexed1:
        recipe.bitCount = 1;
        recipe.table = colourTable(2);
        recipe.pixels = packRows(rowsBottomUp(width, height, masked(index, 1)), 1);
        break;
    }
    return buildBmp(recipe);
}

struct Listing {
    ImageList list;
    WrapSettings wrap;
    LayoutFields fields;
};

// The list as the window would have it: one entry per file with its size texts,
// then the refresh that stores the layout the join relies on.
Listing listed(const std::vector<std::string>& paths, int width, int height, WrapSettings wrap = {})
{
    Listing s;
    for (const auto& p : paths)
        s.list.append({p, std::to_string(width), std::to_string(height), "24bit"});
    s.wrap = wrap;
    RefreshState(s.list, s.wrap, s.fields);
    return s;
}

JoinOutcome join(Listing& s, std::optional<PixelFormat> format, const std::string& out, RecordingHost& host,
                 const JoinLimits& limits = {})
{
    RefreshState(s.list, s.wrap, s.fields);
    return JoinImages({s.list, s.wrap, s.fields, format, out, limits}, host);
}

constexpr std::optional<PixelFormat> kEveryFormat[] = {
    PixelFormat::Bit32, PixelFormat::Bit24, PixelFormat::Bit16, PixelFormat::Bit15,
    PixelFormat::Bit8,  PixelFormat::Bit4,  PixelFormat::Bit1,  std::nullopt,
};

std::string nameOf(std::optional<PixelFormat> format)
{
    return format ? "format " + std::to_string(static_cast<int>(*format)) : "no format";
}

// Pillow's reading of `path` against `expected`, naming the first pixel that differs.
::testing::AssertionResult looksLike(const std::string& path, int width, int height, const Picture& expected)
{
    const auto seen = readWithPillow(path);
    if (!seen.ok)
        return ::testing::AssertionFailure() << "Pillow refused " << path << ": " << seen.error;
    return samePixels({width, height, expected}, witnessColours(seen));
}

// Every file in `dir`, to show that a failed join leaves nothing behind.
std::vector<std::string> filesIn(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Composing the whole output in memory and saving it, the way the join was first
// described: the streamed join must give the same bytes.
std::vector<std::uint8_t> composedInMemory(const Listing& s, std::optional<PixelFormat> format, const std::string& path)
{
    Bitmap output;
    if (format)
        setPixelFormat(output, *format);
    setWidth(output, static_cast<std::int32_t>(s.fields.outputWidth));
    setHeight(output, static_cast<std::int32_t>(s.fields.outputHeight));
    Bitmap input;
    for (std::size_t i = 0; i < s.list.count(); ++i) {
        LoadBitmapFile(s.list.entry(i).path, input);
        const auto cell = cellOrigin(i, s.wrap, s.fields);
        copyPicture(output, cell.x, cell.y, input);
    }
    SaveBitmapFile(path, output);
    return readFile(path);
}

class Join : public ::testing::Test {
protected:
    TempDir dir;
    RecordingHost host;

    std::vector<std::string> tiles(int count, int width, int height)
    {
        std::vector<std::string> paths;
        for (int t = 0; t < count; ++t) {
            paths.push_back(dir.file("in" + std::to_string(t) + ".bmp"));
            writeTile(paths.back(), width, height, pattern(t));
        }
        return paths;
    }

    // The same picture in every stored form in turn.
    std::vector<std::string> storedTiles(int count, int width, int height)
    {
        std::vector<std::string> paths;
        for (int t = 0; t < count; ++t) {
            paths.push_back(dir.file("stored" + std::to_string(t) + ".bmp"));
            writeFile(paths.back(), storedTile(kEveryStoredForm[t % std::size(kEveryStoredForm)], width, height, t));
        }
        return paths;
    }
};

TEST_F(Join, ThreeTilesSideBySideAt24Bits)
{
    auto s = listed(tiles(3, 32, 32), 32, 32);
    const auto out = dir.file("OUTPUT.BMP");
    EXPECT_EQ(join(s, PixelFormat::Bit24, out, host), JoinOutcome::Joined);

    const auto bytes = readFile(out);
    EXPECT_EQ(bytes.size(), 9270u);
    EXPECT_EQ(testkit::headersOf(bytes).info.biBitCount, 24);
    EXPECT_TRUE(looksLike(out, 96, 32, [](int x, int y) { return pattern(x / 32)(x % 32, y); }));
    EXPECT_EQ(host.shown, std::vector{kDoneShown});
    EXPECT_EQ(host.previews, std::vector{out});
    EXPECT_EQ(host.lastProgress, 3u);
}

TEST_F(Join, WrappedGridWithAShortLastRowAndPaddedRows)
{
    // 5 x 3 tiles: a 10-pixel row of 30 bytes is padded to 32.
    auto s = listed(tiles(5, 5, 3), 5, 3, {true, 2});
    const auto out = dir.file("grid.bmp");
    join(s, PixelFormat::Bit24, out, host);

    EXPECT_TRUE(looksLike(out, 10, 9, [](int x, int y) {
        const int tile = y / 3 * 2 + x / 5;
        return tile < 5 ? pattern(tile)(x % 5, y % 3) : 0xFFFFFFu;
    }));
}

TEST_F(Join, ReorderingTheListReordersTheOutput)
{
    auto s = listed(tiles(2, 4, 4), 4, 4);
    s.list.setSelected(0, true);
    s.list.MoveEntryDown();
    const auto out = dir.file("out.bmp");
    join(s, PixelFormat::Bit24, out, host);
    EXPECT_TRUE(looksLike(out, 8, 4, [](int x, int y) { return pattern(1 - x / 4)(x % 4, y); }));
}

TEST_F(Join, WritesEveryOutputDepth)
{
    // Black and white are exact at every depth. Tiles 3 pixels wide put cell borders
    // inside bytes at 1 and 4 bits per pixel.
    const Picture checker = [](int x, int y) { return (x + y) % 2 ? 0xFFFFFFu : 0u; };
    const auto a = dir.file("a.bmp"), b = dir.file("b.bmp");
    writeTile(a, 3, 2, checker);
    writeTile(b, 3, 2, [&](int x, int y) { return checker(x, y) ^ 0xFFFFFFu; });

    const struct {
        std::optional<PixelFormat> format;
        std::uint16_t bitCount;
        std::uint32_t compression;
        std::uint32_t offBits;
    } cases[] = {
        {PixelFormat::Bit32, 32, 0, 54}, {PixelFormat::Bit24, 24, 0, 54}, {PixelFormat::Bit16, 16, 3, 66},
        {PixelFormat::Bit15, 16, 0, 54}, {PixelFormat::Bit8, 8, 0, 1078}, {PixelFormat::Bit4, 4, 0, 118},
        {PixelFormat::Bit1, 1, 0, 62},
        {std::nullopt, 32, 0, 54},  // never formatted: the display's depth
    };
    for (const auto& c : cases) {
        auto s = listed({a, b, a}, 3, 2);
        const auto out = dir.file("depth.bmp");
        join(s, c.format, out, host);
        const auto bytes = readFile(out);
        EXPECT_EQ(testkit::headersOf(bytes).info.biBitCount, c.bitCount) << nameOf(c.format);
        EXPECT_EQ(testkit::headersOf(bytes).info.biCompression, c.compression) << nameOf(c.format);
        EXPECT_EQ(testkit::headersOf(bytes).file.bfOffBits, c.offBits) << nameOf(c.format);
        const Picture expected = [&](int x, int y) { return checker(x % 3, y) ^ (x / 3 == 1 ? 0xFFFFFFu : 0u); };
        EXPECT_TRUE(looksLike(out, 9, 2, expected)) << nameOf(c.format);
    }
}

// Limits that put strip and segment boundaries inside tiles of 13 x 7 pixels, in
// outputs 91, 39 and 13 pixels wide (a row, rows of 3, a column).
const struct {
    const char* name;
    JoinLimits limits;
} kLimits[] = {
    {"the defaults", {}},
    {"strips of 728 bytes: 2 rows of 91 pixels, 4 of 39, all 7 of 13", {.stripBytes = 728}},
    {"segments of 32 columns, cut inside cells", {.stripBytes = 128}},
    {"shares of one row, however small the piece", {.sharePixels = 1, .sharedFromPixels = 0}},
    {"one input open at a time", {.openInputs = 1}},
    {"bands of two tiles, strips of 2 rows of a band", {.stripBytes = 4 * 26 * 2, .openInputs = 2}},
    {"bands of three tiles cut into segments", {.stripBytes = 128, .openInputs = 3}},
    // Each of several threads reads and converts runs of a strip's pieces that share no
    // byte; a strip with one such run has its rows shared.
    {"several threads on every strip", {.pooledFromPixels = 0}},
    {"several threads on strips of 2 rows, shares of one row",
     {.stripBytes = 728, .sharePixels = 1, .sharedFromPixels = 0, .pooledFromPixels = 0}},
    {"several threads on segments of 32 columns", {.stripBytes = 128, .pooledFromPixels = 0}},
};

TEST_F(Join, GivesTheBytesOfTheWholeOutputComposedInMemory)
{
    const auto paths = storedTiles(7, 13, 7);
    for (const auto format : kEveryFormat) {
        for (const WrapSettings wrap : {WrapSettings{false, 1}, WrapSettings{true, 3}, WrapSettings{true, 1}}) {
            auto s = listed(paths, 13, 7, wrap);
            const auto expected = composedInMemory(s, format, dir.file("composed.bmp"));
            for (const auto& l : kLimits) {
                const auto out = dir.file("streamed.bmp");
                join(s, format, out, host, l.limits);
                EXPECT_EQ(readFile(out), expected)
                    << nameOf(format) << ", wrap " << wrap.enabled << "/" << wrap.count << ", " << l.name;
            }
        }
    }
}

// A pixel of an indexed raster set to `index`.
void setIndex(Bitmap& b, std::int64_t x, std::int32_t y, std::uint8_t index)
{
    const auto bit = static_cast<std::uint64_t>(x) * b.bitCount;
    std::uint8_t& byte = b.row(y)[bit / 8];
    const unsigned shift = 8 - b.bitCount - bit % 8;
    const auto mask = static_cast<std::uint8_t>(((1u << b.bitCount) - 1) << shift);
    byte = static_cast<std::uint8_t>((byte & ~mask) | ((index << shift) & mask));
}

// A sheet as it would be composed whole in memory: the fill everywhere, then every
// tile at its cell.
std::vector<std::uint8_t> sheetInMemory(const Listing& s, const SheetSpacing& sheet, const JoinFill& fill,
                                        std::optional<PixelFormat> format, const std::string& path)
{
    const SheetLayout layout(s.list.count(), s.wrap, s.fields.tileWidth, s.fields.tileHeight, sheet);
    Bitmap output;
    if (format)
        setPixelFormat(output, *format);
    setWidth(output, static_cast<std::int32_t>(layout.outputWidth()));
    setHeight(output, static_cast<std::int32_t>(layout.outputHeight()));
    if (fill.index) {
        for (std::int32_t y = 0; y < output.height; ++y)
            for (std::int32_t x = 0; x < output.width; ++x)
                setIndex(output, x, y, *fill.index);
    } else {
        fillPicture(output, fill.rgb);
    }
    Bitmap input;
    for (std::size_t i = 0; i < s.list.count(); ++i) {
        LoadBitmapFile(s.list.entry(i).path, input);
        const auto cell = layout.cellOf(i);
        copyPicture(output, cell.x, cell.y, input);
    }
    SaveBitmapFile(path, output);
    return readFile(path);
}

JoinOutcome joinSheet(Listing& s, std::optional<PixelFormat> format, const std::string& out, RecordingHost& host,
                      const SheetSpacing& sheet, const JoinFill& fill, const JoinLimits& limits = {},
                      bool dither = false)
{
    RefreshState(s.list, s.wrap, s.fields);
    JoinRequest request{s.list, s.wrap, s.fields, format, out, limits};
    request.sheet = sheet;
    request.fill = fill;
    request.dither = dither;
    return JoinImages(request, host);
}

// Margins and spacing, rows and columns, taller and shorter gaps than a tile, and
// short last rows and columns, streamed in every way the limits cut them.
const struct {
    const char* name;
    WrapSettings wrap;
    SheetSpacing sheet;
    JoinFill fill;
} kSheets[] = {
    {"rows of 3, margin 3, spacing 2, dark fill", {true, 3}, {3, 2, FillOrder::Rows}, {0x123456, {}}},
    {"3 to a row filled by columns, spacing 5", {true, 3}, {0, 5, FillOrder::Columns}, {}},
    {"one row, margin 1, green", {}, {1, 0, FillOrder::Rows}, {0x00FF00, {}}},
    {"a column filled by columns, spacing 9, black", {true, 1}, {0, 9, FillOrder::Columns}, {0x000000, {}}},
    {"4 to a row by columns (a short last column), margin 10", {true, 4}, {10, 1, FillOrder::Columns}, {0xFF00FF, {}}},
};

TEST_F(Join, SheetsGiveTheBytesOfTheirCellsComposedInMemory)
{
    const auto paths = storedTiles(7, 13, 7);
    for (const auto format : kEveryFormat)
        for (const auto& sheet : kSheets) {
            auto s = listed(paths, 13, 7, sheet.wrap);
            const auto expected = sheetInMemory(s, sheet.sheet, sheet.fill, format, dir.file("composed.bmp"));
            for (const auto& l : kLimits) {
                const auto out = dir.file("streamed.bmp");
                ASSERT_EQ(joinSheet(s, format, out, host, sheet.sheet, sheet.fill, l.limits), JoinOutcome::Joined);
                EXPECT_EQ(readFile(out), expected) << nameOf(format) << ", " << sheet.name << ", " << l.name;
            }
        }
}

TEST_F(Join, AnIndexGivenForTheFillIsTheFillExactly)
{
    // Entry 1 of each standard table is not the entry white (or any colour of these
    // tiles' gaps) maps to, so a fill converted from its colour would show.
    const auto paths = storedTiles(5, 13, 7);
    const SheetSpacing sheet{2, 3, FillOrder::Columns};
    const JoinFill fill{0xFFFFFF, 1};
    for (const auto format : {PixelFormat::Bit8, PixelFormat::Bit4, PixelFormat::Bit1}) {
        auto s = listed(paths, 13, 7, {true, 2});
        const auto expected = sheetInMemory(s, sheet, fill, format, dir.file("composed.bmp"));
        for (const auto& l : kLimits) {
            const auto out = dir.file("streamed.bmp");
            joinSheet(s, format, out, host, sheet, fill, l.limits);
            EXPECT_EQ(readFile(out), expected) << nameOf(format) << ", " << l.name;

            // Quantized with error diffusion, the gaps still hold the entry and nothing else.
            joinSheet(s, format, out, host, sheet, fill, l.limits, true);
            Bitmap dithered;
            LoadBitmapFile(out, dithered);
            const SheetLayout layout(5, {true, 2}, 13, 7, sheet);
            Bitmap gapsOnly;
            setPixelFormat(gapsOnly, format);
            setWidth(gapsOnly, dithered.width);
            setHeight(gapsOnly, dithered.height);
            std::vector<bool> inCell(static_cast<std::size_t>(dithered.width) * dithered.height);
            for (std::size_t i = 0; i < 5; ++i)
                for (int y = 0; y < 7; ++y)
                    for (int x = 0; x < 13; ++x)
                        inCell[static_cast<std::size_t>(layout.cellOf(i).y + y) * dithered.width +
                               static_cast<std::size_t>(layout.cellOf(i).x + x)] = true;
            int wrong = 0;
            for (std::int32_t y = 0; y < dithered.height; ++y)
                for (std::int32_t x = 0; x < dithered.width; ++x) {
                    const auto bit = static_cast<unsigned>(x) * dithered.bitCount;
                    const unsigned value = dithered.row(y)[bit / 8] >> (8 - dithered.bitCount - bit % 8) &
                                           ((1u << dithered.bitCount) - 1);
                    wrong += !inCell[static_cast<std::size_t>(y) * dithered.width + x] && value != 1;
                }
            EXPECT_EQ(wrong, 0) << "dithered, " << nameOf(format) << ", " << l.name;
        }
    }
}

TEST_F(Join, TopDownRowsAreTheBottomUpFileWithItsRowsTurnedOver)
{
    const auto paths = storedTiles(5, 13, 7);
    for (const auto format : {PixelFormat::Bit32, PixelFormat::Bit24, PixelFormat::Bit4, PixelFormat::Bit1})
        for (const auto& l : kLimits) {
            auto s = listed(paths, 13, 7, {true, 2});
            RefreshState(s.list, s.wrap, s.fields);
            JoinRequest request{s.list, s.wrap, s.fields, format, dir.file("up.bmp"), l.limits};
            request.sheet = {1, 2, FillOrder::Rows};
            JoinImages(request, host);
            request.outputPath = dir.file("down.bmp");
            request.topDown = true;
            JoinImages(request, host);

            auto expected = readFile(dir.file("up.bmp"));
            const auto offBits = testkit::headersOf(expected).file.bfOffBits;
            const auto height = testkit::headersOf(expected).info.biHeight;
            const std::size_t rowBytes = (expected.size() - offBits) / static_cast<std::size_t>(height);
            std::vector<std::uint8_t> turned(expected.begin(), expected.begin() + offBits);
            for (std::int32_t y = height; y-- > 0;) {
                const auto row = expected.begin() + offBits + static_cast<std::ptrdiff_t>(rowBytes) * y;
                turned.insert(turned.end(), row, row + static_cast<std::ptrdiff_t>(rowBytes));
            }
            const auto negative = static_cast<std::uint32_t>(-height);
            for (int k = 0; k < 4; ++k)
                turned[22 + k] = static_cast<std::uint8_t>(negative >> (8 * k));
            EXPECT_EQ(readFile(dir.file("down.bmp")), turned) << nameOf(format) << ", " << l.name;
            if (&l != &kLimits[0])
                continue;
            // Pillow and Tessera's own reader see the same picture in both files.
            const auto up = readWithPillow(dir.file("up.bmp")), down = readWithPillow(dir.file("down.bmp"));
            ASSERT_TRUE(down.ok) << down.error;
            EXPECT_TRUE(samePixels(witnessColours(up), witnessColours(down))) << nameOf(format);
            Bitmap upRead, downRead;
            LoadBitmapFile(dir.file("up.bmp"), upRead);
            LoadBitmapFile(dir.file("down.bmp"), downRead);
            EXPECT_TRUE(downRead.topDown);
            EXPECT_TRUE(samePixels(shownColours(upRead), shownColours(downRead))) << nameOf(format);
        }
}

// One way of storing a tile's pixels, in each row order the format allows and, for
// indices, as run-length data too.
struct RowOrderCase {
    const char* name;
    std::uint16_t bitCount;
    std::optional<ColourMasks> masks;  // 16 bits with BI_BITFIELDS
    std::uint32_t runLength;           // BI_RLE8 or BI_RLE4 where the indices may be so stored; else 0
};

void PrintTo(const RowOrderCase& c, std::ostream* os)
{
    *os << c.name;
}

// BI_RLE8 data: runs of equal pixels, every row closed by an end of row, the last by
// the end of the picture.
std::vector<std::uint8_t> runLength8(const std::vector<std::vector<std::uint32_t>>& rows)
{
    std::vector<std::uint8_t> out;
    for (const auto& row : rows) {
        for (std::size_t x = 0; x < row.size();) {
            std::size_t run = 1;
            while (x + run < row.size() && run < 255 && row[x + run] == row[x])
                ++run;
            out.push_back(static_cast<std::uint8_t>(run));
            out.push_back(static_cast<std::uint8_t>(row[x]));
            x += run;
        }
        out.push_back(0);
        out.push_back(0);
    }
    out.back() = 1;
    return out;
}

enum class RowOrder { BottomUp, TopDown, RunLength };

// Tile `tile` of `c`, stored in `order`: the same picture whichever order it is stored in.
std::vector<std::uint8_t> tileInRowOrder(const RowOrderCase& c, RowOrder order, int width, int height, int tile)
{
    const bool indexed = c.bitCount <= 8;
    const std::uint32_t mask = indexed ? (1u << c.bitCount) - 1 : c.bitCount == 16 ? 0xFFFF : 0xFFFFFF;
    const Picture colour = pattern(tile);
    const Picture picture = [&](int x, int y) {
        return (indexed ? static_cast<std::uint32_t>(x * 5 + y * 3 + tile * 7) : colour(x, y)) & mask;
    };
    auto rows = rowsBottomUp(width, height, picture);
    BmpSpec recipe;
    recipe.width = width;
    recipe.height = height;
    recipe.bitCount = c.bitCount;
    if (indexed)
        recipe.table = colourTable(1 << c.bitCount);
    if (c.masks) {
        recipe.compression = BI_BITFIELDS;
        recipe.masks = c.masks;
    }
    if (order == RowOrder::RunLength) {
        recipe.compression = c.runLength;
        recipe.pixels = c.runLength == BI_RLE8 ? runLength8(rows) : runLength4(rows);
        // Run-length data is read as far as the header's size says.
        recipe.sizeImage = static_cast<std::uint32_t>(recipe.pixels.size());
        return buildBmp(recipe);
    }
    if (order == RowOrder::TopDown) {
        std::reverse(rows.begin(), rows.end());
        recipe.height = -height;
    }
    recipe.pixels = packRows(rows, c.bitCount);
    return buildBmp(recipe);
}

class JoinRowOrder : public ::testing::TestWithParam<RowOrderCase> {
protected:
    TempDir dir;
    RecordingHost host;
};

// Rows stored bottom-up, top-down or as runs are the same picture: every output depth,
// however strips, segments and shares cut the tiles, is the same bytes for tiles all
// stored one way, all another, or each its own way in one join, and those of the
// whole pictures composed in memory.
TEST_P(JoinRowOrder, EveryStoredOrderGivesTheSameJoin)
{
    const RowOrderCase& c = GetParam();
    constexpr int kWidth = 13, kHeight = 7, kTiles = 5;
    std::vector<RowOrder> orders{RowOrder::BottomUp, RowOrder::TopDown};
    if (c.runLength)
        orders.push_back(RowOrder::RunLength);
    // One list per order, and one that takes the orders in turn.
    std::vector<std::vector<std::string>> lists(orders.size() + 1);
    for (std::size_t o = 0; o < orders.size(); ++o)
        for (int t = 0; t < kTiles; ++t) {
            const auto path = dir.file("order" + std::to_string(o) + "-" + std::to_string(t) + ".bmp");
            writeFile(path, tileInRowOrder(c, orders[o], kWidth, kHeight, t));
            lists[o].push_back(path);
        }
    for (int t = 0; t < kTiles; ++t)
        lists.back().push_back(lists[static_cast<std::size_t>(t) % orders.size()][static_cast<std::size_t>(t)]);
    for (const auto format : kEveryFormat) {
        for (const WrapSettings wrap : {WrapSettings{false, 1}, WrapSettings{true, 2}}) {
            auto first = listed(lists.front(), kWidth, kHeight, wrap);
            const auto expected = composedInMemory(first, format, dir.file("composed.bmp"));
            for (std::size_t k = 0; k < lists.size(); ++k)
                for (const auto& l : kLimits) {
                    auto s = listed(lists[k], kWidth, kHeight, wrap);
                    const auto out = dir.file("joined.bmp");
                    join(s, format, out, host, l.limits);
                    EXPECT_EQ(readFile(out), expected)
                        << nameOf(format) << ", wrap " << wrap.enabled << ", "
                        << (k < orders.size() ? "one order " + std::to_string(k) : std::string("mixed")) << ", "
                        << l.name;
                }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(StoredForms, JoinRowOrder,
                         ::testing::Values(RowOrderCase{"rgb24", 24, std::nullopt, 0},
                                           RowOrderCase{"bgrx32", 32, std::nullopt, 0},
                                           RowOrderCase{"rgb555", 16, std::nullopt, 0},
                                           RowOrderCase{"masked565", 16, kMasks565, 0},
                                           RowOrderCase{"indexed8", 8, std::nullopt, BI_RLE8},
                                           RowOrderCase{"indexed4", 4, std::nullopt, BI_RLE4},
                                           RowOrderCase{"indexed1", 1, std::nullopt, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Join, RunLengthOutputsHoldThePlainPixelsHoweverTheStripsCutThem)
{
    // Segments and bands make rows complete only at their last piece; the codes must
    // not show where the strips were cut.
    const auto paths = storedTiles(7, 13, 7);
    for (const auto format : {PixelFormat::Bit8, PixelFormat::Bit4})
        for (const bool dither : {false, true}) {
            auto s = listed(paths, 13, 7, {true, 4});
            RefreshState(s.list, s.wrap, s.fields);
            JoinRequest request{s.list, s.wrap, s.fields, format, dir.file("plain.bmp")};
            request.sheet = {2, 1, FillOrder::Rows};
            request.dither = dither;
            JoinImages(request, host);
            request.runLength = true;
            request.outputPath = dir.file("coded.bmp");
            JoinImages(request, host);
            const auto coded = readFile(dir.file("coded.bmp"));
            const std::string name = nameOf(format) + (dither ? ", dithered" : "");
            const auto [file, info] = testkit::headersOf(coded);
            EXPECT_EQ(info.biCompression, format == PixelFormat::Bit8 ? BI_RLE8 : BI_RLE4) << name;
            EXPECT_EQ(info.biSizeImage, coded.size() - file.bfOffBits) << name;
            EXPECT_EQ(file.bfSize, coded.size()) << name;

            Bitmap plainRead, codedRead;
            LoadBitmapFile(dir.file("plain.bmp"), plainRead);
            LoadBitmapFile(dir.file("coded.bmp"), codedRead);
            EXPECT_TRUE(samePixels(shownColours(plainRead), shownColours(codedRead))) << name;
            const auto pillow = readWithPillow(dir.file("coded.bmp"));
            EXPECT_TRUE(samePixels(witnessColours(readWithPillow(dir.file("plain.bmp"))), witnessColours(pillow)))
                << name << pillow.error;
            const auto magick = readWithImageMagick(dir.file("coded.bmp"));
            EXPECT_TRUE(samePixels(witnessColours(readWithPillow(dir.file("plain.bmp"))), witnessColours(magick)))
                << name << magick.error;

            for (const auto& l : kLimits) {
                request.limits = l.limits;
                request.outputPath = dir.file("cut.bmp");
                JoinImages(request, host);
                EXPECT_EQ(readFile(dir.file("cut.bmp")), coded) << name << ", " << l.name;
            }
        }
}

TEST_F(Join, BothThreadsConvertRowsOfOneTile)
{
    // Shares of one row: the second thread converts the first row of every tile and the
    // first thread the second, the rest going to whichever asks first. Odd widths start
    // cells inside a byte at 1 and 4 bits, so the two threads write rows whose bytes
    // border on other cells' bytes.
    for (const int width : {3, 5, 13}) {
        auto s = listed(tiles(6, width, 40), width, 40, {true, 3});
        for (const auto format : {PixelFormat::Bit1, PixelFormat::Bit4}) {
            const auto out = dir.file("shared.bmp");
            join(s, format, out, host, {.sharePixels = 1, .sharedFromPixels = 0});
            EXPECT_EQ(readFile(out), composedInMemory(s, format, dir.file("composed.bmp")))
                << "width " << width << ", " << nameOf(format);
        }
    }
}

std::size_t openFiles()
{
    return static_cast<std::size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

TEST_F(Join, ARowOfMoreTilesThanTheOpenLimitIsReadWithFewFilesOpen)
{
    // Counts this process's open files whenever a row of strips has been written.
    class CountingHost : public RecordingHost {
    public:
        std::size_t most = 0;
        void progress(std::size_t done, std::size_t total) override
        {
            most = std::max(most, openFiles());
            RecordingHost::progress(done, total);
        }
    };
    auto s = listed(tiles(12, 5, 6), 5, 6);
    const JoinLimits twoRowStrips{.stripBytes = 4 * 60 * 2};
    const std::size_t before = openFiles();

    CountingHost kept;
    join(s, PixelFormat::Bit24, dir.file("kept.bmp"), kept, twoRowStrips);
    // The output's folder twice: the writer's, and the one held to tell where the
    // output is should the folder be moved meanwhile.
    EXPECT_EQ(kept.most, before + 12 + 3) << "every input, the output and its folder";

    CountingHost few;
    join(s, PixelFormat::Bit24, dir.file("few.bmp"), few, {.stripBytes = twoRowStrips.stripBytes, .openInputs = 3});
    EXPECT_LE(few.most, before + 3 + 2);
    EXPECT_EQ(readFile(dir.file("few.bmp")), readFile(dir.file("kept.bmp")));
}

// How often each file of a folder is opened while `run` runs, as the file system
// reports it (inotify's open events, by name).
std::map<std::string, int> opensIn(const std::string& folder, const std::function<void()>& run)
{
    const int watcher = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    EXPECT_GE(watcher, 0);
    EXPECT_GE(::inotify_add_watch(watcher, folder.c_str(), IN_OPEN), 0);
    run();
    std::map<std::string, int> opens;
    alignas(inotify_event) char events[64 * 1024];
    for (ssize_t n; (n = ::read(watcher, events, sizeof events)) > 0;)
        for (char* at = events; at < events + n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            if (event->len > 0)
                ++opens[event->name];
            at += sizeof(inotify_event) + event->len;
        }
    ::close(watcher);
    return opens;
}

// The window's join, whose list was made long before: every input is opened once,
// however many bands the row is read in, where the limit on open inputs holds them all;
// under a lower limit those it cannot keep are opened once more, for their reads.
TEST_F(Join, TheJoinOpensEachInputOnceWhereTheOpenInputsAllow)
{
    fs::create_directory(dir.file("tiles"));
    std::vector<std::string> paths;
    for (int t = 0; t < 40; ++t) {
        paths.push_back(dir.file("tiles/" + std::to_string(t) + ".bmp"));
        writeTile(paths.back(), 4, 3, pattern(t));
    }
    auto s = listed(paths, 4, 3, {true, 20});
    const struct {
        const char* name;
        JoinLimits limits;
        int most, openedOnce;
    } kCases[] = {
        {"every input may stay open", {.bandInputs = 4}, 1, 40},
        {"ten may stay open", {.openInputs = 10, .bandInputs = 4}, 2, 10},
    };
    for (const auto& c : kCases) {
        const auto out = dir.file(std::string(c.name) + ".bmp");
        const auto opens = opensIn(dir.file("tiles"), [&] { join(s, PixelFormat::Bit24, out, host, c.limits); });
        int once = 0;
        for (int t = 0; t < 40; ++t) {
            const int count = opens.contains(std::to_string(t) + ".bmp") ? opens.at(std::to_string(t) + ".bmp") : 0;
            EXPECT_GE(count, 1) << c.name << ": tile " << t;
            EXPECT_LE(count, c.most) << c.name << ": tile " << t;
            once += count == 1;
        }
        EXPECT_EQ(once, c.openedOnce) << c.name << ": those kept open are opened once";
        EXPECT_TRUE(looksLike(out, 80, 6, [](int x, int y) { return pattern(y / 3 * 20 + x / 4)(x % 4, y % 3); }))
            << c.name;
    }
}

// Bytes this process has read from files so far, as the system counts them.
std::uint64_t bytesRead()
{
    std::ifstream io("/proc/self/io");
    std::string field;
    std::uint64_t value = 0;
    while (io >> field >> value)
        if (field == "rchar:")
            return value;
    return 0;
}

TEST_F(Join, ARunLengthRowReadInSegmentsIsDecodedOnce)
{
    // Run-length rows of 200,000 pixels, 400,000 bytes of data in all, read in segments
    // of 8,192 columns: a row decoded again from its start for each segment would read
    // its data many times over, past the reader's buffer.
    if (!fs::exists("/proc/self/io"))
        GTEST_SKIP() << "no count of bytes read here";
    constexpr int kWidth = 200000;
    const auto path = dir.file("wide.bmp");
    writeFile(path, storedTile(Stored::RunLength4, kWidth, 2, 0));
    auto s = listed({path}, kWidth, 2);
    const auto expected = composedInMemory(s, PixelFormat::Bit24, dir.file("composed.bmp"));

    const std::uint64_t before = bytesRead();
    join(s, PixelFormat::Bit24, dir.file("segments.bmp"), host, {.stripBytes = 4 * 8192});
    const std::uint64_t read = bytesRead() - before;
    EXPECT_LT(read, fs::file_size(path) + (std::uint64_t{64} << 10)) << "the data once, and a buffer's worth at most";
    EXPECT_EQ(readFile(dir.file("segments.bmp")), expected);
}

TEST_F(Join, AnInputReplacedSinceListingFillsOnlyItsOwnCell)
{
    // Listed as 4 x 4 tiles; then the second file shrinks, the third grows and the
    // fourth becomes empty.
    auto paths = tiles(5, 4, 4);
    auto s = listed(paths, 4, 4, {true, 3});
    writeTile(paths[1], 2, 3, solid(0xFF0000));
    writeTile(paths[2], 6, 6, solid(0x00FF00));
    writeFile(paths[3], {});
    const auto out = dir.file("out.bmp");
    join(s, PixelFormat::Bit24, out, host);

    EXPECT_TRUE(looksLike(out, 12, 8, [](int x, int y) -> std::uint32_t {
        const int tile = y / 4 * 3 + x / 4, cx = x % 4, cy = y % 4;
        if (tile == 1)
            return cx < 2 && cy < 3 ? 0xFF0000 : 0xFFFFFF;
        if (tile == 2)
            return 0x00FF00;  // the tile's rectangle only, nothing below it
        if (tile == 3 || tile > 4)
            return 0xFFFFFF;
        return pattern(tile)(cx, cy);
    }));
}

// What happens to an input between the command line's listing, which keeps its reader
// open, and the join.
enum class Change { None, ShrunkInPlace, ReplacedByRename, Removed, Broken };

struct AfterListing {
    const char* name;
    Change change;
};

class JoinAfterListing : public Join, public ::testing::WithParamInterface<AfterListing> {};

// The outcome of a join: its bytes, or its failure's words and the file it names.
std::string outcomeOf(const std::function<void()>& run, const std::string& out)
{
    try {
        run();
    } catch (const Exception& e) {
        return std::string("failed: ") + e.what() + " / " + e.file();
    }
    const auto bytes = readFile(out);
    return std::string(bytes.begin(), bytes.end());
}

// A join that takes the listing's readers gives what a join of the same list that
// opens every input itself gives, however an input changed in between: the changed
// one is read as it is now, or its failure is the one shown.
TEST_P(JoinAfterListing, AnInputChangedSinceItsListingIsJoinedAsWithoutItsKeptReader)
{
    const auto paths = tiles(5, 4, 4);
    Listing s;
    OpenedInputs opened;
    for (const auto& path : paths)
        opened.add(s.list, path);
    s.wrap = {true, 3};
    RefreshState(s.list, s.wrap, s.fields);
    switch (GetParam().change) {
    case Change::None:
        break;
    case Change::ShrunkInPlace:
        writeTile(paths[1], 2, 3, solid(0xFF0000));
        break;
    case Change::ReplacedByRename:
        writeTile(dir.file("new.bmp"), 6, 6, solid(0x00FF00));
        fs::rename(dir.file("new.bmp"), paths[2]);
        break;
    case Change::Removed:
        fs::remove(paths[3]);
        break;
    case Change::Broken:
        writeFile(paths[1], {'B', 'M', 1, 2, 3});
        break;
    }
    const auto kept = dir.file("kept.bmp"), reopened = dir.file("reopened.bmp");
    const auto withReaders = outcomeOf(
        [&] {
            JoinRequest request{s.list, s.wrap, s.fields, PixelFormat::Bit24, kept};
            request.opened = &opened;
            EXPECT_EQ(JoinImages(request, host), JoinOutcome::Joined);
        },
        kept);
    const auto without = outcomeOf([&] { join(s, PixelFormat::Bit24, reopened, host); }, reopened);
    EXPECT_EQ(withReaders, without);
    EXPECT_EQ(withReaders.starts_with("failed"), GetParam().change == Change::Removed || GetParam().change == Change::Broken);
}

INSTANTIATE_TEST_SUITE_P(Changes, JoinAfterListing,
                         ::testing::Values(AfterListing{"None", Change::None},
                                           AfterListing{"ShrunkInPlace", Change::ShrunkInPlace},
                                           AfterListing{"ReplacedByRename", Change::ReplacedByRename},
                                           AfterListing{"Removed", Change::Removed},
                                           AfterListing{"Broken", Change::Broken}),
                         [](const auto& info) { return std::string(info.param.name); });

// An input kept open from the first look at every input to its read is read as it is
// then: changed in between, it is opened and parsed again.
TEST_F(Join, AReaderKeptForItsReadSeesTheFileAsItIsThen)
{
    const auto paths = tiles(3, 4, 4);
    const auto s = listed(paths, 4, 4);
    InputReaders readers(s.list);
    readers.openEvery(0, 1, 2);
    writeTile(paths[2], 8, 2, solid(0x0000FF));
    EXPECT_EQ(readers.reader(1).shape().width, 4);
    EXPECT_EQ(readers.reader(2).shape().width, 8);
    EXPECT_EQ(readers.reader(2).shape().height, 2);
    fs::remove(paths[1]);
    readers.close(1, 2);
    EXPECT_THROW(readers.reader(1), EFOpenError) << "a closed reader is opened again by its name";
}

TEST_F(Join, DeclinedOverwriteLeavesTheFileAndShowsNothingMore)
{
    auto s = listed(tiles(2, 4, 4), 4, 4);
    const auto out = dir.file("out.bmp");
    writeFile(out, {'o', 'l', 'd'});
    host.answer = IDNO;
    EXPECT_EQ(join(s, PixelFormat::Bit24, out, host), JoinOutcome::NotReplaced);
    EXPECT_EQ(readFile(out), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
    EXPECT_EQ(host.shown, std::vector{kOverwriteShown});
    EXPECT_TRUE(host.previews.empty());

    host = {};
    EXPECT_EQ(join(s, PixelFormat::Bit24, out, host), JoinOutcome::Joined);
    EXPECT_EQ(host.shown, (std::vector{kOverwriteShown, kDoneShown}));
    EXPECT_TRUE(looksLike(out, 8, 4, [](int x, int y) { return pattern(x / 4)(x % 4, y); }));
}

// What a join killed outright left in the output's folder goes once a join is under
// way, and not while the user is still being asked.
TEST_F(Join, RemovesTemporariesKilledJoinsLeftOnlyOnceItRuns)
{
    auto s = listed(tiles(2, 4, 4), 4, 4);
    const auto out = dir.file("out.bmp"), left = dir.file(temporaryName());
    writeFile(out, {'o', 'l', 'd'});
    writeFile(left, {1, 2, 3});  // as a join killed outright leaves it, under a name of its own
    const timespec anHourAgo[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, left.c_str(), anHourAgo, 0), 0);

    host.answer = IDNO;
    EXPECT_EQ(join(s, PixelFormat::Bit24, out, host), JoinOutcome::NotReplaced);
    EXPECT_TRUE(fs::exists(left));
    host = {};
    EXPECT_EQ(join(s, PixelFormat::Bit24, out, host), JoinOutcome::Joined);
    EXPECT_FALSE(fs::exists(left));
}

TEST_F(Join, AFolderOfThatNameIsNoFileToOverwrite)
{
    auto s = listed(tiles(1, 4, 4), 4, 4);
    const auto out = dir.file("folder");
    fs::create_directory(out);
    EXPECT_EQ(failureOfCall([&] { join(s, PixelFormat::Bit24, out, host); }),
              failureOf<EFCreateError>(Reason::FileCannotCreate, "ﾌｧｲﾙ " + out + " を作成できません"));
    EXPECT_TRUE(host.shown.empty());
}

TEST_F(Join, ZeroByteInputsGiveAZeroByteOutput)
{
    const auto a = dir.file("a.bmp"), b = dir.file("b.bmp");
    writeFile(a, {});
    writeFile(b, {});
    Listing s;
    s.list.append({a, "0", "0", "Device"});
    s.list.append({b, "0", "0", "Device"});
    const auto out = dir.file("out.bmp");
    writeFile(out, std::vector<std::uint8_t>(100, 'x'));
    EXPECT_EQ(join(s, PixelFormat::Bit24, out, host), JoinOutcome::Joined);
    EXPECT_EQ(fs::file_size(out), 0u);
    EXPECT_EQ(host.shown, (std::vector{kOverwriteShown, kDoneShown}));
}

TEST_F(Join, EmptyListIsRefusedWithAWarning)
{
    Listing s;
    const auto out = dir.file("out.bmp");
    EXPECT_EQ(join(s, PixelFormat::Bit24, out, host), JoinOutcome::NoInputs);
    const RecordingHost::Shown warning{std::string(joinText::kNoInput), std::string(joinText::kError),
                                       mb::OK | mb::ICONWARNING};
    EXPECT_EQ(host.shown, std::vector{warning});
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(Join, FailuresLeaveAnExistingOutputAsItWasAndNothingBehind)
{
    const std::vector<std::uint8_t> old{'o', 'l', 'd'};
    const struct {
        const char* name;
        std::size_t removed;  // the input deleted after listing; the one after it is no bitmap
        std::string output;   // relative to the folder
        std::string expected;
        PixelFormat format = PixelFormat::Bit24;
    } cases[] = {
        {"first input gone", 0, "out.bmp", "ﾌｧｲﾙ " + dir.file("in0.bmp") + " は開けません"},
        {"input of the last row gone", 5, "out.bmp", "ﾌｧｲﾙ " + dir.file("in5.bmp") + " は開けません"},
        // The inputs are read before the output is created: their failure comes first.
        {"input gone and output folder missing", 5, "missing/out.bmp",
         "ﾌｧｲﾙ " + dir.file("in5.bmp") + " は開けません"},
        // Converting joins read the next input while converting one: its failure
        // still comes where reading it in turn would have met it.
        {"first input gone at 8 bits", 0, "out.bmp", "ﾌｧｲﾙ " + dir.file("in0.bmp") + " は開けません",
         PixelFormat::Bit8},
        {"input of the last row gone at 8 bits", 5, "out.bmp", "ﾌｧｲﾙ " + dir.file("in5.bmp") + " は開けません",
         PixelFormat::Bit8},
        {"first input of a row gone at 1 bit", 2, "out.bmp", "ﾌｧｲﾙ " + dir.file("in2.bmp") + " は開けません",
         PixelFormat::Bit1},
        {"input gone and output folder missing at 1 bit", 3, "missing/out.bmp",
         "ﾌｧｲﾙ " + dir.file("in3.bmp") + " は開けません", PixelFormat::Bit1},
    };
    for (const auto& c : cases) {
        auto paths = tiles(6, 4, 4);
        auto s = listed(paths, 4, 4, {true, 2});
        const auto out = dir.file(c.output);
        if (fs::exists(out.substr(0, out.rfind('/'))))
            writeFile(out, old);
        fs::remove(paths[c.removed]);
        if (c.removed + 1 < paths.size())
            writeFile(paths[c.removed + 1], {'n', 'o', 't', ' ', 'a', ' ', 'B', 'M', 'P'});
        const auto before = filesIn(dir.path());
        const bool existed = fs::exists(out);
        host = {};
        EXPECT_EQ(failureOfCall([&] { join(s, c.format, out, host); }),
                  failureOf<EFOpenError>(Reason::FileCannotOpen, c.expected))
            << c.name;
        EXPECT_EQ(host.lastProgress, 0u) << c.name << ": nothing is joined before every input has opened";
        EXPECT_EQ(filesIn(dir.path()), before) << c.name;
        if (existed) {
            EXPECT_EQ(readFile(out), old) << c.name;
        }
        EXPECT_EQ(host.shown, existed ? std::vector{kOverwriteShown} : std::vector<RecordingHost::Shown>{}) << c.name;
        EXPECT_TRUE(host.previews.empty()) << c.name;
    }
}

TEST_F(Join, StoppedPartWayLeavesAnExistingOutputAsItWasAndNothingBehind)
{
    // Stopped at the first, a middle and the last row of strips of a six-row grid; at
    // 24 bits, and at 8 bits with an adaptive table, whose first pass reports too.
    class StoppingHost : public RecordingHost {
    public:
        std::size_t stopAt = 0;
        std::size_t calls = 0;
        void progress(std::size_t done, std::size_t total) override
        {
            RecordingHost::progress(done, total);
            if (++calls == stopAt)
                throw JoinCancelled{};
        }
    };
    const std::vector<std::uint8_t> old{'o', 'l', 'd'};
    const JoinLimits rowStrips{.stripBytes = 4 * 8 * 4};
    for (const bool adaptive : {false, true}) {
        for (const std::size_t stopAt : {1u, 3u, 6u}) {
            for (const bool existed : {false, true}) {
                auto s = listed(tiles(12, 4, 4), 4, 4, {true, 2});
                const auto out = dir.file("out.bmp");
                fs::remove(out);
                if (existed)
                    writeFile(out, old);
                const auto before = filesIn(dir.path());
                StoppingHost stopping;
                stopping.stopAt = stopAt;
                JoinRequest request{s.list, s.wrap, s.fields, adaptive ? PixelFormat::Bit8 : PixelFormat::Bit24, out,
                                    rowStrips};
                if (adaptive)
                    request.palette = PaletteChoice::Adaptive;
                const std::string what = (adaptive ? "adaptive, " : "") + std::string("stopped at row ") +
                                         std::to_string(stopAt) + (existed ? ", over a file" : "");
                EXPECT_EQ(JoinImages(request, stopping), JoinOutcome::Cancelled) << what;
                EXPECT_EQ(stopping.calls, stopAt) << what;
                EXPECT_EQ(filesIn(dir.path()), before) << what;
                if (existed) {
                    EXPECT_EQ(readFile(out), old) << what;
                }
                EXPECT_EQ(stopping.shown, existed ? std::vector{kOverwriteShown} : std::vector<RecordingHost::Shown>{})
                    << what << ": no success";
                EXPECT_TRUE(stopping.previews.empty()) << what;
            }
        }
    }
}

// Runs `whenTheFirstStripIsDone` once, at the first progress reported.
class ChangingHost : public RecordingHost {
public:
    std::function<void()> whenTheFirstStripIsDone;
    void progress(std::size_t done, std::size_t total) override
    {
        RecordingHost::progress(done, total);
        if (whenTheFirstStripIsDone)
            std::exchange(whenTheFirstStripIsDone, nullptr)();
    }
};

// Inputs that fail only where their pieces are read, at several places of one strip
// that several threads read at once: the failure shown is the first a single thread
// meets in the join's order, whichever thread met its failure first.
TEST_F(Join, AFailureMetWhileAStripIsReadIsTheFirstInTheJoinsOrder)
{
    const struct {
        const char* name;
        std::vector<std::size_t> changed;  // of the top row: even ones broken, odd ones removed
    } cases[] = {
        {"the strip's first piece", {0}},       {"its last", {5}},
        {"two beside each other", {2, 3}},      {"the first and the last", {0, 5}},
        {"the second and the fifth", {1, 4}},   {"all but the first", {1, 2, 3, 4, 5}},
    };
    for (const auto& c : cases) {
        for (const auto format : {PixelFormat::Bit8, PixelFormat::Bit4, PixelFormat::Bit1}) {
            std::string outcome[2];
            std::vector<std::string> paths;
            for (const unsigned threads : {1u, 4u}) {
                // Two rows of six; the bottom one is read first, and the top one's readers
                // are looked at again where their pieces are read.
                paths = tiles(12, 13, 7);
                auto s = listed(paths, 13, 7, {true, 6});
                ChangingHost changing;
                changing.whenTheFirstStripIsDone = [&] {
                    for (const std::size_t input : c.changed) {
                        if (input % 2)
                            fs::remove(paths[input]);
                        else
                            writeFile(paths[input], {'B', 'M', 1, 2, 3});
                    }
                };
                const auto out = dir.file("out.bmp");
                outcome[threads > 1] = outcomeOf(
                    [&] { join(s, format, out, changing, {.threads = threads, .pooledFromPixels = 0}); }, out);
            }
            EXPECT_EQ(outcome[1], outcome[0]) << c.name << ", " << nameOf(format);
            EXPECT_TRUE(outcome[1].starts_with("failed") && outcome[1].ends_with(" / " + paths[c.changed.front()]))
                << c.name << ", " << nameOf(format) << ": " << outcome[1];
        }
    }
}

TEST_F(Join, AnUncreatableOutputFailsAfterEveryInputWasRead)
{
    auto s = listed(tiles(3, 4, 4), 4, 4);
    const auto out = dir.file("missing/out.bmp");
    EXPECT_EQ(failureOfCall([&] { join(s, PixelFormat::Bit24, out, host); }),
              failureOf<EFCreateError>(Reason::FileCannotCreate, "ﾌｧｲﾙ " + out + " を作成できません"));
    EXPECT_EQ(host.lastProgress, 3u);
    EXPECT_TRUE(host.shown.empty());
}

TEST_F(Join, AnOutputTooLargeForABmpIsRefusedBeforeAnythingIsTouched)
{
    const struct {
        const char* name;
        const char* width;
        const char* height;
        PixelFormat format;
        std::size_t count;
    } cases[] = {
        {"over 4 GiB at 32 bits", "40000", "40000", PixelFormat::Bit32, 1},
        {"over 4 GiB at 1 bit", "200000", "200000", PixelFormat::Bit1, 1},
        {"wider than a BMP can say", "2000000000", "1", PixelFormat::Bit1, 2},
        {"beyond every integer", "99999999999999999999", "1", PixelFormat::Bit1, 2},
    };
    for (const auto& c : cases) {
        // The inputs do not exist: reading one would fail differently.
        Listing s;
        for (std::size_t i = 0; i < c.count; ++i)
            s.list.append({dir.file("absent.bmp"), c.width, c.height, "24bit"});
        const auto out = dir.file("out.bmp");
        host = {};
        EXPECT_EQ(failureOfCall([&] { join(s, c.format, out, host); }),
                  failureOf<EOutOfResources>(Reason::OutputTooLarge, "ｼｽﾃﾑ ﾘｿｰｽが足りません"))
            << c.name;
        EXPECT_FALSE(fs::exists(out)) << c.name;
        EXPECT_EQ(host.lastProgress, 0u) << c.name;
    }
}

}  // namespace
}  // namespace tessera
