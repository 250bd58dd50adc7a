// tessera-cli join run as a real process on real files; outputs checked with Pillow.
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "tests/testkit/bmp_builder.h"
#include "tests/testkit/pixels.h"
#include "tests/testkit/shell.h"
#include "tests/testkit/temp_dir.h"
#include "tests/testkit/witness.h"

namespace tessera {
namespace {

using namespace testkit;
namespace fs = std::filesystem;

enum class Stdin { None, Terminal, Text };

// Runs `tessera-cli join ARGS` in `dir`. Without a terminal, standard input is
// /dev/null, or a file holding `typed`; on a terminal (a pseudo-terminal through
// script(1)) `typed` is typed.
ShellRun runJoin(const TempDir& dir, const std::vector<std::string>& args, Stdin in = Stdin::None,
                 const std::string& typed = "")
{
    std::vector<std::string> words{"join"};
    words.insert(words.end(), args.begin(), args.end());
    const std::string command = shellCommand(TESSERA_CLI, words);
    // script -c takes the command as one argument for a shell, so the finished command is quoted
    // once more. -e passes on the command's exit status, which the tests check; -q drops script's
    // own notices, and the transcript goes to /dev/null. The command's standard output and
    // standard error are both the pseudo-terminal, so both end up in `out`.
    if (in == Stdin::Terminal)
        return runShell("printf %s " + shellQuote(typed) + " | script -qec " + shellQuote(command) + " /dev/null", dir);
    // The text goes through a file because it may hold NUL bytes, which no command line argument
    // can carry.
    if (in == Stdin::Text) {
        writeFile(dir.file(".stdin"), {typed.begin(), typed.end()});
        return runShell(command + " <.stdin", dir);
    }
    return runShell(command + " </dev/null", dir);
}

// Copies by length, so NUL bytes inside `text` reach the file.
void writeText(const std::string& path, const std::string& text)
{
    writeFile(path, {text.begin(), text.end()});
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

// Each test gets its own folder with three tiles of 4 x 2 pixels, one solid colour each. That size
// is built into tileColours, so a change in SetUp must be made there too.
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
        // The top left pixel of a tile gives its colour, and the loop below checks that the whole
        // tile matches it. Tile (2, 1) starts at pixel (8, 2).
        const auto seen = readWithPillow(dir.file(path));
        EXPECT_TRUE(seen.ok) << seen.error;
        EXPECT_EQ(seen.width, 4 * columns);
        EXPECT_EQ(seen.height, 2 * rows);
        std::vector<std::uint32_t> colours;
        // EXPECT does not stop the function, so a wrong size returns here, before pixels outside
        // the picture are read. The empty result then differs from the caller's expected colours.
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
    // Reads the depth from the header itself, since the decoded colours do not tell how they are
    // stored.
    std::uint16_t bitCount(const std::string& path) { return testkit::headersOf(readFile(dir.file(path))).info.biBitCount; }
};

TEST_F(JoinCommand, JoinsTheInputsInArgumentOrder)
{
    // The order given is not alphabetical, so a join that sorted its inputs would fail here.
    const auto run = runJoin(dir, {"--depth", "24", "-o", "out.bmp", "blue.bmp", "red.bmp", "green.bmp"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, kDone);
    EXPECT_EQ(run.err, "");  // no progress line without a terminal
    EXPECT_EQ(tileColours("out.bmp", 3, 1), (std::vector{kBlue, kRed, kGreen}));
    EXPECT_EQ(bitCount("out.bmp"), 24);
}

TEST_F(JoinCommand, OptionsChooseLayoutDepthAndOutput)
{
    // `columns` and `rows` count tiles. Five inputs at --wrap 2 need three rows, and the sixth
    // cell is white; two inputs at --wrap 5 make a picture two tiles wide, not five. Depth 15 is
    // stored as 16 bits per pixel, so its header shows 16. At depth 1 with the default palette a
    // red tile comes out black, while the adaptive palette keeps both red and blue.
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
        // A table of the picture's own two colours holds them at 1 bit; dithering leaves them be.
        {{"--palette", "adaptive", "--depth", "1", "-o", "a1.bmp", "red.bmp", "blue.bmp"}, "a1.bmp", 1, 2, 1, {kRed, kBlue}},
        {{"--dither", "--palette", "adaptive", "--depth", "4", "-o", "a4.bmp", "green.bmp", "blue.bmp"}, "a4.bmp", 4, 2, 1,
         {kGreen, kBlue}},
        {{"--palette", "fixed", "--dither", "--depth", "8", "-o", "f8.bmp", "red.bmp", "blue.bmp"}, "f8.bmp", 8, 2, 1,
         {kRed, kBlue}},
    };
    for (const auto& c : cases) {
        // Two cases write OUTPUT.BMP. Without the removal the later one would find the file there,
        // have no terminal to ask on and exit with 1.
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
        // Put back for each case, as an earlier one may have replaced it. Three bytes that are no
        // picture also tell a kept file from a new one.
        writeFile(dir.file("out.bmp"), {'o', 'l', 'd'});
        std::vector<std::string> args = {"-o", "out.bmp", "red.bmp", "green.bmp"};
        if (c.yesOption)
            args.insert(args.begin(), "--yes");
        const auto run = runJoin(dir, args, c.in, c.typed);
        EXPECT_EQ(run.status, c.replaced ? 0 : 1) << c.name;
        if (c.replaced) {
            EXPECT_EQ(tileColours("out.bmp", 2, 1), (std::vector{kRed, kGreen})) << c.name;
            // The text is sought without its line break, because a terminal sends \n as \r\n.
            EXPECT_NE(run.out.find("結合処理が正常に終了しました"), std::string::npos) << c.name;
        } else {
            EXPECT_EQ(readFile(dir.file("out.bmp")), (std::vector<std::uint8_t>{'o', 'l', 'd'})) << c.name;
            EXPECT_EQ(run.out.find("結合処理が正常に終了しました"), std::string::npos) << c.name;
        }
        if (c.in == Stdin::Terminal) {
            EXPECT_NE(run.out.find(question), std::string::npos) << c.name;
        }
        // Checked only without a terminal, because on the pseudo-terminal standard error is mixed
        // into `out`.
        if (c.in == Stdin::None && !c.yesOption) {
            EXPECT_EQ(run.err, "tessera-cli join: out.bmp exists; not replaced without --yes\n") << c.name;
        }
    }
}

TEST_F(JoinCommand, FailuresAreReportedWithTheWindowsMessagesAndWriteNothing)
{
    writeSolid(dir.file("wide.bmp"), 5, 2, kRed);
    // These 15 bytes are enough to fill the 14-byte BMP file header, so the file is refused for
    // what it holds and not for being too short.
    writeFile(dir.file("text.bmp"), {'h', 'e', 'l', 'l', 'o', ' ', 't', 'h', 'e', 'r', 'e', ' ', 'y', 'o', 'u'});
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"-o", "out.bmp", "red.bmp", "wide.bmp"}, "tessera-cli: 画像サイズの異なるファイルが存在します\n"},
        {{"-o", "out.bmp", "red.bmp", "nope.bmp"}, "tessera-cli: ﾌｧｲﾙ nope.bmp は開けません (No such file or directory)\n"},
        {{"-o", "out.bmp", "text.bmp"}, "tessera-cli: text.bmp: ﾋﾞｯﾄﾏｯﾌﾟｲﾒｰｼﾞが不正です.\n"},
        {{"-o", "missing/out.bmp", "red.bmp"}, "tessera-cli: ﾌｧｲﾙ missing/out.bmp を作成できません (No such file or directory)\n"},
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
    // Each breaks the command line in one way: no input, a value that is missing, unknown or out
    // of range, or an option that does not exist. For --wrap both 0 and 1000 are refused, and so
    // is 2x, where a number is followed by something else.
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
        {"--palette", "vivid", "red.bmp"},
        {"red.bmp", "--palette"},
    };
    for (const auto& args : cases) {
        const auto run = runJoin(dir, args);
        std::string shown;
        for (const auto& a : args)
            shown += a + " ";
        EXPECT_EQ(run.status, 2) << shown;
        EXPECT_NE(run.err.find("Usage: tessera-cli join"), std::string::npos) << shown;
        // No case names an output, so a join that ran by mistake would write to this default name.
        EXPECT_FALSE(fs::exists(dir.file("OUTPUT.BMP"))) << shown;
    }
}

