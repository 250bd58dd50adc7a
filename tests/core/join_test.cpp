// The join end to end: real input files, the real reader and writer, the output
// read back by Pillow as an independent witness.
#include "core/join.h"

#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bitmap/bmp_reader.h"
#include "bitmap/bmp_writer.h"
#include "bitmap/errors.h"
#include "bitmap/pixel_copy.h"
#include "tests/testkit/bmp_builder.h"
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

// A 24-bit bottom-up BMP of `picture`.
void writeTile(const std::string& path, int width, int height, const Picture& picture)
{
    std::vector<std::vector<std::uint32_t>> rows;
    for (int y = height - 1; y >= 0; --y) {
        rows.emplace_back();
        for (int x = 0; x < width; ++x)
            rows.back().push_back(picture(x, y));
    }
    BmpSpec recipe;
    recipe.width = width;
    recipe.height = height;
    recipe.pixels = packRows(rows, 24);
    writeFile(path, buildBmp(recipe));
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

void join(Listing& s, int depthChoice, const std::string& out, RecordingHost& host)
{
    RefreshState(s.list, s.wrap, s.fields);
    JoinImages({s.list, s.wrap, s.fields, depthChoice, out}, host);
}

std::string hex(std::uint32_t rgb)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%06X", rgb);
    return text;
}

// The first pixel where Pillow's reading of `path` differs from `expected`.
::testing::AssertionResult looksLike(const std::string& path, int width, int height, const Picture& expected)
{
    const auto seen = readWithPillow(path);
    if (!seen.ok)
        return ::testing::AssertionFailure() << "Pillow refused " << path << ": " << seen.error;
    if (seen.width != width || seen.height != height)
        return ::testing::AssertionFailure() << "size " << seen.width << "x" << seen.height << ", expected " << width
                                             << "x" << height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (seen.pixel(x, y) != expected(x, y))
                return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << hex(seen.pixel(x, y))
                                                     << ", expected " << hex(expected(x, y));
    return ::testing::AssertionSuccess();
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

template <typename E>
std::string failureOf(const std::function<void()>& run)
{
    try {
        run();
    } catch (const E& e) {
        return e.what();
    } catch (const std::exception& e) {
        return std::string("wrong failure: ") + e.what();
    }
    return "no failure";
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
};

TEST_F(Join, ThreeTilesSideBySideAt24Bits)
{
    auto s = listed(tiles(3, 32, 32), 32, 32);
    const auto out = dir.file("OUTPUT.BMP");
    join(s, 1, out, host);

    const auto bytes = readFile(out);
    EXPECT_EQ(bytes.size(), 9270u);
    EXPECT_EQ(le16(bytes, 28), 24);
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
    join(s, 1, out, host);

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
    join(s, 1, out, host);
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
        int choice;
        std::uint16_t bitCount;
        std::uint32_t compression;
        std::uint32_t offBits;
    } cases[] = {
        {0, 32, 0, 54}, {1, 24, 0, 54}, {2, 16, 3, 66}, {3, 16, 0, 54},
        {4, 8, 0, 1078}, {5, 4, 0, 118}, {6, 1, 0, 62},
        {-1, 32, 0, 54},  // no choice: the display's depth
    };
    for (const auto& c : cases) {
        auto s = listed({a, b, a}, 3, 2);
        const auto out = dir.file("depth" + std::to_string(c.choice) + ".bmp");
        join(s, c.choice, out, host);
        const auto bytes = readFile(out);
        EXPECT_EQ(le16(bytes, 28), c.bitCount) << "choice " << c.choice;
        EXPECT_EQ(le32(bytes, 30), c.compression) << "choice " << c.choice;
        EXPECT_EQ(le32(bytes, 10), c.offBits) << "choice " << c.choice;
        EXPECT_TRUE(looksLike(out, 9, 2, [&](int x, int y) { return checker(x % 3, y) ^ (x / 3 == 1 ? 0xFFFFFFu : 0u); }))
            << "choice " << c.choice;
    }
}

