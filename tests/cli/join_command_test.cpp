// tessera-cli join run as a real process on real files; outputs checked with Pillow.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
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

enum class Stdin { None, Terminal };

// Runs `tessera-cli join ARGS` in `dir`. Without a terminal, standard input is
// /dev/null; on a terminal (a pseudo-terminal through script(1)) `typed` is typed.
ShellRun runJoin(const TempDir& dir, const std::vector<std::string>& args, Stdin in = Stdin::None,
                 const std::string& typed = "")
{
    std::vector<std::string> words{"join"};
    words.insert(words.end(), args.begin(), args.end());
    const std::string command = shellCommand(TESSERA_CLI, words);
    if (in == Stdin::Terminal)
        return runShell("printf %s " + shellQuote(typed) + " | script -qec " + shellQuote(command) + " /dev/null", dir);
    return runShell(command + " </dev/null", dir);
}

void writeSolid(const std::string& path, int width, int height, std::uint32_t rgb)
{
    BmpSpec recipe;
    recipe.width = width;
    recipe.height = height;
    recipe.pixels = packRows(std::vector(static_cast<std::size_t>(height),
                                       std::vector<std::uint32_t>(static_cast<std::size_t>(width), rgb)),
                           24);
    writeFile(path, buildBmp(recipe));
}

const std::string kDone = "結合処理が正常に終了しました\n";
constexpr std::uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF;

class JoinCommand : public ::testing::Test {
protected:
    TempDir dir;
    void SetUp() override
    {
        writeSolid(dir.file("red.bmp"), 4, 2, kRed);
        writeSolid(dir.file("green.bmp"), 4, 2, kGreen);
        writeSolid(dir.file("blue.bmp"), 4, 2, kBlue);
    }
    // The colour of each tile of `path`, row by row, as Pillow sees it.
    std::vector<std::uint32_t> tileColours(const std::string& path, int columns, int rows)
    {
        const auto seen = readWithPillow(dir.file(path));
        EXPECT_TRUE(seen.ok) << seen.error;
        EXPECT_EQ(seen.width, 4 * columns);
        EXPECT_EQ(seen.height, 2 * rows);
        std::vector<std::uint32_t> colours;
        if (!seen.ok || seen.width != 4 * columns || seen.height != 2 * rows)
            return colours;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c) {
                colours.push_back(seen.pixel(4 * c, 2 * r));
                for (int y = 0; y < 2; ++y)
                    for (int x = 0; x < 4; ++x)
                        EXPECT_EQ(seen.pixel(4 * c + x, 2 * r + y), colours.back()) << "tile " << c << "," << r;
            }
        return colours;
    }
    std::uint16_t bitCount(const std::string& path) { return le16(readFile(dir.file(path)), 28); }
};