TEST_F(JoinCommand, InputsFromAListFollowTheArguments)
{
    writeText(dir.file("list.txt"), "green.bmp\nblue.bmp\n");
    // Differs from list.txt only in the missing last line break. Both must give two inputs, so a
    // final break ends a line and does not begin an empty one.
    writeText(dir.file("unended.txt"), "green.bmp\nblue.bmp");
    // Texts with NUL bytes are given with their length, as a string built from the literal alone
    // would stop at the first NUL: blue.bmp, NUL, green.bmp, NUL is 8 + 1 + 9 + 1 = 19 bytes.
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string stdinText;
        std::vector<std::uint32_t> tiles;
    } cases[] = {
        {"a list file", {"--files-from", "list.txt"}, "", {kGreen, kBlue}},
        {"arguments first, wherever the option stands", {"--files-from", "list.txt", "red.bmp"}, "",
         {kRed, kGreen, kBlue}},
        {"last line without a line break", {"--files-from", "unended.txt"}, "", {kGreen, kBlue}},
        {"standard input", {"--files-from", "-"}, "blue.bmp\nred.bmp\n", {kBlue, kRed}},
        {"NUL-ended names", {"red.bmp", "--files-from", "-", "-0"}, std::string("blue.bmp\0green.bmp\0", 19),
         {kRed, kBlue, kGreen}},
        {"NUL-ended, last unended", {"--null", "--files-from", "-"}, std::string("blue.bmp\0green.bmp", 18),
         {kBlue, kGreen}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An output left by the case before would make the join refuse, as standard input here is
        // no terminal and --yes is not given.
        fs::remove(dir.file("out.bmp"));
        auto args = c.args;
        args.insert(args.begin(), {"-o", "out.bmp"});
        const auto run = runJoin(dir, args, Stdin::Text, c.stdinText);
        EXPECT_EQ(run.status, 0) << run.err;
        // Without --wrap the inputs form one row, so there are as many columns as tiles.
        EXPECT_EQ(tileColours("out.bmp", static_cast<int>(c.tiles.size()), 1), c.tiles);
    }
}

