// tessera-cli probe run as a real process on real files.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <vector>

#include <gtest/gtest.h>

#include "tests/testkit/bmp_builder.h"
#include "tests/testkit/shell.h"
#include "tests/testkit/temp_dir.h"

namespace tessera {
namespace {

using namespace testkit;

// Runs `tessera-cli probe ARGS` inside `dir`, so that relative paths stay as given.
ShellRun runProbe(const TempDir& dir, const std::vector<std::string>& args)
{
    std::vector<std::string> words{"probe"};
    words.insert(words.end(), args.begin(), args.end());
    return runShell(shellCommand(TESSERA_CLI, words) + " </dev/null", dir);
}

TEST(ProbeCommand, PrintsTheListTextsAndReportsFailures)
{
    TempDir dir;
    BmpSpec rgb;
    rgb.width = 3, rgb.height = -2;
    writeFile(dir.file("a.bmp"), buildBmp(rgb));
    BmpSpec mono;
    mono.width = 640, mono.height = 480, mono.bitCount = 1, mono.table.resize(2);
    writeFile(dir.file("画像 1.bmp"), buildBmp(mono));
    writeFile(dir.file("-dash.bmp"), buildBmp(rgb));
    writeFile(dir.file("empty.bmp"), {});
    const std::string text = "plain text, not a bitmap\n";
    writeFile(dir.file("text.bmp"), {text.begin(), text.end()});

    const std::string aLine = "a.bmp\t3\t2\t24bit\n";
    const std::string invalid = "ﾋﾞｯﾄﾏｯﾌﾟｲﾒｰｼﾞが不正です.\n";
    const struct {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::string out;
        std::string err;
    } cases[] = {
        {"one file", {"a.bmp"}, 0, aLine, ""},
        {"path kept as given", {"./a.bmp", "画像 1.bmp"}, 0, "./a.bmp\t3\t2\t24bit\n画像 1.bmp\t640\t480\t 1bit\n", ""},
        {"empty file", {"empty.bmp"}, 0, "empty.bmp\t0\t0\tDevice\n", ""},
        {"a failure in the middle", {"a.bmp", "text.bmp", "a.bmp"}, 1, aLine + aLine, invalid},
        {"missing file", {"missing.bmp"}, 1, "", "ﾌｧｲﾙ missing.bmp は開けません.\n"},
        {"a folder", {"."}, 1, "", "ﾌｧｲﾙ . は開けません.\n"},
        {"every failure reported", {"text.bmp", "missing.bmp"}, 1, "",
         invalid + "ﾌｧｲﾙ missing.bmp は開けません.\n"},
        {"file named like an option after --", {"--", "-dash.bmp"}, 0, "-dash.bmp\t3\t2\t24bit\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto run = runProbe(dir, c.args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
    }
}

TEST(ProbeCommand, ExplainsItsUse)
{
    TempDir dir;
    const struct {
        const char* name;
        std::vector<std::string> args;
        int status;
        bool usageOnStdout;
    } cases[] = {
        {"help", {"--help"}, 0, true},
        {"help among files", {"a.bmp", "--help"}, 0, true},
        {"no file", {}, 2, false},
        {"unknown option", {"--depth"}, 2, false},
        {"only --", {"--"}, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto run = runProbe(dir, c.args);
        EXPECT_EQ(run.status, c.status);
        const auto& usageStream = c.usageOnStdout ? run.out : run.err;
        EXPECT_NE(usageStream.find("Usage: tessera-cli probe FILE..."), std::string::npos) << usageStream;
        EXPECT_EQ((c.usageOnStdout ? run.err : run.out), "");
    }
}

}  // namespace
}  // namespace tessera