TEST_F(JoinCommand, JoinsTheInputsInArgumentOrder)
{
    const auto run = runJoin(dir, {"--depth", "24", "-o", "out.bmp", "blue.bmp", "red.bmp", "green.bmp"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, kDone);
    EXPECT_EQ(run.err, "");  // no progress line without a terminal
    EXPECT_EQ(tileColours("out.bmp", 3, 1), (std::vector{kBlue, kRed, kGreen}));
    EXPECT_EQ(bitCount("out.bmp"), 24);
}

TEST_F(JoinCommand, OptionsChooseLayoutDepthAndOutput)
{
    const struct {
        std::vector<std::string> args;
        std::string output;
        std::uint16_t bitCount;
        int columns, rows;
        std::vector<std::uint32_t> tiles;
    } cases[] = {
        // Defaults: 32 bits, one row, OUTPUT.BMP in the current folder.
        {{"red.bmp", "green.bmp"}, "OUTPUT.BMP", 32, 2, 1, {kRed, kGreen}},
        {{"--wrap", "2", "-o", "grid.bmp", "red.bmp", "green.bmp", "blue.bmp", "red.bmp", "green.bmp"},
         "grid.bmp", 32, 2, 3, {kRed, kGreen, kBlue, kRed, kGreen, kWhite}},
        {{"--wrap", "5", "-o", "row.bmp", "red.bmp", "green.bmp"}, "row.bmp", 32, 2, 1, {kRed, kGreen}},
        {{"--depth", "16", "-o", "d16.bmp", "red.bmp", "blue.bmp"}, "d16.bmp", 16, 2, 1, {kRed, kBlue}},
        {{"--depth", "15", "-o", "d15.bmp", "red.bmp", "blue.bmp"}, "d15.bmp", 16, 2, 1, {kRed, kBlue}},
        {{"--depth", "8", "-o", "d8.bmp", "red.bmp", "blue.bmp"}, "d8.bmp", 8, 2, 1, {kRed, kBlue}},
        {{"--depth", "4", "-o", "d4.bmp", "red.bmp", "blue.bmp"}, "d4.bmp", 4, 2, 1, {kRed, kBlue}},
        {{"--depth", "1", "--", "red.bmp"}, "OUTPUT.BMP", 1, 1, 1, {0x000000}},
    };
    for (const auto& c : cases) {
        fs::remove(dir.file(c.output));
        const auto run = runJoin(dir, c.args);
        EXPECT_EQ(run.status, 0) << c.output << ": " << run.err;
        EXPECT_EQ(bitCount(c.output), c.bitCount) << c.output;
        EXPECT_EQ(tileColours(c.output, c.columns, c.rows), c.tiles) << c.output;
    }
}

TEST_F(JoinCommand, AnExistingOutputIsReplacedOnlyWhenTheUserAgrees)
{
    const std::string question = "すでにファイルが存在しますが、上書きしてもよろしいですか？";
    const struct {
        const char* name;
        Stdin in;
        const char* typed;
        bool yesOption;
        bool replaced;
    } cases[] = {
        {"no terminal to ask", Stdin::None, "", false, false},
        {"no terminal, --yes", Stdin::None, "", true, true},
        {"terminal, answered n", Stdin::Terminal, "n\n", false, false},
        {"terminal, answered y", Stdin::Terminal, "y\n", false, true},
    };
    for (const auto& c : cases) {
        writeFile(dir.file("out.bmp"), {'o', 'l', 'd'});
        std::vector<std::string> args = {"-o", "out.bmp", "red.bmp", "green.bmp"};
        if (c.yesOption)
            args.insert(args.begin(), "--yes");
        const auto run = runJoin(dir, args, c.in, c.typed);
        EXPECT_EQ(run.status, c.replaced ? 0 : 1) << c.name;
        if (c.replaced) {
            EXPECT_EQ(tileColours("out.bmp", 2, 1), (std::vector{kRed, kGreen})) << c.name;
            EXPECT_NE(run.out.find("結合処理が正常に終了しました"), std::string::npos) << c.name;
        } else {
            EXPECT_EQ(readFile(dir.file("out.bmp")), (std::vector<std::uint8_t>{'o', 'l', 'd'})) << c.name;
            EXPECT_EQ(run.out.find("結合処理が正常に終了しました"), std::string::npos) << c.name;
        }
        if (c.in == Stdin::Terminal) {
            EXPECT_NE(run.out.find(question), std::string::npos) << c.name;
        }
        if (c.in == Stdin::None && !c.yesOption) {
            EXPECT_EQ(run.err, "tessera-cli join: out.bmp exists; not replaced without --yes\n") << c.name;
        }
    }
}

TEST_F(JoinCommand, FailuresAreReportedWithTheWindowsMessagesAndWriteNothing)
{
    writeSolid(dir.file("wide.bmp"), 5, 2, kRed);
    writeFile(dir.file("text.bmp"), {'h', 'e', 'l', 'l', 'o', ' ', 't', 'h', 'e', 'r', 'e', ' ', 'y', 'o', 'u'});
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"-o", "out.bmp", "red.bmp", "wide.bmp"}, "画像サイズの異なるファイルが存在します\n"},
        {{"-o", "out.bmp", "red.bmp", "nope.bmp"}, "ﾌｧｲﾙ nope.bmp は開けません.\n"},
        {{"-o", "out.bmp", "text.bmp"}, "ﾋﾞｯﾄﾏｯﾌﾟｲﾒｰｼﾞが不正です.\n"},
        {{"-o", "missing/out.bmp", "red.bmp"}, "ﾌｧｲﾙ missing/out.bmp を作成できません.\n"},
    };
    for (const auto& c : cases) {
        const auto run = runJoin(dir, c.args);
        EXPECT_EQ(run.status, 1) << c.err;
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out, "") << c.err;
        EXPECT_FALSE(fs::exists(dir.file("out.bmp"))) << c.err;
    }
}

TEST_F(JoinCommand, UsageErrorsExitWithTwo)
{
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--yes"},
        {"--depth", "7", "red.bmp"},
        {"--depth"},
        {"--wrap", "0", "red.bmp"},
        {"--wrap", "1000", "red.bmp"},
        {"--wrap", "2x", "red.bmp"},
        {"red.bmp", "-o"},
        {"--bogus", "red.bmp"},
    };
    for (const auto& args : cases) {
        const auto run = runJoin(dir, args);
        std::string shown;
        for (const auto& a : args)
            shown += a + " ";
        EXPECT_EQ(run.status, 2) << shown;
        EXPECT_NE(run.err.find("Usage: tessera-cli join"), std::string::npos) << shown;
        EXPECT_FALSE(fs::exists(dir.file("OUTPUT.BMP"))) << shown;
    }
}

TEST_F(JoinCommand, HelpAndVersion)
{
    const auto help = runJoin(dir, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: tessera-cli join", 0), 0u);
    const auto version = runJoin(dir, {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("tessera-cli ", 0), 0u);
}

}  // namespace
}  // namespace tessera