// A list that cannot be read, or that holds what no path can be, fails the join as
// any unreadable input does, naming the list and the place in it; a command line that
// names no input at all is a usage error.
TEST_F(JoinCommand, ABadListFailsNamingItsPlaceAndNoListIsAUsageError)
{
    writeText(dir.file("empty.txt"), "");
    writeText(dir.file("gap.txt"), "red.bmp\n\ngreen.bmp\n");
    writeText(dir.file("blank-end.txt"), "red.bmp\n\n");
    writeText(dir.file("nul.txt"), std::string("red.bmp\0green.bmp\0", 18));
    // One byte over the limit of 4095; on Linux a path may take 4096 bytes with its ending NUL.
    writeText(dir.file("long.txt"), "red.bmp\n" + std::string(4096, 'n') + "\n");
    // On Linux a folder can be opened for reading and fails at the first read, which fits the read
    // error expected for it as a list.
    fs::create_directory(dir.file("folder"));
    const std::string cannotRead = "ｽﾄﾘｰﾑからの読み込みｴﾗｰ";
    const struct {
        std::vector<std::string> args;
        std::string stdinText;
        int status;
        std::string problem;  // the first line on standard error
    } cases[] = {
        {{"--files-from", "missing.txt"}, "", 1, "tessera-cli: ﾌｧｲﾙ missing.txt は開けません (No such file or directory)"},
        {{"--files-from", "folder"}, "", 1, "tessera-cli: folder: " + cannotRead + " (Is a directory)"},
        {{"--files-from", "gap.txt"}, "", 1, "tessera-cli: gap.txt: " + cannotRead + " (line 2 is empty)"},
        {{"--files-from", "blank-end.txt"}, "", 1, "tessera-cli: blank-end.txt: " + cannotRead + " (line 2 is empty)"},
        {{"-0", "--files-from", "-"}, std::string("red.bmp\0\0green.bmp", 18), 1,
         "tessera-cli: -: " + cannotRead + " (entry 2 is empty)"},
        {{"--files-from", "nul.txt"}, "", 1,
         "tessera-cli: nul.txt: " + cannotRead + " (line 1 holds a NUL byte; a list of NUL-ended names needs -0)"},
        {{"--files-from", "long.txt"}, "", 1,
         "tessera-cli: long.txt: " + cannotRead + " (line 2 is longer than the 4095 bytes a path may have)"},
        {{"--files-from", "empty.txt", "red.bmp"}, "", 2, "tessera-cli join: the list 'empty.txt' holds no paths"},
        {{"--files-from", "-"}, "", 2, "tessera-cli join: the list on standard input holds no paths"},
        {{"--files-from"}, "", 2, "tessera-cli join: --files-from needs a list: a file, or - for standard input"},
        {{"--files-from", "gap.txt", "--files-from", "nul.txt"}, "", 2, "tessera-cli join: --files-from is given twice"},
        {{"-0", "red.bmp"}, "", 2, "tessera-cli join: -0 applies to the list of --files-from, and none is given"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.problem);
        const auto run = runJoin(dir, c.args, Stdin::Text, c.stdinText);
        EXPECT_EQ(run.status, c.status);
        // With no line break in `err`, find gives npos and substr returns the whole text, so an
        // unended message is compared too.
        EXPECT_EQ(run.err.substr(0, run.err.find('\n')), c.problem);
        // Both sides are true or false: the usage text must be there with status 2 and absent with
        // status 1.
        EXPECT_EQ(run.err.find("Usage: tessera-cli join") != std::string::npos, c.status == 2) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_FALSE(fs::exists(dir.file("OUTPUT.BMP")));
    }
}