// Composing the whole output in memory and saving it, the way the join was first
// described: the streamed join must give the same bytes.
std::vector<std::uint8_t> composedInMemory(const Listing& s, int choice, const std::string& path)
{
    Bitmap output;
    const auto format = outputFormatForChoice(choice);
    if (format != PixelFormat::Device)
        output.setPixelFormat(format);
    output.setWidth(static_cast<std::int32_t>(s.fields.outputWidth));
    output.setHeight(static_cast<std::int32_t>(s.fields.outputHeight));
    Bitmap input;
    for (std::size_t i = 0; i < s.list.count(); ++i) {
        LoadBitmapFile(s.list.entry(i).path, input);
        const auto cell = cellOrigin(i, s.wrap, s.fields);
        copyPicture(output, cell.x, cell.y, input);
    }
    SaveBitmapFile(path, output);
    return readFile(path);
}

TEST_F(Join, GivesTheBytesOfTheWholeOutputComposedInMemory)
{
    const auto paths = tiles(7, 5, 3);
    for (int choice = -1; choice <= 6; ++choice) {
        for (const WrapSettings wrap : {WrapSettings{false, 1}, WrapSettings{true, 3}, WrapSettings{true, 1}}) {
            auto s = listed(paths, 5, 3, wrap);
            const auto out = dir.file("streamed.bmp");
            join(s, choice, out, host);
            EXPECT_EQ(readFile(out), composedInMemory(s, choice, dir.file("composed.bmp")))
                << "choice " << choice << ", wrap " << wrap.enabled << "/" << wrap.count;
        }
    }
}

TEST_F(Join, AnInputReplacedSinceListingFillsOnlyItsOwnCell)
{
    // Listed as 4 x 4 tiles; then the second file shrinks and the third grows.
    auto paths = tiles(4, 4, 4);
    auto s = listed(paths, 4, 4, {true, 3});
    writeTile(paths[1], 2, 3, solid(0xFF0000));
    writeTile(paths[2], 6, 6, solid(0x00FF00));
    const auto out = dir.file("out.bmp");
    join(s, 1, out, host);

    EXPECT_TRUE(looksLike(out, 12, 8, [](int x, int y) -> std::uint32_t {
        const int tile = y / 4 * 3 + x / 4, cx = x % 4, cy = y % 4;
        if (tile == 1)
            return cx < 2 && cy < 3 ? 0xFF0000 : 0xFFFFFF;
        if (tile == 2)
            return 0x00FF00;  // the tile's rectangle only, nothing below it
        if (tile > 3)
            return 0xFFFFFF;
        return pattern(tile)(cx, cy);
    }));
}

