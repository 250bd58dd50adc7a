// tessera-cli probe run as a real process on real files.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "tests/testkit/bmp_builder.h"
#include "tests/testkit/shell.h"
#include "tests/testkit/temp_dir.h"

namespace tessera {
namespace {

using namespace testkit;

// Runs `tessera-cli probe ARGS` inside `dir`, so that relative paths stay as given,
// with standard input /dev/null or a file holding `stdinText`.
ShellRun runProbe(const TempDir& dir, const std::vector<std::string>& args, const std::string& stdinText = "",
                  const std::string& redirect = "")
{
    // "probe" must come before the caller's words, options included.
    std::vector<std::string> words{"probe"};
    words.insert(words.end(), args.begin(), args.end());
    // An empty `stdinText` makes an empty file, so a probe that reads standard input meets its end
    // at once. The name starts with a dot and lies in `dir` beside the pictures.
    writeFile(dir.file(".stdin"), {stdinText.begin(), stdinText.end()});
    // `redirect` is added as shell text, not as a quoted argument, so that the shell acts on it.
    return runShell(shellCommand(TESSERA_CLI, words) + " <.stdin " + redirect, dir);
}

TEST(ProbeCommand, PrintsTheListTextsAndReportsFailures)
{
    TempDir dir;
    BmpSpec rgb;
    // A negative height means rows stored from the top down; the list must show it as 2, without
    // the sign.
    rgb.width = 3, rgb.height = -2;
    writeFile(dir.file("a.bmp"), buildBmp(rgb));
    BmpSpec mono;
    // The depth is printed two characters wide, so this one is listed as " 1bit", with a space
    // after the tab.
    mono.width = 640, mono.height = 480, mono.bitCount = 1, mono.table.resize(2);
    writeFile(dir.file("画像 1.bmp"), buildBmp(mono));
    writeFile(dir.file("-dash.bmp"), buildBmp(rgb));
    // A file of no bytes is listed as 0 by 0 and "Device" with status 0, whereas text.bmp, which
    // has bytes but no bitmap, is a failure.
    writeFile(dir.file("empty.bmp"), {});
    const std::string text = "plain text, not a bitmap\n";
    writeFile(dir.file("text.bmp"), {text.begin(), text.end()});

    const std::string aLine = "a.bmp\t3\t2\t24bit\n";
    // A failure names its file first, as among thousands of files it must.
    const std::string invalid = "tessera-cli: text.bmp: ﾋﾞｯﾄﾏｯﾌﾟｲﾒｰｼﾞが不正です.\n";
    // One bad file makes the status 1 but does not stop the run: in the middle case a.bmp is
    // listed both before and after text.bmp fails.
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
        {"missing file", {"missing.bmp"}, 1, "", "tessera-cli: ﾌｧｲﾙ missing.bmp は開けません (No such file or directory)\n"},
        {"a folder", {"."}, 1, "", "tessera-cli: ﾌｧｲﾙ . は開けません (Is a directory)\n"},
        {"every failure reported", {"text.bmp", "missing.bmp"}, 1, "",
         invalid + "tessera-cli: ﾌｧｲﾙ missing.bmp は開けません (No such file or directory)\n"},
        {"file named like an option after --", {"--", "-dash.bmp"}, 0, "-dash.bmp\t3\t2\t24bit\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Output and errors are compared in full and separately, so a message that strayed into
        // the list would fail the case.
        const auto run = runProbe(dir, c.args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
    }
}

// A name may hold any byte but NUL and "/": each line must still be one file.
// A file that cannot be opened is named, and the system's reason follows the message
// the window would show, whatever the cause.
TEST(ProbeCommand, NamesAFileThatCannotBeOpenedWithTheSystemsReason)
{
    TempDir dir;
    BmpSpec picture;
    writeFile(dir.file("a.bmp"), buildBmp(picture));
    writeFile(dir.file("locked.bmp"), buildBmp(picture));
    // Taking away all permissions leaves a file that exists but cannot be opened, which must read
    // differently from a missing one.
    ASSERT_EQ(chmod(dir.file("locked.bmp").c_str(), 0), 0);
    // Root can read the file whatever its mode, so "Permission denied" would never come; the loop
    // then passes over that case.
    const bool lockedIsReadable = access(dir.file("locked.bmp").c_str(), R_OK) == 0;  // as root
    const struct {
        const char* path;
        const char* reason;
    } cases[] = {
        {"missing.bmp", "No such file or directory"},
        {"画像/missing.bmp", "No such file or directory"},
        {".", "Is a directory"},
        {"a.bmp/inner.bmp", "Not a directory"},
        {"locked.bmp", "Permission denied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        if (std::string(c.path) == "locked.bmp" && lockedIsReadable)
            continue;
        const auto run = runProbe(dir, {c.path});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        // The path is shown just as it was given, folder part included, and the reason in brackets
        // is the only part that varies with the cause.
        EXPECT_EQ(run.err, std::string("tessera-cli: ﾌｧｲﾙ ") + c.path + " は開けません (" + c.reason + ")\n");
    }
}

TEST(ProbeCommand, EscapesControlCharactersInNamesOrEndsRecordsWithNul)
{
    TempDir dir;
    BmpSpec rgb;
    rgb.width = 3, rgb.height = 2;
    // A backslash in a name is doubled, so a real newline and the two characters `\n` stay
    // distinct in the list. In these literals the comma or dot after each hex escape ends it; a
    // letter from a to f there would be taken as another digit.
    const struct {
        std::string name;
        std::string shown;
    } names[] = {
        {"new\nline.bmp", "new\\nline.bmp"},
        {"tab\tand\rreturn.bmp", "tab\\tand\\rreturn.bmp"},
        {"back\\slash.bmp", "back\\\\slash.bmp"},
        {"bell\x07, escape\x1b, delete\x7f.bmp", "bell\\x07, escape\\x1B, delete\\x7F.bmp"},
        {"画像 'quoted' \"name\".bmp", "画像 'quoted' \"name\".bmp"},
    };
    std::vector<std::string> args;
    std::string lines, records;
    for (const auto& n : names) {
        writeFile(dir.file(n.name), buildBmp(rgb));
        args.push_back(n.name);
        lines += n.shown + "\t3\t2\t24bit\n";
        // Built by count because the literal "\0" would be taken as an empty string and add
        // nothing. The name goes in unescaped: NUL cannot occur in it, so it ends the record
        // without doubt.
        records += n.name + "\t3\t2\t24bit" + std::string(1, '\0');
    }
    const auto escaped = runProbe(dir, args);
    EXPECT_EQ(escaped.status, 0) << escaped.err;
    EXPECT_EQ(escaped.out, lines);

    // The same names are still in `args`, so the two runs differ only in this option.
    args.insert(args.begin(), "-0");
    const auto nulEnded = runProbe(dir, args);
    EXPECT_EQ(nulEnded.status, 0) << nulEnded.err;
    EXPECT_EQ(nulEnded.out, records);

    // The records read back as a list give the same records.
    std::string listed;
    for (const auto& n : names)
        listed += n.name + std::string(1, '\0');
    // `--null` governs both sides: the names are read as ending in NUL and the records written so.
    // The newline inside the first name must not split it.
    const auto fromList = runProbe(dir, {"--null", "--files-from", "-"}, listed);
    EXPECT_EQ(fromList.status, 0) << fromList.err;
    EXPECT_EQ(fromList.out, records);
}

// Checks the order files are taken in and how a list ends or fails. Each picture is the default
// one, 1 by 1 at 24 bits, so the lines differ only in their names.
TEST(ProbeCommand, TakesFilesFromAListAfterItsArguments)
{
    TempDir dir;
    for (const auto* name : {"a.bmp", "b.bmp", "c.bmp"})
        writeFile(dir.file(name), buildBmp({}));
    const std::string list = "b.bmp\nc.bmp\n";
    writeFile(dir.file("list.txt"), {list.begin(), list.end()});
    // The list is named before a.bmp, yet a.bmp must come out first: arguments go before the list
    // wherever the option stands.
    const auto fromFile = runProbe(dir, {"--files-from", "list.txt", "a.bmp"});
    EXPECT_EQ(fromFile.status, 0) << fromFile.err;
    EXPECT_EQ(fromFile.out, "a.bmp\t1\t1\t24bit\nb.bmp\t1\t1\t24bit\nc.bmp\t1\t1\t24bit\n");
    // The last name has no newline after it and still counts as an entry.
    const auto fromStdin = runProbe(dir, {"--files-from", "-"}, "c.bmp\na.bmp");
    EXPECT_EQ(fromStdin.out, "c.bmp\t1\t1\t24bit\na.bmp\t1\t1\t24bit\n");

    // Read as they are probed: what comes before a bad entry is probed, then the list fails.
    const auto gap = runProbe(dir, {"--files-from", "-"}, "a.bmp\n\nb.bmp\n");
    // b.bmp stands after the empty line and must not be listed. The message calls the list "-", as
    // it was given, and counts lines from 1.
    EXPECT_EQ(gap.status, 1);
    EXPECT_EQ(gap.err, "tessera-cli: -: ｽﾄﾘｰﾑからの読み込みｴﾗｰ (line 2 is empty)\n");
    EXPECT_EQ(gap.out, "a.bmp\t1\t1\t24bit\n");
}

// On Linux each write to /dev/full fails for want of space, and `>&-` starts the program with
// standard output closed. Either way a lost list must not pass for success, and the help text is
// held to the same rule.
TEST(ProbeCommand, FailsWhenItsOutputCannotBeWritten)
{
    TempDir dir;
    writeFile(dir.file("a.bmp"), buildBmp({}));
    const struct {
        const char* redirect;
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {">/dev/full", {"a.bmp"}, "tessera-cli probe: cannot write the output: No space left on device\n"},
        {">&-", {"a.bmp", "a.bmp"}, "tessera-cli probe: cannot write the output: Bad file descriptor\n"},
        {">/dev/full", {"--help"}, "tessera-cli probe: cannot write the output: No space left on device\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.redirect);
        const auto run = runProbe(dir, c.args, "", c.redirect);
        EXPECT_EQ(run.status, 1);
        // An exact match, so two files whose lines are both lost still give one message.
        EXPECT_EQ(run.err, c.err);
    }
}

TEST(ProbeCommand, ExplainsItsUse)
{
    TempDir dir;
    // Help that was asked for is a result: standard output and status 0, even after a file name.
    // Usage shown because of a mistake goes to standard error with status 2. A lone "--" counts as
    // no file.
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
        // Only the usage line is looked for, so the rest of the help can be reworded without
        // touching the test.
        EXPECT_NE(usageStream.find("Usage: tessera-cli probe [OPTION]... FILE..."), std::string::npos)
            << usageStream;
        // The other stream must stay empty, so with "help among files" a.bmp must cause no error
        // message.
        EXPECT_EQ((c.usageOnStdout ? run.err : run.out), "");
    }
}

}  // namespace
}  // namespace tessera