// find -print0 | sort -z | tessera-cli join --files-from - -0: names that would break
// a line-based list or a shell word arrive whole and in order.
TEST_F(JoinCommand, NulEndedListsCarryAnyName)
{
    const std::vector<std::pair<std::string, std::uint32_t>> files = {
        {"two words.bmp", kRed},   {"it's \"quoted\".bmp", kGreen}, {"new\nline.bmp", kBlue},
        {" lead and tab\t.bmp", kWhite}, {"-dash.bmp", 0x808080},     {"画像\\1.bmp", 0x123456},
    };
    fs::create_directory(dir.file("odd"));
    for (const auto& [name, colour] : files)
        writeSolid(dir.file("odd/" + name), 4, 2, colour);
    // Every path in the list starts with odd/, so sorting the bare names gives the same order: the
    // leading space, -dash, it's, new, two, and last the name whose first byte is above 0x7F.
    // std::string compares chars as unsigned, which this needs.
    auto sorted = files;
    std::sort(sorted.begin(), sorted.end());  // byte order, as sort -z in the C locale
    std::vector<std::uint32_t> tiles;
    for (const auto& file : sorted)
        tiles.push_back(file.second);

    // find gives the names in no fixed order, hence the sort. A pipeline's status is that of its
    // last command, here the join.
    const auto run = runShell("find odd -name '*.bmp' -print0 | LC_ALL=C sort -z | "
                                  + shellCommand(TESSERA_CLI, {"join", "--files-from", "-", "-0", "-o", "out.bmp"}),
                              dir);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(tileColours("out.bmp", static_cast<int>(tiles.size()), 1), tiles);
}

// Far more inputs than a command line holds. The tiles are 1 x 1 and come from 97
// files listed in turn, so that each pixel tells which list entry went where.
TEST(JoinCommandList, AHundredThousandInputsThroughAList)
{
    TempDir dir;
    // 300 is no multiple of 97: the pixel below input 0 is input 300, from file 300 % 97 = 9, so a
    // picture with shifted rows does not match.
    constexpr int kFiles = 97, kInputs = 100000, kWrap = 300;
    // File 96 gets 0xD121E0, still within 24 bits, so nothing wraps and the 97 colours differ from
    // each other and from white.
    auto colourOf = [](int file) { return static_cast<std::uint32_t>(file * 0x020305 + 0x100000); };
    for (int f = 0; f < kFiles; ++f) {
        BmpSpec recipe;
        recipe.pixels = packRows({{colourOf(f)}}, 24);
        writeFile(dir.file(std::to_string(f) + ".bmp"), buildBmp(recipe));
    }
    std::string list;
    for (int i = 0; i < kInputs; ++i)
        list += std::to_string(i % kFiles) + ".bmp\n";
    writeText(dir.file("list.txt"), list);

    const auto run = runJoin(dir, {"--files-from", "list.txt", "--wrap", std::to_string(kWrap), "--depth", "24",
                                   "-o", "out.bmp"});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto seen = readWithPillow(dir.file("out.bmp"));
    ASSERT_TRUE(seen.ok) << seen.error;
    // Input i is the pixel (i % kWrap, i / kWrap); cells after the last input stay white.
    const PixelView expected{kWrap, (kInputs + kWrap - 1) / kWrap, [&](std::int32_t x, std::int32_t y) {
                                 // The height above is rounded up: 100299 / 300 = 334 rows. The
                                 // last row begins at input 99900, so its first 100 cells are
                                 // filled and the other 200 are white.
                                 const int i = y * kWrap + x;
                                 return i < kInputs ? colourOf(i % kFiles) : kWhite;
                             }};
    EXPECT_TRUE(samePixels(expected, witnessColours(seen)));
}

