// tessera-cli join's sheet options run as a real process on real files: the layouts
// as Pillow sees them, the tile map beside them, and the usage errors.
#include <filesystem>
#include <cstdio>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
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

// Standard input is empty, so a command that asked a question would read end of file at once and
// not wait for an answer. The names in args are relative to dir, the folder the tests then look
// in.
ShellRun runCli(const TempDir& dir, const std::vector<std::string>& args)
{
    return runShell(shellCommand(TESSERA_CLI, args) + " </dev/null", dir);
}

void writeText(const std::string& path, const std::string& text)
{
    writeFile(path, {text.begin(), text.end()});
}

// The letters the pictures below are drawn in.
const std::map<char, std::uint32_t> kColours{
    {'R', 0xFF0000}, {'G', 0x00FF00}, {'B', 0x0000FF}, {'Y', 0xFFFF00}, {'C', 0x00FFFF},
    {'.', 0xFFFFFF}, {'k', 0x000000}, {'m', 0xFF00FF},
};

// A 2 x 1 tile of one colour.
void writeTile(const std::string& path, char colour)
{
    BmpSpec recipe;
    recipe.width = 2;
    recipe.height = 1;
    recipe.pixels = packRows({{kColours.at(colour), kColours.at(colour)}}, 24);
    writeFile(path, buildBmp(recipe));
}

// The picture at `path` drawn in those letters, a line per row, '?' for another colour.
std::string drawn(const std::string& path)
{
    const auto seen = readWithPillow(path);
    // A refusal comes back as the picture itself: it equals no expected drawing, so the comparison
    // fails and prints Pillow's reason.
    if (!seen.ok)
        return "Pillow refused it: " + seen.error;
    std::string picture;
    for (int y = 0; y < seen.height; ++y) {
        for (int x = 0; x < seen.width; ++x) {
            char letter = '?';
            for (const auto& [c, rgb] : kColours)
                if (seen.pixel(x, y) == rgb)
                    letter = c;
            picture += letter;
        }
        picture += '\n';
    }
    return picture;
}

class SheetOptions : public ::testing::Test {
protected:
    TempDir dir;
    // The first letter of a name is the colour of its tile, and the order here is the order the
    // tiles are joined in, so pictures and map records can both be checked from this list.
    std::vector<std::string> tiles{"R.bmp", "G.bmp", "B.bmp", "Y.bmp", "C.bmp"};
    void SetUp() override
    {
        for (const auto& t : tiles)
            writeTile(dir.file(t), t[0]);
    }
};