TEST_F(Join, DeclinedOverwriteLeavesTheFileAndShowsNothingMore)
{
    auto s = listed(tiles(2, 4, 4), 4, 4);
    const auto out = dir.file("out.bmp");
    writeFile(out, {'o', 'l', 'd'});
    host.answer = IDNO;
    join(s, 1, out, host);
    EXPECT_EQ(readFile(out), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
    EXPECT_EQ(host.shown, std::vector{kOverwriteShown});
    EXPECT_TRUE(host.previews.empty());

    host = {};
    join(s, 1, out, host);
    EXPECT_EQ(host.shown, (std::vector{kOverwriteShown, kDoneShown}));
    EXPECT_TRUE(looksLike(out, 8, 4, [](int x, int y) { return pattern(x / 4)(x % 4, y); }));
}

TEST_F(Join, AFolderOfThatNameIsNoFileToOverwrite)
{
    auto s = listed(tiles(1, 4, 4), 4, 4);
    const auto out = dir.file("folder");
    fs::create_directory(out);
    EXPECT_EQ(failureOf<EFCreateError>([&] { join(s, 1, out, host); }), "ﾌｧｲﾙ " + out + " を作成できません");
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
    join(s, 1, out, host);
    EXPECT_EQ(fs::file_size(out), 0u);
    EXPECT_EQ(host.shown, (std::vector{kOverwriteShown, kDoneShown}));
}

TEST_F(Join, EmptyListIsRefusedWithAWarning)
{
    Listing s;
    const auto out = dir.file("out.bmp");
    join(s, 1, out, host);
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
        std::size_t removed;  // the input deleted after listing
        std::string output;   // relative to the folder
        std::string expected;
        int choice = 1;
    } cases[] = {
        {"first input gone", 0, "out.bmp", "ﾌｧｲﾙ " + dir.file("in0.bmp") + " は開けません"},
        {"input of the last band gone", 5, "out.bmp", "ﾌｧｲﾙ " + dir.file("in5.bmp") + " は開けません"},
        // The inputs are read before the output is created: their failure comes first.
        {"input gone and output folder missing", 5, "missing/out.bmp",
         "ﾌｧｲﾙ " + dir.file("in5.bmp") + " は開けません"},
        // Converting outputs read the next input while converting one: its failure
        // still comes where reading it in turn would have met it.
        {"first input gone at 8 bits", 0, "out.bmp", "ﾌｧｲﾙ " + dir.file("in0.bmp") + " は開けません", 4},
        {"input of the last band gone at 8 bits", 5, "out.bmp", "ﾌｧｲﾙ " + dir.file("in5.bmp") + " は開けません", 4},
        {"first input of a band gone at 1 bit", 2, "out.bmp", "ﾌｧｲﾙ " + dir.file("in2.bmp") + " は開けません", 6},
        {"input gone and output folder missing at 1 bit", 3, "missing/out.bmp",
         "ﾌｧｲﾙ " + dir.file("in3.bmp") + " は開けません", 6},
    };
    for (const auto& c : cases) {
        auto paths = tiles(6, 4, 4);
        auto s = listed(paths, 4, 4, {true, 2});
        const auto out = dir.file(c.output);
        if (fs::exists(out.substr(0, out.rfind('/'))))
            writeFile(out, old);
        fs::remove(paths[c.removed]);
        const auto before = filesIn(dir.path());
        const bool existed = fs::exists(out);
        host = {};
        EXPECT_EQ(failureOf<EFOpenError>([&] { join(s, c.choice, out, host); }), c.expected) << c.name;
        EXPECT_EQ(host.lastProgress, c.removed) << c.name;  // every input before it, and no further
        EXPECT_EQ(filesIn(dir.path()), before) << c.name;
        if (existed) {
            EXPECT_EQ(readFile(out), old) << c.name;
        }
        EXPECT_EQ(host.shown, existed ? std::vector{kOverwriteShown} : std::vector<RecordingHost::Shown>{}) << c.name;
        EXPECT_TRUE(host.previews.empty()) << c.name;
    }
}

TEST_F(Join, AnUncreatableOutputFailsAfterEveryInputWasRead)
{
    auto s = listed(tiles(3, 4, 4), 4, 4);
    const auto out = dir.file("missing/out.bmp");
    EXPECT_EQ(failureOf<EFCreateError>([&] { join(s, 1, out, host); }), "ﾌｧｲﾙ " + out + " を作成できません");
    EXPECT_EQ(host.lastProgress, 3u);
    EXPECT_TRUE(host.shown.empty());
}

TEST_F(Join, AnOutputTooLargeForABmpIsRefusedBeforeAnythingIsTouched)
{
    const struct {
        const char* name;
        const char* width;
        const char* height;
        int choice;
        std::size_t count;
    } cases[] = {
        {"over 4 GiB at 32 bits", "40000", "40000", 0, 1},
        {"over 4 GiB at 1 bit", "200000", "200000", 6, 1},
        {"wider than a BMP can say", "2000000000", "1", 6, 2},
        {"beyond every integer", "99999999999999999999", "1", 6, 2},
    };
    for (const auto& c : cases) {
        // The inputs do not exist: reading one would fail differently.
        Listing s;
        for (std::size_t i = 0; i < c.count; ++i)
            s.list.append({dir.file("absent.bmp"), c.width, c.height, "24bit"});
        const auto out = dir.file("out.bmp");
        host = {};
        EXPECT_EQ(failureOf<EOutOfResources>([&] { join(s, c.choice, out, host); }), "ｼｽﾃﾑ ﾘｿｰｽが足りません") << c.name;
        EXPECT_FALSE(fs::exists(out)) << c.name;
        EXPECT_EQ(host.lastProgress, 0u) << c.name;
    }
}

}  // namespace
}  // namespace tessera