// Lists long enough to be opened by several threads, a broken input at several places
// with another broken one after it: the first in the list's order is the one reported,
// with its own message, and nothing is written.
TEST(JoinCommandList, TheFirstBrokenInputOfALongListIsTheOneReported)
{
    TempDir dir;
    constexpr int kInputs = 1100;
    for (int i = 0; i < kInputs; ++i)
        writeSolid(dir.file(std::to_string(i) + ".bmp"), 2, 2, kRed);
    writeText(dir.file("text.bmp"), "not a BMP at all");
    writeFile(dir.file("cut.bmp"), bmpWithTableCut());
    fs::create_directory(dir.file("folder.bmp"));
    const struct {
        std::string name;
        std::string err;
    } kinds[] = {
        {"missing.bmp", "tessera-cli: ﾌｧｲﾙ missing.bmp は開けません (No such file or directory)\n"},
        {"folder.bmp", "tessera-cli: ﾌｧｲﾙ folder.bmp は開けません (Is a directory)\n"},
        {"text.bmp", "tessera-cli: text.bmp: ﾋﾞｯﾄﾏｯﾌﾟｲﾒｰｼﾞが不正です.\n"},
        {"cut.bmp", "tessera-cli: cut.bmp: ｽﾄﾘｰﾑからの読み込みｴﾗｰ.\n"},
    };
    int place = 0;
    // The four kinds are taken in turn, so 1024 meets missing.bmp again and 1099 folder.bmp.
    for (const int at : {0, 1, 500, 1023, 1024, 1099}) {
        const auto& kind = kinds[place++ % std::size(kinds)];
        SCOPED_TRACE(kind.name + " at " + std::to_string(at));
        std::string list;
        // The second broken input stands three places after the first. At 1099 that would be 1102,
        // past the end of the list, so there the broken input is the only one and also the last.
        for (int i = 0; i < kInputs; ++i)
            list += (i == at ? kind.name : i == at + 3 ? std::string("also-missing.bmp") : std::to_string(i) + ".bmp") + "\n";
        writeText(dir.file("list.txt"), list);
        const auto run = runJoin(dir, {"--files-from", "list.txt", "-o", "out.bmp"});
        EXPECT_EQ(run.status, 1);
        // The whole text is compared, so a message about also-missing.bmp, alone or added, fails
        // the test.
        EXPECT_EQ(run.err, kind.err);
        EXPECT_EQ(run.out, "");
        EXPECT_FALSE(fs::exists(dir.file("out.bmp")));
    }
}

