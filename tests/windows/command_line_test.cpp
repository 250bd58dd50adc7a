// tessera-cli.exe as a Windows program: the wide command line, Unicode names, binary
// standard input and output, paths on standard error as Windows users write them, and
// Ctrl+Break and a kill leaving nothing behind.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "files/temporary_names.h"
#include "tests/testkit/bmp_builder.h"
#include "tests/testkit/temp_dir.h"
#include "tests/windows/child_process.h"

namespace tessera {
namespace {

using testkit::runCli;
using testkit::wideOf;

std::vector<std::uint8_t> picture(std::int32_t width, std::int32_t height, std::uint32_t colour)
{
    testkit::BmpSpec recipe;
    recipe.width = width;
    recipe.height = height;
    recipe.bitCount = 24;
    std::vector<std::vector<std::uint32_t>> rows(static_cast<std::size_t>(height),
                                                 std::vector<std::uint32_t>(static_cast<std::size_t>(width), colour));
    for (std::size_t y = 0; y < rows.size(); ++y)
        rows[y][y % rows[y].size()] = 0x123456;
    recipe.pixels = testkit::packRows(rows, 24);
    return testkit::buildBmp(recipe);
}

bool hasTemporary(const std::string& folder)
{
    for (const auto& name : testkit::namesIn(folder))
        if (isTemporaryName(name))
            return true;
    return false;
}

// The arguments reach the program in UTF-16, whatever the ANSI code page, and the
// output under a Japanese name holds the same bytes as one under a plain name.
TEST(WindowsCommandLine, UnicodeNamesInArgumentsAndFiles)
{
    testkit::TempDir dir;
    testkit::writeFile(dir.file("画像Ａ.bmp"), picture(5, 3, 0xFF0000));
    testkit::writeFile(dir.file("a.bmp"), picture(5, 3, 0xFF0000));
    testkit::writeFile(dir.file("b.bmp"), picture(5, 3, 0x00FF00));
    const auto unicode = runCli({"join", "--depth", "8", "--palette", "adaptive", "-o", dir.file("出力 結果.bmp"),
                                 dir.file("画像Ａ.bmp"), dir.file("b.bmp")});
    ASSERT_EQ(unicode.exitCode, 0u) << unicode.err;
    const auto plain = runCli({"join", "--depth", "8", "--palette", "adaptive", "-o", dir.file("plain.bmp"),
                               dir.file("a.bmp"), dir.file("b.bmp")});
    ASSERT_EQ(plain.exitCode, 0u) << plain.err;
    EXPECT_EQ(testkit::readFile(dir.file("出力 結果.bmp")), testkit::readFile(dir.file("plain.bmp")));

    const auto probe = runCli({"probe", "画像Ａ.bmp"}, {}, dir.path());
    EXPECT_EQ(probe.exitCode, 0u) << probe.err;
    EXPECT_EQ(probe.out, "画像Ａ.bmp\t5\t3\t24bit\n");  // \n alone: standard output is binary
}

// A list ended by NUL bytes on standard input, with a CR LF and a Ctrl+Z byte in it
// that text mode would have turned or cut short, and NUL-ended records out.
TEST(WindowsCommandLine, StandardInputAndOutputCarryBytesAsTheyAre)
{
    testkit::TempDir dir;
    testkit::writeFile(dir.file("a.bmp"), picture(2, 2, 0));
    testkit::writeFile(dir.file("b.bmp"), picture(3, 1, 0));
    // No Windows name holds a Ctrl+Z: that entry fails, and the list goes on after it.
    const std::string list("a.bmp\0bad\x1a\r\n\0b.bmp\0", 18);
    const auto result = runCli({"probe", "--files-from", "-", "-0"}, list, dir.path());
    EXPECT_EQ(result.exitCode, 1u) << result.err;
    EXPECT_EQ(result.out, std::string("a.bmp\t2\t2\t24bit\0b.bmp\t3\t1\t24bit\0", 32));
    EXPECT_NE(result.err.find("bad\\x1A\\r\\n"), std::string::npos) << result.err;

    const auto lines = runCli({"probe", "--files-from", "-"}, "a.bmp\r\n", dir.path());
    EXPECT_EQ(lines.exitCode, 1u) << "CR is part of the name, as on Linux";
}

TEST(WindowsCommandLine, PathsOnStandardErrorReadAsWindowsUsersWriteThem)
{
    testkit::TempDir dir;
    const std::string missing = dir.path() + "\\sub\\none.bmp";
    const auto result = runCli({"probe", missing});
    EXPECT_EQ(result.exitCode, 1u);
    EXPECT_EQ(result.err.rfind("tessera-cli: ﾌｧｲﾙ " + missing + " は開けません (", 0), 0u) << result.err;
    EXPECT_EQ(result.err.find("\\\\"), std::string::npos) << result.err;
}

// Inputs large enough that the join is still writing when it is stopped.
struct LongJoin {
    testkit::TempDir dir;
    std::vector<std::string> arguments;
    LongJoin()
    {
        const auto tile = picture(2500, 2500, 0x808080);
        arguments = {"join", "--depth", "24", "-o", "out.bmp"};
        for (int i = 0; i < 4; ++i) {
            const auto name = "t" + std::to_string(i) + ".bmp";
            testkit::writeFile(dir.file(name), tile);
            arguments.push_back(name);
        }
    }
    // Waits until the join's temporary output is there, as a user's Ctrl+C would find it.
    bool writing(testkit::RunningCli& cli) const
    {
        for (int i = 0; i < 2000 && cli.wait(0) == STILL_ACTIVE; ++i) {
            if (hasTemporary(dir.path()))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
};

// Ctrl+Break, like Ctrl+C, stops the join as SIGINT does on Linux: exit status 130,
// no output, no temporary. (Ctrl+C cannot be sent to one process group alone: the
// system turns it off in a new group, so the test sends Ctrl+Break, which the same
// handler takes.)
TEST(WindowsCommandLine, CtrlBreakStopsAJoinLeavingNothing)
{
    // The event travels through the console the two processes share: one of its own
    // where the tests run without one.
    if (!::GetConsoleWindow())
        ::AllocConsole();
    LongJoin join;
    testkit::RunningCli cli(join.arguments, join.dir.path());
    if (!join.writing(cli))
        GTEST_SKIP() << "the join ended before it could be stopped";
    if (!::GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, cli.id()))
        GTEST_SKIP() << "no console shared with the join (error " << ::GetLastError()
                     << "); Wine gives a program started without a terminal none";
    const DWORD code = cli.wait(30000);
    EXPECT_EQ(code, 130u);
    EXPECT_FALSE(hasTemporary(join.dir.path()));
    const auto names = testkit::namesIn(join.dir.path());
    EXPECT_EQ(std::count(names.begin(), names.end(), "out.bmp"), 0);
}

// A join killed outright (TerminateProcess, as the task manager ends it) leaves its
// marked temporary; the next join into the same folder removes it once it has lain a
// minute (here: backdated), and leaves the other program's file of the same form.
TEST(WindowsCommandLine, WhatAKilledJoinLeftIsSweptByTheNext)
{
    LongJoin join;
    {
        testkit::RunningCli cli(join.arguments, join.dir.path());
        if (!join.writing(cli))
            GTEST_SKIP() << "the join ended before it could be killed";
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_TRUE(::TerminateProcess(cli.handle(), 9));
        cli.wait(INFINITE);
    }
    std::string left;
    for (const auto& name : testkit::namesIn(join.dir.path()))
        if (isTemporaryName(name))
            left = name;
    ASSERT_FALSE(left.empty());
    HANDLE file = ::CreateFileW(wideOf(join.dir.file(left)).c_str(), FILE_WRITE_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    FILETIME past{};
    ::GetSystemTimeAsFileTime(&past);
    ULARGE_INTEGER t{{past.dwLowDateTime, past.dwHighDateTime}};
    t.QuadPart -= 120ull * 10'000'000;
    past = {t.LowPart, t.HighPart};
    ::SetFileTime(file, nullptr, nullptr, &past);
    ::CloseHandle(file);

    testkit::writeFile(join.dir.file("a.bmp"), picture(2, 2, 0));
    const auto next = runCli({"join", "-o", "small.bmp", "a.bmp"}, {}, join.dir.path());
    EXPECT_EQ(next.exitCode, 0u) << next.err;
    EXPECT_FALSE(hasTemporary(join.dir.path()));
}

}  // namespace
}  // namespace tessera
