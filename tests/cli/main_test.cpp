// What tessera-cli does before and after its commands: its own help, and the last
// word on failures that no command foresaw.
#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/testkit/bmp_builder.h"
#include "tests/testkit/shell.h"
#include "tests/testkit/temp_dir.h"

namespace tessera {
namespace {

using namespace testkit;

TEST(CommandLine, ItsOwnTextIsItsResult)
{
    TempDir dir;
    const struct {
        std::string args;
        std::string redirect;
        int status;
    } cases[] = {
        {"--help", "", 0},
        {"--version", "", 0},
        {"--help", ">/dev/full", 1},
        {"--version", ">/dev/full", 1},
        {"--version", ">&-", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args + " " + c.redirect);
        const auto run = runShell(shellCommand(TESSERA_CLI, {c.args}) + " " + c.redirect, dir);
        EXPECT_EQ(run.status, c.status);
        if (c.status == 0)
            EXPECT_EQ(run.err, "");
        else
            EXPECT_EQ(run.err.rfind("tessera-cli: cannot write the output: ", 0), 0u) << run.err;
    }
}

// The columns a line takes on a terminal, one a character: the help is ASCII.
std::size_t columnsOf(const std::string& line)
{
    return static_cast<std::size_t>(
        std::count_if(line.begin(), line.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// help2man and an 80-column terminal show the help as it is written only when no line
// is wider.
TEST(CommandLine, EveryHelpFitsEightyColumns)
{
    TempDir dir;
    for (const std::vector<std::string> args : {std::vector<std::string>{"--help"}, {"join", "--help"},
                                                 {"split", "--help"}, {"probe", "--help"}}) {
        SCOPED_TRACE(args.front());
        const auto run = runShell(shellCommand(TESSERA_CLI, args), dir);
        ASSERT_EQ(run.status, 0) << run.err;
        ASSERT_GT(run.out.size(), 200u);
        std::istringstream lines(run.out);
        for (std::string line; std::getline(lines, line);)
            EXPECT_LE(columnsOf(line), 80u) << line;
    }
}

// With too little address space for a second thread's stack, a join that shares the
// conversion of a large piece with that thread (a tile of 512 x 512 into 8 bits) cannot
// run; whatever it meets, the program must end with a message and status 1, not abort.
TEST(CommandLine, AnUnforeseenFailureEndsWithAMessageAndStatusOne)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's runtime needs more address space than the limit leaves";
#endif
    TempDir dir;
    constexpr int kSide = 512;
    writeFile(dir.file("a.bmp"), buildBmp({.width = kSide, .height = kSide,
                                           .pixels = std::vector<std::uint8_t>(std::size_t{kSide} * kSide * 3)}));
    const auto run = runShell(
        "ulimit -v 8000 && " + shellCommand(TESSERA_CLI, {"join", "--depth", "8", "-o", "out.bmp", "a.bmp", "a.bmp"}),
        dir);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    ASSERT_FALSE(run.err.empty());
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;  // one line
}

}  // namespace
}  // namespace tessera