// Runs each set of options through one join and checks the sheet against its drawing, then looks
// up the places in the map in that same expected drawing, so sheet and map cannot pass by agreeing
// on a wrong layout.
TEST_F(SheetOptions, LayoutsByCellColourAndByTheMap)
{
    // The first picture is 1 + 2 + 1 + 2 + 1 = 7 pixels wide, and the last of its six cells has no
    // tile and shows the background. By columns, five tiles at two to a row still make three rows,
    // so R, G and B go down the first column and Y and C down the second.
    const struct {
        std::vector<std::string> options;
        std::string picture;
    } cases[] = {
        {{"--wrap", "2", "--margin", "1", "--spacing", "1"},
         ".......\n"
         ".RR.GG.\n"
         ".......\n"
         ".BB.YY.\n"
         ".......\n"
         ".CC....\n"
         ".......\n"},
        {{"--wrap", "2", "--order", "columns", "--spacing", "2", "--background", "black"},
         "RRkkYY\n"
         "kkkkkk\n"
         "kkkkkk\n"
         "GGkkCC\n"
         "kkkkkk\n"
         "kkkkkk\n"
         "BBkkkk\n"},
        // 12 pixels hold three tiles with spacing 1 and margin 1 (10 pixels), not four.
        {{"--max-width", "12", "--margin", "1", "--spacing", "1", "--background", "#FF00FF"},
         "mmmmmmmmmm\n"
         "mRRmGGmBBm\n"
         "mmmmmmmmmm\n"
         "mYYmCCmmmm\n"
         "mmmmmmmmmm\n"},
        {{"--max-width", "6", "--order", "columns"},
         "RRBBCC\n"  // five tiles, three to a row: two rows, filled down then across
         "GGYY..\n"},
        // The rows of a top-down file and a fill at 8 bits of the standard table.
        {{"--wrap", "3", "--rows", "top-down", "--depth", "8", "--margin", "1", "--background", "red"},
         "RRRRRRRR\n"
         "RRRGGBBR\n"
         "RYYCCRRR\n"
         "RRRRRRRR\n"},
        {{"--wrap", "3", "--depth", "8", "--rle", "--margin", "1", "--background", "red"},
         "RRRRRRRR\n"
         "RRRGGBBR\n"
         "RYYCCRRR\n"
         "RRRRRRRR\n"},
        {{"--wrap", "3", "--depth", "4", "--spacing", "1", "--background", "blue", "--dither"},
         "RRBGGBBB\n"
         "BBBBBBBB\n"
         "YYBCCBBB\n"},
    };
    for (const auto& c : cases) {
        // The cases share one folder and the same two output names, so from the second case on
        // --yes is needed to replace them.
        auto args = std::vector<std::string>{"join", "--map", "map.csv", "--yes", "-o", "out.bmp"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), tiles.begin(), tiles.end());
        const auto run = runCli(dir, args);
        const std::string name = ::testing::PrintToString(c.options);
        // Stops here on failure, since the files of the case before would otherwise be read as
        // this one's.
        ASSERT_EQ(run.status, 0) << name << run.err;
        EXPECT_EQ(drawn(dir.file("out.bmp")), c.picture) << name;

        // Every record of the map names the tile found at its place.
        const auto map = readFile(dir.file("map.csv"));
        std::istringstream lines(std::string(map.begin(), map.end()));
        std::string line;
        std::getline(lines, line);
        EXPECT_EQ(line, "path,index,x,y,width,height");
        // Reads words, not lines: each record comes out whole because these tile names have no
        // white space.
        const auto lines_ = std::vector<std::string>(std::istream_iterator<std::string>(lines), {});
        ASSERT_EQ(lines_.size(), tiles.size()) << name;
        std::vector<std::string> rows;
        // Cuts the drawing at its line breaks. Each picture must end in one: without it find would
        // give npos, end + 1 would wrap to 0 and the loop would start again from the first row.
        for (std::size_t r = 0, at = 0; at < c.picture.size(); ++r) {
            const auto end = c.picture.find('\n', at);
            rows.push_back(c.picture.substr(at, end - at));
            at = end + 1;
        }
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            char path[32];
            int index = 0, x = 0, y = 0, w = 0, h = 0;
            ASSERT_EQ(std::sscanf(lines_[i].c_str(), "%31[^,],%d,%d,%d,%d,%d", path, &index, &x, &y, &w, &h), 6);
            EXPECT_EQ(std::string(path), tiles[i]);
            EXPECT_EQ(index, static_cast<int>(i));
            EXPECT_EQ(w, 2);
            EXPECT_EQ(h, 1);
            // Guards the index in the next check; a negative y turns into a huge unsigned number
            // and fails here too.
            ASSERT_LT(static_cast<std::size_t>(y), rows.size()) << name;
            // y counts from the top row as shown, also for the file stored top-down. In the first
            // case Y.bmp lies at x 4, y 3: row 3 is ".BB.YY." and its two letters from 4 are "YY".
            EXPECT_EQ(rows[y].substr(x, 2), std::string(2, tiles[i][0])) << name << " " << lines_[i];
        }
    }
}

TEST_F(SheetOptions, MapsInJsonAndCsvKeepEveryPathReadable)
{
    // Names with a comma, a quote, a backslash and a line break.
    const std::vector<std::string> names{"a,b.bmp", "q\"uote.bmp", "back\\slash.bmp", "new\nline.bmp"};
    for (const auto& n : names)
        writeTile(dir.file(n), 'R');
    auto args = std::vector<std::string>{"join", "--map", "map.json", "-o", "out.bmp"};
    args.insert(args.end(), names.begin(), names.end());
    ASSERT_EQ(runCli(dir, args).status, 0);
    // Index 2 is the map's name only until --yes goes in ahead of it, so the name is changed
    // first. The second run needs --yes because the first left out.bmp.
    args[2] = "map.csv";
    args.insert(args.begin() + 1, "--yes");
    ASSERT_EQ(runCli(dir, args).status, 0);
    // Python's own readers as witnesses of both files.
    const auto check = runShell(
        "/usr/bin/python3 -c 'import json,csv,sys\n"
        "j=json.load(open(\"map.json\"))\n"
        "c=list(csv.DictReader(open(\"map.csv\",newline=\"\")))\n"
        "print(repr([(t[\"path\"],t[\"index\"],t[\"x\"],t[\"y\"]) for t in j]))\n"
        "print(repr([(t[\"path\"],int(t[\"index\"]),int(t[\"x\"]),int(t[\"y\"])) for t in c]))'",
        dir);
    ASSERT_EQ(check.status, 0) << check.err;
    // Python's repr of the tuples, its escapes escaped again for C++. Four tiles 2 wide in one row
    // start at x 0, 2, 4 and 6.
    const std::string expected =
        "[('a,b.bmp', 0, 0, 0), ('q\"uote.bmp', 1, 2, 0), ('back\\\\slash.bmp', 2, 4, 0), ('new\\nline.bmp', 3, 6, 0)]\n";
    // One line from each reader. The JSON numbers are printed unconverted, so a number written as
    // a string would show in quotes and differ, while the CSV fields go through int first.
    EXPECT_EQ(check.out, expected + expected);
}

