// tessera-cli split run as a real process: a join split again gives back its inputs,
// and the split of those joined again gives back the sheet, byte for byte; usage
// errors and existing files leave everything as it was.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "files/temporary_names.h"
#include "tests/testkit/bmp_builder.h"
#include "tests/testkit/pixels.h"
#include "tests/testkit/shell.h"
#include "tests/testkit/temp_dir.h"
#include "tests/testkit/witness.h"

namespace tessera {
namespace {

using namespace testkit;

ShellRun runCli(const TempDir& dir, const std::vector<std::string>& args)
{
    return runShell(shellCommand(TESSERA_CLI, args) + " </dev/null", dir);
}

std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more)
{
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

class SplitCommand : public ::testing::Test {
protected:
    TempDir dir;
    std::vector<std::string> inputs;
    void SetUp() override
    {
        // Seven 5 x 3 tiles of many colours each: odd widths start cells inside bytes.
        for (int t = 0; t < 7; ++t) {
            std::vector<std::vector<std::uint32_t>> rows;
            for (int y = 0; y < 3; ++y) {
                rows.emplace_back();
                for (int x = 0; x < 5; ++x)
                    rows.back().push_back(static_cast<std::uint32_t>((t * 97 + x * 51) & 0xFF) << 16 |
                                          static_cast<std::uint32_t>((y * 85 + t * 13) & 0xFF) << 8 |
                                          static_cast<std::uint32_t>((x * y * 40 + t * 31) & 0xFF));
            }
            BmpSpec recipe;
            recipe.width = 5;
            recipe.height = 3;
            recipe.pixels = packRows(rows, 24);
            inputs.push_back("in" + std::to_string(t) + ".bmp");
            writeFile(dir.file(inputs.back()), buildBmp(recipe));
        }
    }
};

TEST_F(SplitCommand, SplitUndoesJoinAndJoinUndoesSplit)
{
    const struct {
        std::vector<std::string> depth;  // join's options alone
        std::vector<std::string> layout;  // both commands'
    } cases[] = {
        {{"--depth", "24"}, {"--margin", "2", "--spacing", "1"}},
        {{"--depth", "32"}, {"--order", "columns"}},
        {{"--depth", "16"}, {"--spacing", "3"}},
        {{"--depth", "8", "--palette", "adaptive"}, {"--margin", "1", "--spacing", "2", "--order", "columns"}},
        {{"--depth", "4"}, {"--margin", "1", "--spacing", "1"}},
        {{"--depth", "1"}, {"--spacing", "2"}},
    };
    for (const auto& c : cases) {
        const std::string name = ::testing::PrintToString(c.depth) + ::testing::PrintToString(c.layout);
        auto join = with({"join", "--yes", "--wrap", "3", "--background", "#203040", "-o", "sheet.bmp"}, c.depth);
        join = with(with(join, c.layout), inputs);
        ASSERT_EQ(runCli(dir, join).status, 0) << name;
        std::filesystem::remove_all(dir.file("tiles"));
        std::filesystem::create_directory(dir.file("tiles"));
        // Seven tiles three to a row: nine cells, the last two (or, by columns, one) empty.
        const auto split = with({"split", "sheet.bmp", "--tile", "5x3", "-o", "tiles/t%d.bmp", "--skip-empty"},
                                c.layout);
        const auto run = runCli(dir, split);
        ASSERT_EQ(run.status, 0) << name << run.err;
        EXPECT_EQ(namesIn(dir.file("tiles")).size(), 7u) << name;

        // The depth, the masks and the colour table: the bytes between the headers and the pixels.
        const auto tableOf = [](const std::vector<std::uint8_t>& file) {
            std::vector<std::uint8_t> bytes(file.begin() + 28, file.begin() + 30);
            bytes.insert(bytes.end(), file.begin() + 54, file.begin() + le32(file, 10));
            return bytes;
        };
        const auto sheet = readFile(dir.file("sheet.bmp"));
        std::vector<std::string> tiles;
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            tiles.push_back("tiles/t" + std::to_string(i) + ".bmp");
            const auto tile = readFile(dir.file(tiles.back()));
            EXPECT_EQ(tableOf(tile), tableOf(sheet)) << name;
            // Pillow sees in a tile what it sees in its input joined alone (two tiles
            // suffice: one starts at the margin, one past cells and spacing).
            if (i != 0 && i != 4)
                continue;
            const auto alone = with(with({"join", "--yes", "-o", "alone.bmp"}, c.depth), {inputs[i]});
            ASSERT_EQ(runCli(dir, alone).status, 0);
            EXPECT_TRUE(samePixels(witnessColours(readWithPillow(dir.file("alone.bmp"))),
                                   witnessColours(readWithPillow(dir.file(tiles.back())))))
                << name << ", tile " << i;
        }
        // The tiles joined as the sheet was give the sheet's bytes.
        auto again = with({"join", "--yes", "--wrap", "3", "--background", "#203040", "-o", "again.bmp"}, c.depth);
        again = with(with(again, c.layout), tiles);
        ASSERT_EQ(runCli(dir, again).status, 0) << name;
        EXPECT_EQ(readFile(dir.file("again.bmp")), readFile(dir.file("sheet.bmp"))) << name;
    }
}

TEST_F(SplitCommand, WhatCannotBeServedIsAUsageErrorWithNothingWritten)
{
    ASSERT_EQ(runCli(dir, with({"join", "--wrap", "3", "-o", "sheet.bmp"}, inputs)).status, 0);  // 15 x 9
    const struct {
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {{"sheet.bmp", "--tile", "4x3"},
         "--tile 4x3: a sheet of 15 x 9 pixels is not a whole number of such cells with a margin of 0 and "
         "spacing of 0"},
        {{"sheet.bmp", "--tile", "5x3", "--margin", "1"}, "--tile 5x3: a sheet of 15 x 9 pixels is not a whole"},
        {{"sheet.bmp"}, "--tile WxH is needed"},
        {{"--tile", "5x3"}, "no SHEET given"},
        {{"sheet.bmp", "sheet.bmp", "--tile", "5x3"}, "one SHEET is split at a time"},
        {{"sheet.bmp", "--tile", "5"}, "--tile takes WIDTHxHEIGHT"},
        {{"sheet.bmp", "--tile", "0x3"}, "--tile takes WIDTHxHEIGHT"},
        {{"sheet.bmp", "--tile", "5x3", "-o", "t.bmp"}, "-o 't.bmp' has no number field"},
        {{"sheet.bmp", "--tile", "5x3", "-o", "t%s.bmp"}, "-o 't%s.bmp' has a % field that is not a number field"},
        {{"sheet.bmp", "--tile", "5x3", "-o", "t%n.bmp"}, "-o 't%n.bmp' has a % field that is not a number field"},
        {{"sheet.bmp", "--tile", "5x3", "-o", "t%d_%d.bmp"}, "-o 't%d_%d.bmp' has more than one number field"},
        {{"sheet.bmp", "--tile", "5x3", "-o", "t%.3d.bmp"}, "-o 't%.3d.bmp' has a % field that is not"},
        {{"sheet.bmp", "--tile", "5x3", "-o", "t%99999d.bmp"}, "-o 't%99999d.bmp' asks for a field wider"},
        {{"sheet.bmp", "--tile", "5x3", "-o", "t%"}, "-o 't%' ends in a lone %"},
        {{"sheet.bmp", "--tile", "5x3", "--order", "spiral"}, "--order takes rows or columns"},
    };
    const auto before = namesIn(dir.path());
    for (const auto& c : cases) {
        const auto run = runCli(dir, with({"split"}, c.args));
        const std::string name = ::testing::PrintToString(c.args);
        EXPECT_EQ(run.status, 2) << name;
        EXPECT_EQ(run.err.find("tessera-cli split: " + c.says), 0u) << name << ": " << run.err;
        EXPECT_EQ(namesIn(dir.path()), before) << name;
    }
}

TEST_F(SplitCommand, PatternsNumberTheFilesAndExistingOnesWaitForYes)
{
    ASSERT_EQ(runCli(dir, with({"join", "--wrap", "3", "-o", "sheet.bmp"}, inputs)).status, 0);
    ASSERT_EQ(runCli(dir, {"split", "sheet.bmp", "--tile", "5x3", "-o", "100%%_%-3d|%03u.bmp"}).status, 2)
        << "one field only";
    ASSERT_EQ(runCli(dir, {"split", "sheet.bmp", "--tile", "5x3", "-o", "100%%_%-3d.bmp"}).status, 0);
    EXPECT_TRUE(std::filesystem::exists(dir.file("100%_0  .bmp")));
    EXPECT_TRUE(std::filesystem::exists(dir.file("100%_8  .bmp")));
    ASSERT_EQ(runCli(dir, {"split", "sheet.bmp", "--tile", "5x3", "-o", "z%04d.bmp"}).status, 0);
    EXPECT_TRUE(std::filesystem::exists(dir.file("z0008.bmp")));

    // One tile there already: without --yes nothing is written, and it stays.
    writeFile(dir.file("z0004.bmp"), {'o', 'l', 'd'});
    std::filesystem::remove(dir.file("z0000.bmp"));
    const auto run = runCli(dir, {"split", "sheet.bmp", "--tile", "5x3", "-o", "z%04d.bmp"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("z0001.bmp exists; not replaced without --yes"), std::string::npos) << run.err;
    EXPECT_EQ(readFile(dir.file("z0004.bmp")), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
    EXPECT_FALSE(std::filesystem::exists(dir.file("z0000.bmp")));
    EXPECT_EQ(runCli(dir, {"split", "sheet.bmp", "--tile", "5x3", "-o", "z%04d.bmp", "--yes"}).status, 0);
    EXPECT_EQ(readFile(dir.file("z0004.bmp")), readFile(dir.file("100%_4  .bmp")));
}

// Where the file system has no links, a tile's name is reserved by a small file until
// the tile takes it; one a split killed outright left is no tile, and the next split
// takes the name without asking. A reservation whose writer still holds its temporary
// file is another split's, and waits for --yes like any file.
TEST_F(SplitCommand, ANameAKilledSplitReservedIsTakenWithoutAsking)
{
    ASSERT_EQ(runCli(dir, with({"join", "--wrap", "3", "-o", "sheet.bmp"}, inputs)).status, 0);
    const auto reservation = [](const std::string& temporary) {
        const auto text = reservationOf(temporary);
        return std::vector<std::uint8_t>(text.begin(), text.end());
    };
    writeFile(dir.file("t0002.bmp"), reservation(temporaryName()));  // its writer is gone
    ASSERT_EQ(runCli(dir, {"split", "sheet.bmp", "--tile", "5x3", "-o", "t%04d.bmp"}).status, 0);
    ASSERT_EQ(runCli(dir, {"split", "sheet.bmp", "--tile", "5x3", "-o", "v%04d.bmp"}).status, 0);
    EXPECT_EQ(readFile(dir.file("t0002.bmp")), readFile(dir.file("v0002.bmp")));

    const std::string held = temporaryName();
    writeFile(dir.file(held), {});
    const int writer = ::open(dir.file(held).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::flock(writer, LOCK_EX), 0);
    writeFile(dir.file("u0002.bmp"), reservation(held));
    const auto run = runCli(dir, {"split", "sheet.bmp", "--tile", "5x3", "-o", "u%04d.bmp"});
    ::close(writer);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("u0002.bmp exists; not replaced without --yes"), std::string::npos) << run.err;
    EXPECT_EQ(readFile(dir.file("u0002.bmp")), reservation(held));
}

// SIGINT, SIGTERM and SIGHUP while the tiles are written, by several writers where
// the folder's file system gains from them (unnamed files), or by one where files get
// temporary names: the split stops with 128 + the signal, the tiles named by then are
// complete, and nothing else is left, whichever thread made it.
TEST_F(SplitCommand, StoppedBySignalLeavesOnlyCompleteTiles)
{
    if (std::system("strace -f -o /dev/null true >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "strace cannot trace here";
    // 16 x 16 cells of 2 x 2 at 24 bits.
    std::vector<std::vector<std::uint32_t>> rows(32, std::vector<std::uint32_t>(32));
    for (std::uint32_t y = 0; y < 32; ++y)
        for (std::uint32_t x = 0; x < 32; ++x)
            rows[y][x] = (x * 7919 + y * 104729) & 0xFFFFFF;
    BmpSpec recipe;
    recipe.width = 32;
    recipe.height = 32;
    recipe.pixels = packRows(rows, 24);
    writeFile(dir.file("sheet.bmp"), buildBmp(recipe));
    std::filesystem::create_directory(dir.file("whole"));
    ASSERT_EQ(runCli(dir, {"split", "sheet.bmp", "--tile", "2x2", "-o", "whole/%d.bmp"}).status, 0);

    const struct {
        const char* signal;
        int number;
        const char* moment;  // the writing thread's call that the signal comes with
        bool temporaryNames;
    } cases[] = {
        {"SIGINT", 2, "linkat:when=20", false},   // while a tile is named: that waits for it
        {"SIGTERM", 15, "pwrite64:when=20", false},
        {"SIGHUP", 1, "pwrite64:when=20", true},
    };
    for (const auto& c : cases) {
        const std::string shown = std::string(c.signal) + " at " + c.moment + (c.temporaryNames ? ", named" : "");
        std::filesystem::remove_all(dir.file("t"));
        std::filesystem::create_directory(dir.file("t"));
        const std::string call = std::string(c.moment).substr(0, std::string(c.moment).find(':'));
        std::string command = "strace -f -qq -o /dev/null -e trace=" + call + " -e inject=" + c.moment +
                              ":signal=" + c.signal + " " +
                              shellCommand(TESSERA_CLI, {"split", "sheet.bmp", "--tile", "2x2", "-o", "t/%d.bmp"}) +
                              " </dev/null";
        if (c.temporaryNames)
            command = "LD_PRELOAD=" + shellQuote(TESSERA_NO_UNNAMED_FILES) + " " + command;
        const auto run = runShell("ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0:detect_leaks=0 " +
                                      command,
                                  dir);
        EXPECT_EQ(run.status, 128 + c.number) << shown << ": " << run.err;
        const auto names = namesIn(dir.file("t"));
        EXPECT_LT(names.size(), 256u) << shown << ": the signal came after the split";
        for (const auto& name : names)
            EXPECT_EQ(readFile(dir.file("t/" + name)), readFile(dir.file("whole/" + name))) << shown << ": " << name;
    }
}

}  // namespace
}  // namespace tessera