// Under a limit on open files far below the inputs, the listing keeps what the limit
// leaves and the join opens the rest again: every input lands in its place.
TEST(JoinCommandList, MoreInputsThanTheLimitOnOpenFilesAreJoined)
{
    TempDir dir;
    constexpr int kInputs = 1500, kWrap = 50;
    // The factor is odd, so its multiples stay distinct when cut to 24 bits, which happens from
    // input 223 on. Each of the 1500 inputs thus has its own colour, and two swapped ones show.
    auto colourOf = [](int i) { return static_cast<std::uint32_t>(i * 0x010203 + 0x203040) & 0xFFFFFF; };
    std::string list;
    for (int i = 0; i < kInputs; ++i) {
        BmpSpec recipe;
        recipe.pixels = packRows({{colourOf(i)}}, 24);
        writeFile(dir.file(std::to_string(i) + ".bmp"), buildBmp(recipe));
        list += std::to_string(i) + ".bmp\n";
    }
    writeText(dir.file("list.txt"), list);
    // The limit holds for this shell and what it starts, so the join has to be in the same
    // command. If the limit cannot be set, && keeps the join from running and the status is not 0.
    const auto run = runShell("ulimit -n 512 && " + shellCommand(TESSERA_CLI, {"join", "--files-from", "list.txt",
                                                                              "--wrap", std::to_string(kWrap),
                                                                              "--depth", "24", "-o", "out.bmp"}) +
                                  " </dev/null",
                              dir);
    ASSERT_EQ(run.status, 0) << run.err;
    const auto seen = readWithPillow(dir.file("out.bmp"));
    ASSERT_TRUE(seen.ok) << seen.error;
    // 1500 / 50 is exactly 30 rows, so there are no white cells to allow for.
    const PixelView expected{kWrap, kInputs / kWrap,
                             [&](std::int32_t x, std::int32_t y) { return colourOf(y * kWrap + x); }};
    EXPECT_TRUE(samePixels(expected, witnessColours(seen)));
}

// Runs tessera-cli with standard output a pipe whose reader is gone before it starts,
// SIGPIPE at its default; returns the raw wait status.
int runWithReaderGone(const std::vector<std::string>& args)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    // Closed before the child is started, so the child does not inherit a read end that would keep
    // the pipe usable.
    close(fds[0]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // An ignored signal stays ignored in a new program, so if the test process ignored SIGPIPE,
    // the child would too. The set has no effect without the flag given below.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    // posix_spawn wants pointers to non-const char and a null pointer at the end. The strings
    // belong to `args`, which outlives the call.
    std::vector<char*> argv{const_cast<char*>(TESSERA_CLI)};
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, TESSERA_CLI, &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(fds[1]);
    int status = -1;
    // If the spawn failed there is no child, and the first condition keeps waitpid from being
    // called.
    if (spawned != 0 || waitpid(child, &status, 0) != child)
        return -1;
    return status;
}

TEST_F(JoinCommand, AWrittenJoinSucceedsEvenWhenItsReportCannotBeShown)
{
    // Paths from dir.file are used because runWithReaderGone starts the child in the test's own
    // working folder and does not change to `dir`.
    const std::vector<std::string> args = {"join", "-o", dir.file("out.bmp"), dir.file("red.bmp"),
                                           dir.file("green.bmp")};
    // Writes to /dev/full fail for lack of space. With >&- standard output is closed, so a file
    // opened later may get its descriptor number; the tile check shows that the picture still
    // holds its colours.
    for (const std::string redirect : {">/dev/full", ">&-"}) {
        SCOPED_TRACE(redirect);
        fs::remove(dir.file("out.bmp"));
        const auto run = runShell(shellCommand(TESSERA_CLI, args) + " </dev/null " + redirect, dir);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(tileColours("out.bmp", 2, 1), (std::vector{kRed, kGreen}));
    }
    SCOPED_TRACE("a pipe nobody reads");
    fs::remove(dir.file("out.bmp"));
    // If the run could not be started, the status is -1, which on Linux counts as neither exited
    // nor signalled, so the checks fail and show signal 0.
    const int status = runWithReaderGone(args);
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
    EXPECT_EQ(tileColours("out.bmp", 2, 1), (std::vector{kRed, kGreen}));
}

TEST_F(JoinCommand, HelpAndVersion)
{
    const auto help = runJoin(dir, {"--help"});
    EXPECT_EQ(help.status, 0);
    // With 0 as the place to search from, rfind can match only at the start, so this asks whether
    // the text begins with these words.
    EXPECT_EQ(help.out.rfind("Usage: tessera-cli join", 0), 0u);
    const auto version = runJoin(dir, {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("tessera-cli ", 0), 0u);
    // Here the text is all the command does: if it is lost, the command failed.
    for (const std::string option : {"--help", "--version"}) {
        const auto lost = runShell(shellCommand(TESSERA_CLI, {"join", option}) + " >/dev/full", dir);
        EXPECT_EQ(lost.status, 1) << option;
        EXPECT_EQ(lost.err, "tessera-cli join: cannot write the output: No space left on device\n") << option;
    }
}

}  // namespace
}  // namespace tessera