TEST_F(SheetOptions, AMapIsWrittenOnlyWithItsSheetAndReplacedOnlyWithYes)
{
    writeText(dir.file("old.json"), "old");
    // Not replaced without --yes: nothing written, the sheet neither.
    auto run = runCli(dir, {"join", "--map", "old.json", "-o", "out.bmp", "R.bmp"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("old.json exists; not replaced without --yes"), std::string::npos) << run.err;
    EXPECT_EQ(readFile(dir.file("old.json")), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.bmp")));

    // A join that fails leaves no map.
    run = runCli(dir, {"join", "--map", "new.csv", "-o", "out.bmp", "R.bmp", "missing.bmp"});
    EXPECT_EQ(run.status, 1);
    EXPECT_FALSE(std::filesystem::exists(dir.file("new.csv")));
    // Counting the names also catches a temporary file left behind by either run.
    EXPECT_EQ(namesIn(dir.path()).size(), tiles.size() + 1) << "only the tiles and old.json";
}

TEST_F(SheetOptions, OptionsThatCannotBeServedAreUsageErrorsWithNothingWritten)
{
    const struct {
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {{"--margin", "-1"}, "--margin takes a number from 0 to 2147483647, not '-1'"},
        {{"--spacing", "2x"}, "--spacing takes a number from 0 to 2147483647, not '2x'"},
        {{"--background", "#12345"}, "--background takes #RRGGBB or a colour name"},
        {{"--background", "mauve"}, "--background takes #RRGGBB or a colour name"},
        {{"--order", "diagonal"}, "--order takes rows or columns, not 'diagonal'"},
        {{"--map", "map.txt"}, "--map names a .json or a .csv file, not 'map.txt'"},
        {{"--rows", "sideways"}, "--rows takes bottom-up or top-down, not 'sideways'"},
        {{"--max-width", "0"}, "--max-width takes a number from 1 to 2147483647, not '0'"},
        {{"--wrap", "2", "--max-width", "100"}, "--max-width and --wrap both give the tiles to a row"},
        // A tile 2 wide with a margin of 2 on either side needs 6 pixels.
        {{"--max-width", "5", "--margin", "2"}, "--max-width 5 holds no tile 2 pixels wide with a margin of 2"},
        {{"--margin"}, "--margin needs a value"},
        {{"--rle"}, "--rle writes run-length data at 8 or 4 bits, not at 32"},
        {{"--rle", "--depth", "24"}, "--rle writes run-length data at 8 or 4 bits, not at 24"},
        {{"--rle", "--depth", "8", "--rows", "top-down"}, "--rle and --rows top-down: run-length data is stored"},
    };
    for (const auto& c : cases) {
        auto args = std::vector<std::string>{"join", "-o", "out.bmp", "--map", "out.json"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // An option given alone must stay last on the line: with tiles after it, --margin would
        // take R.bmp as its value. --rle alone is refused for its depth although no tile is given.
        if (c.args.size() > 1)
            args.insert(args.end(), tiles.begin(), tiles.end());
        const auto run = runCli(dir, args);
        const std::string name = ::testing::PrintToString(c.args);
        EXPECT_EQ(run.status, 2) << name;
        // Position 0 means that the message starts with this text; what follows is left open, so
        // says can be a shortened message.
        EXPECT_EQ(run.err.find("tessera-cli join: " + c.says), 0u) << name << ": " << run.err;
        EXPECT_EQ(namesIn(dir.path()).size(), tiles.size()) << name << ": nothing written";
    }
}

}  // namespace
}  // namespace tessera
