// tessera-cli join and its output file under faults, as a real process on real files:
// stopped at chosen moments (strace stops it exactly there, so no test races the
// clock), a FIFO or a second join at the output path, the longest name, and the
// order in which a replacement reaches the disk. Each runs on a file system with
// unnamed files and, where it matters, on one without (a preloaded library plays
// FAT or NFS).
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <fcntl.h>
#include <csignal>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <thread>
#include <climits>
#include <ctime>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "tests/testkit/bmp_builder.h"
#include "tests/testkit/mounted_file_system.h"
#include "tests/testkit/pixels.h"
#include "tests/testkit/witness.h"
#include "tests/testkit/shell.h"
#include "tests/testkit/temp_dir.h"

namespace tessera {
namespace {

using namespace testkit;
namespace fs = std::filesystem;

enum class FileSystem { WithUnnamedFiles, WithoutUnnamedFiles };

const char* nameOf(FileSystem f)
{
    return f == FileSystem::WithUnnamedFiles ? "with unnamed files" : "without unnamed files";
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// "ulimit -v KIB && ": a limit on the address space, as systemd's LimitAS sets one; none
// in a sanitized build, whose shadow memory alone is larger.
std::string addressSpaceLimit(int kib)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    (void)kib;
    return "";
#else
    return "ulimit -v " + std::to_string(kib) + " && ";
#endif
}

// Status of a run that a guard ended: the join hung.
constexpr int kHung = 124;

// `tessera-cli join ARGS`, standard input no terminal, on the file system asked for,
// under `tracer` (a strace command line, or nothing), ended after five minutes if it
// hangs: a generous guard that only tells a hang from an answer.
std::string joinCommand(const std::vector<std::string>& args, FileSystem fileSystem = FileSystem::WithUnnamedFiles,
                        const std::string& tracer = "")
{
    std::vector<std::string> words{"join"};
    words.insert(words.end(), args.begin(), args.end());
    std::string command = "timeout 300 " + tracer + " " + shellCommand(TESSERA_CLI, words) + " </dev/null";
    // In a build with AddressSanitizer: the preloaded library comes before it, and its
    // leak check cannot work under strace.
    std::string asanOptions = "verify_asan_link_order=0";
    if (!tracer.empty())
        asanOptions += ":detect_leaks=0";
    command = "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}" + asanOptions + " " + command;
    if (fileSystem == FileSystem::WithoutUnnamedFiles)
        command = "LD_PRELOAD=" + shellQuote(TESSERA_NO_UNNAMED_FILES) + " " + command;
    return command;
}

bool straceWorks()
{
    static const bool works = std::system("strace -f -o /dev/null true >/dev/null 2>&1") == 0;
    return works;
}

// Every entry of a folder with its bytes (a FIFO as "FIFO"): a change of any kind shows.
using Snapshot = std::map<std::string, std::vector<std::uint8_t>>;

Snapshot snapshot(const std::string& folder)
{
    Snapshot entries;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const auto name = entry.path().filename().string();
        if (name == ".stderr" || name.starts_with("held."))  // the shell runner's own
            continue;
        if (entry.is_symlink())
            entries[name] = {'L', 'I', 'N', 'K'};
        else if (entry.is_fifo())
            entries[name] = {'F', 'I', 'F', 'O'};
        else if (entry.is_directory())
            entries[name] = {'D', 'I', 'R'};
        else
            entries[name] = readFile(entry.path());
    }
    return entries;
}

// The first entry that was added, removed or changed.
::testing::AssertionResult sameEntries(const Snapshot& now, const Snapshot& expected)
{
    for (const auto& [name, bytes] : expected) {
        const auto found = now.find(name);
        if (found == now.end())
            return ::testing::AssertionFailure() << name << " is gone";
        if (found->second != bytes)
            return ::testing::AssertionFailure() << name << " changed (" << found->second.size() << " bytes, not "
                                                 << bytes.size() << ")";
    }
    for (const auto& [name, bytes] : now)
        if (!expected.contains(name))
            return ::testing::AssertionFailure() << name << " was added";
    return ::testing::AssertionSuccess();
}

// A 24-bit tile whose bytes tell tile `n` of set `seed` from every other.
void writeTile(const std::string& path, int n, int seed)
{
    constexpr int kSide = 512;  // rows of 1536 bytes, no padding
    BmpSpec recipe;
    recipe.width = kSide;
    recipe.height = kSide;
    recipe.pixels.resize(kSide * kSide * 3);
    for (std::size_t i = 0; i < recipe.pixels.size(); ++i)
        recipe.pixels[i] = static_cast<std::uint8_t>(i / 3 + n * 16 + seed * 100 + i % 3);
    writeFile(path, buildBmp(recipe));
}

// Sixteen tiles in two columns: a 12 MB output, written in several parts however the
// join divides it, so that it can be stopped before, while and after writing its data.
class JoinOutput : public ::testing::Test {
public:
    TempDir dir;

    std::vector<std::string> inputs(int seed)
    {
        std::vector<std::string> names;
        for (int n = 0; n < 16; ++n) {
            names.push_back("tile" + std::to_string(seed) + "-" + std::to_string(n) + ".bmp");
            if (!fs::exists(dir.file(names.back())))
                writeTile(dir.file(names.back()), n, seed);
        }
        return names;
    }

    std::vector<std::string> joinArgsTo(const std::string& output, bool yes) { return joinArgs(output, 1, yes); }

    std::vector<std::string> joinArgs(const std::string& output, int seed = 1, bool yes = true)
    {
        std::vector<std::string> args{"--wrap", "2", "-o", output};
        if (yes)
            args.insert(args.begin(), "--yes");
        const auto names = inputs(seed);
        args.insert(args.end(), names.begin(), names.end());
        return args;
    }

    // out.bmp there from an earlier join, or no out.bmp.
    void placeOldOutput(bool existing)
    {
        if (existing)
            writeFile(dir.file("out.bmp"), {'o', 'l', 'd'});
        else
            fs::remove(dir.file("out.bmp"));
    }

    // What an undisturbed join of set `seed` writes.
    std::vector<std::uint8_t> expectedOutput(int seed = 1)
    {
        const std::string name = "expected" + std::to_string(seed) + ".bmp";
        const auto run = runShell(joinCommand(joinArgs(name, seed)), dir);
        EXPECT_EQ(run.status, 0) << run.err;
        auto bytes = readFile(dir.file(name));
        fs::remove(dir.file(name));
        return bytes;
    }
};

// kill -9 at chosen moments of a join: before anything is written, in the middle,
// with all the data written, just before the name is given. Nothing has a name
// before the commit, so the folder holds exactly what it held; stopped after the
// rename, it holds the new output, complete.
TEST_F(JoinOutput, KilledAtAnyMomentLeavesTheOldOutputOrTheNewOneComplete)
{
    if (!straceWorks())
        GTEST_SKIP() << "strace cannot trace here";
    const auto expected = expectedOutput();
    const struct {
        const char* moment;  // the system call at whose start the join is killed
        bool existing;
        bool replaced;
    } cases[] = {
        {"fallocate", false, false},
        {"fallocate", true, false},
        {"pwrite64:when=2", false, false},
        {"pwrite64:when=3", true, false},
        {"fdatasync", true, false},
        {"linkat", false, false},  // the new file about to be named
        {"linkat", true, false},   // the replacement about to be named, then renamed
        {"fsync", true, true},     // the folder synced after the rename
    };
    for (const auto& c : cases) {
        const std::string call = std::string(c.moment).substr(0, std::string(c.moment).find(':'));
        placeOldOutput(c.existing);
        auto before = snapshot(dir.path());
        const std::string tracer =
            "strace -f -qq -o /dev/null -e trace=" + call + " -e inject=" + c.moment + ":signal=SIGKILL";
        const auto run = runShell(joinCommand(joinArgs("out.bmp"), FileSystem::WithUnnamedFiles, tracer), dir);
        EXPECT_EQ(run.status, 128 + 9) << c.moment << ": " << run.err;
        if (c.replaced)
            before["out.bmp"] = expected;
        EXPECT_TRUE(sameEntries(snapshot(dir.path()), before)) << c.moment << (c.existing ? ", replacing" : ", new");
    }
}

// SIGINT, SIGTERM and SIGHUP while the bands are written: the named temporary file is
// removed too, and the exit status is 128 + the signal.
TEST_F(JoinOutput, StoppedBySignalLeavesTheFolderAsItWas)
{
    if (!straceWorks())
        GTEST_SKIP() << "strace cannot trace here";
    const struct {
        const char* signal;
        int number;
        const char* moment;
        FileSystem fileSystem;
        bool existing;
    } cases[] = {
        {"SIGINT", 2, "pwrite64:when=3", FileSystem::WithUnnamedFiles, false},
        {"SIGINT", 2, "pwrite64:when=3", FileSystem::WithoutUnnamedFiles, true},
        {"SIGTERM", 15, "pwrite64:when=3", FileSystem::WithoutUnnamedFiles, false},
        {"SIGHUP", 1, "pwrite64:when=3", FileSystem::WithoutUnnamedFiles, true},
    };
    for (const auto& c : cases) {
        const std::string call = std::string(c.moment).substr(0, std::string(c.moment).find(':'));
        const auto args = joinArgs("out.bmp");
        placeOldOutput(c.existing);
        const auto before = snapshot(dir.path());
        const std::string tracer = "strace -f -qq -o /dev/null -e trace=" + call + " -e inject=" + c.moment +
                                   ":signal=" + c.signal;
        const auto run = runShell(joinCommand(args, c.fileSystem, tracer), dir);
        const std::string shown = std::string(c.signal) + " at " + c.moment + ", " + nameOf(c.fileSystem);
        EXPECT_EQ(run.status, 128 + c.number) << shown << ": " << run.err;
        EXPECT_TRUE(sameEntries(snapshot(dir.path()), before)) << shown;
    }
}

// Opening a FIFO for reading waits for a writer: the join must neither wait nor
// write into it.
TEST_F(JoinOutput, AFifoAtTheOutputPathIsRefusedWithoutHanging)
{
    ASSERT_EQ(::mkfifo(dir.file("out.bmp").c_str(), 0666), 0);
    inputs(1);
    const auto before = snapshot(dir.path());
    const struct {
        bool yes;
        std::string err;
    } cases[] = {
        {false, "tessera-cli join: out.bmp exists; not replaced without --yes\n"},
        {true, "tessera-cli: ﾌｧｲﾙ out.bmp を作成できません.\n"},
    };
    for (const auto& c : cases) {
        const auto run = runShell(joinCommand(joinArgs("out.bmp", 1, c.yes)), dir);
        EXPECT_NE(run.status, kHung) << "the join hung on the FIFO";
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, c.err);
        EXPECT_TRUE(sameEntries(snapshot(dir.path()), before));
    }
}

TEST_F(JoinOutput, AnOutputNameOfTheLongestLengthIsJoined)
{
    const auto expected = expectedOutput();
    const std::string longest = std::string(251, 'n') + ".bmp";  // 255 bytes, the most a name may have
    for (const auto fileSystem : {FileSystem::WithUnnamedFiles, FileSystem::WithoutUnnamedFiles}) {
        auto before = snapshot(dir.path());
        const auto run = runShell(joinCommand(joinArgs(longest), fileSystem), dir);
        EXPECT_EQ(run.status, 0) << nameOf(fileSystem) << ": " << run.err;
        before[longest] = expected;
        EXPECT_TRUE(sameEntries(snapshot(dir.path()), before)) << nameOf(fileSystem);
        fs::remove(dir.file(longest));
    }
}

// Two joins to one new file at once, without --yes: whichever commits first names the
// file, the other fails, and nothing is silently replaced. That holds however the
// two overlap, so no timing is needed.
TEST_F(JoinOutput, OfTwoJoinsToOneNewFileOneSucceedsAndOneFails)
{
    const std::vector<std::uint8_t> expected[] = {expectedOutput(1), expectedOutput(2)};
    for (const auto fileSystem : {FileSystem::WithUnnamedFiles, FileSystem::WithoutUnnamedFiles}) {
        fs::remove(dir.file("out.bmp"));
        const auto before = snapshot(dir.path());
        const auto run = runShell("{ " + joinCommand(joinArgs("out.bmp", 1, false), fileSystem) +
                                      " >/dev/null 2>&1; echo $? >status1; } & { " +
                                      joinCommand(joinArgs("out.bmp", 2, false), fileSystem) +
                                      " >/dev/null 2>&1; echo $? >status2; } & wait",
                                  dir);
        ASSERT_EQ(run.status, 0);
        const auto status = [&](int n) {
            const auto bytes = readFile(dir.file("status" + std::to_string(n)));
            fs::remove(dir.file("status" + std::to_string(n)));
            return std::string(bytes.begin(), bytes.end());
        };
        const std::string statuses[] = {status(1), status(2)};
        const int winner = statuses[0] == "0\n" ? 0 : 1;
        EXPECT_EQ(statuses[winner], "0\n") << nameOf(fileSystem);
        EXPECT_EQ(statuses[1 - winner], "1\n") << nameOf(fileSystem);
        auto after = before;
        after["out.bmp"] = expected[winner];
        EXPECT_TRUE(sameEntries(snapshot(dir.path()), after)) << nameOf(fileSystem);
    }
}

// The name of the call a line of strace's log records: "PID  name(arguments) = result",
// the process id padded to five places; nothing for a line of another form.
std::optional<std::string> tracedCallOf(const std::string& line)
{
    const auto open = line.find('(');
    const auto start = line.find_first_not_of(' ', line.find(' '));
    if (open == std::string::npos || start > open)
        return std::nullopt;
    return line.substr(start, open - start);
}

// The system calls of a join as strace saw them, one name a line, with "naming" for
// the call that gave the output its name.
std::vector<std::string> commitCalls(const std::string& log, const std::string& output)
{
    std::vector<std::string> calls;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        const auto traced = tracedCallOf(line);
        if (!traced)
            continue;
        const auto& name = *traced;
        const bool succeeded = line.ends_with("= 0");
        if ((name == "linkat" || name.starts_with("rename")) && succeeded &&
            line.find("\"" + output + "\"") != std::string::npos)
            calls.push_back("naming");
        else if (name == "fdatasync" || name == "fsync")
            calls.push_back(name);
    }
    return calls;
}

// In place of an existing file the data reaches the disk before the rename and the
// folder after it; a new file is only handed to the system, as fast as before. A named
// temporary file carries its mark in its name, so nothing is cut from it after the
// sync and it is synced once, as an unnamed one is.
TEST_F(JoinOutput, AReplacementIsSyncedBeforeTheRenameAndANewFileIsNot)
{
    if (!straceWorks())
        GTEST_SKIP() << "strace cannot trace here";
    for (const auto fileSystem : {FileSystem::WithUnnamedFiles, FileSystem::WithoutUnnamedFiles}) {
        for (const bool existing : {false, true}) {
            placeOldOutput(existing);
            const std::string tracer = "strace -f -qq -o trace.log -e trace=fdatasync,fsync,linkat,renameat,renameat2";
            const auto run = runShell(joinCommand(joinArgs("out.bmp"), fileSystem, tracer), dir);
            ASSERT_EQ(run.status, 0) << run.err;
            const auto log = readFile(dir.file("trace.log"));
            fs::remove(dir.file("trace.log"));
            const auto calls = commitCalls(std::string(log.begin(), log.end()), "out.bmp");
            std::vector<std::string> expected{"naming"};
            if (existing)
                expected = {"fdatasync", "naming", "fsync"};
            EXPECT_EQ(calls, expected) << nameOf(fileSystem) << (existing ? ", replacing" : ", new");
        }
    }
}

// A join run in the background and held at the entry of the `when`th call of `call`
// (strace holds it there), so that a test can act at exactly that moment: change the
// folder, start another join. release() lets it go on.
class HeldJoin {
public:
    // Holds the join as it enters the `when`-th `call`, or, with `afterCall`, as it
    // leaves it; `wrap` makes the join's command line into the one run.
    HeldJoin(const TempDir& dir, const std::vector<std::string>& args, FileSystem fileSystem, const std::string& call,
             int when, const std::string& environment = "", bool afterCall = false,
             const std::function<std::string(const std::string&)>& wrap = {})
        : dir_(dir)
    {
        for (const auto* name : {"held.log", "held.status", "held.pid"})
            fs::remove(dir.file(name));
        // strace stops no sooner than asked; the shell it runs outlives strace's
        // release, and records the join's status.
        const std::string tracer = "strace -I1 -f -qq -o held.log -e trace=" + call + " -e inject=" + call +
                                   (afterCall ? ":delay_exit=600000000:when=" : ":delay_enter=600000000:when=") +
                                   std::to_string(when);
        // (a leak check cannot work under strace)
        const std::string command = joinCommand(args, fileSystem);
        const std::string join = environment + " ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 " +
                                 (wrap ? wrap(command) : command) + " >held.out 2>held.err; echo $? >held.status";
        const auto run = runShell("{ " + tracer + " sh -c " + shellQuote(join) +
                                      " & echo $! >held.pid; wait; } >/dev/null 2>&1 </dev/null & true",
                                  dir);
        EXPECT_EQ(run.status, 0);
        call_ = call + "(";
        when_ = when;
    }

    ~HeldJoin()
    {
        if (!released_)
            release();
    }

    // Waits until the join is held; false when it ended without reaching the call.
    bool held()
    {
        for (;;) {
            if (occurrences() >= when_)
                return true;
            if (!textOf("held.status").empty())
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    // Lets the join go on and waits for its end.
    ShellRun release()
    {
        released_ = true;
        while (textOf("held.pid").empty())  // strace is started in the background
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        (void)runShell("kill -TERM " + std::to_string(std::stoi(textOf("held.pid"))), dir_);
        while (textOf("held.status").empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ShellRun run;
        run.status = std::stoi(textOf("held.status"));
        run.err = textOf("held.err");
        for (const auto* name : {"held.log", "held.status", "held.pid", "held.out", "held.err"})
            fs::remove(dir_.file(name));
        return run;
    }

    // The process strace holds, as its log names it at the held call.
    int heldProcess() const
    {
        const std::string text = textOf("held.log");
        const auto at = text.rfind(call_);
        const auto lineStart = text.rfind('\n', at);
        return std::stoi(text.substr(lineStart == std::string::npos ? 0 : lineStart + 1));
    }

private:
    // The file's text; empty while it does not exist.
    std::string textOf(const char* name) const
    {
        if (!fs::exists(dir_.file(name)))
            return {};
        const auto bytes = readFile(dir_.file(name));
        return {bytes.begin(), bytes.end()};
    }

    int occurrences() const
    {
        const std::string text = textOf("held.log");
        int n = 0;
        for (auto at = text.find(call_); at != std::string::npos; at = text.find(call_, at + 1))
            ++n;
        return n;
    }

    const TempDir& dir_;
    std::string call_;
    int when_ = 1;
    bool released_ = false;
};

// Where the fault cases run: the test's own folder (with unnamed files, and as on a
// file system without them), or a file system of its own, mounted from an image.
struct Place {
    std::string name;
    std::string kind;  // a kind MountedFileSystem makes; empty for the test's own folder
    FileSystem fileSystem;
};

void PrintTo(const Place& place, std::ostream* os)
{
    *os << place.name;
}

std::string placeName(const ::testing::TestParamInfo<Place>& info)
{
    std::string name = info.param.name;
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

std::vector<Place> places()
{
    std::vector<Place> all{{"here", "", FileSystem::WithUnnamedFiles},
                           {"here-without-unnamed-files", "", FileSystem::WithoutUnnamedFiles}};
    for (const auto& kind : fileSystemKinds())
        all.push_back({kind, kind, FileSystem::WithUnnamedFiles});
    return all;
}

// What one fault case works with: the join's inputs in the test's folder, its
// output folder on the file system under test.
struct FaultRun {
    JoinOutput& test;
    std::string folder;      // the output's folder
    FileSystem fileSystem;
    std::vector<std::uint8_t> expected;  // what an undisturbed join writes

    std::string out() const { return folder + "/out.bmp"; }
    std::vector<std::string> args(bool yes = true, const std::string& output = "") const
    {
        return test.joinArgsTo(output.empty() ? out() : output, yes);
    }
    ShellRun join(const std::vector<std::string>& args, const std::string& tracer = "") const
    {
        return runShell(joinCommand(args, fileSystem, tracer), test.dir);
    }
    void clear() const
    {
        for (const auto& entry : fs::directory_iterator(folder))
            fs::remove_all(entry.path());
    }
    // The named scratch files in the folder, when it is TMPDIR.
    std::vector<std::string> scratchNames() const
    {
        std::vector<std::string> names;
        for (const auto& [name, bytes] : snapshot(folder))
            if (name.starts_with("tessera-scratch-"))
                names.push_back(name);
        return names;
    }
    // Makes every temporary file in the folder an hour old: age alone tells nothing.
    void backdateTemporaries() const
    {
        const timespec anHourAgo[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
        for (const auto& entry : fs::directory_iterator(folder))
            if (const auto name = entry.path().filename().string();
                name.starts_with(".tessera-") || name.starts_with("tessera-scratch-"))
                EXPECT_EQ(::utimensat(AT_FDCWD, entry.path().c_str(), anHourAgo, AT_SYMLINK_NOFOLLOW), 0);
    }
};

// The call that gives the output `output` (a name in its folder) its name, and which
// of that call's uses it is, from a traced join's log; nothing when none did.
std::optional<std::pair<std::string, int>> namingCallIn(const std::string& log, const std::string& output)
{
    std::map<std::string, int> uses;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        const auto traced = tracedCallOf(line);
        if (!traced)
            continue;
        const auto& name = *traced;
        const int use = ++uses[name];
        if (line.ends_with("= 0") && line.find("\"" + output + "\"") != std::string::npos)
            return std::pair{name, use};
    }
    return std::nullopt;
}

// `command`, a shell command line, run with /proc out of its sight: in a mount
// namespace of its own with an empty file system mounted over /proc.
std::string withoutProc(const std::string& command)
{
    return "unshare -m --propagation private sh -c " +
           shellQuote("mount -t tmpfs none /proc && eval \"$0\"") + " " + shellQuote(command);
}

// `count` tiles 3 pixels wide, each of its own shade, in the test's folder `folder`,
// and the list of them for --files-from in `folder`.txt.
void narrowTiles(const TempDir& dir, const std::string& folder, int count)
{
    std::string list;
    fs::create_directories(dir.file(folder));
    for (int n = 0; n < count; ++n) {
        BmpSpec tile;
        tile.width = 3, tile.height = 2;
        const auto shade = 0x010203u * static_cast<std::uint32_t>(n % 85);
        tile.pixels = packRows({{shade, 0xFFFFFF, 0}, {0, 0x808080, shade}}, 24);
        const auto name = folder + "/" + std::to_string(n) + ".bmp";
        writeFile(dir.file(name), buildBmp(tile));
        list += name + "\n";
    }
    writeFile(dir.file(folder + ".txt"), {list.begin(), list.end()});
}

const std::string kCannotCreateOut = "tessera-cli: ﾌｧｲﾙ %s を作成できません.\n";

// The line for an output that cannot be created; with the system's reason where a
// call of the system's refused.
std::string cannotCreate(const std::string& path, const std::string& reason = "")
{
    std::string text = kCannotCreateOut;
    text.replace(text.find("%s"), 2, path);
    if (!reason.empty())
        text.replace(text.size() - 2, 1, " (" + reason + ")");
    return text;
}

// The faults an attack on the join and its output once found, one row each; every
// row runs on every file system a desktop user writes to that can be mounted here.
const struct {
    const char* fault;
    std::function<void(const FaultRun&)> check;
} kFaults[] = {
    {"a new output where there are neither unnamed files nor no-replace renames nor links",
     [](const FaultRun& r) {
         r.clear();
         auto run = r.join(r.args(false));
         EXPECT_EQ(run.status, 0) << run.err;
         EXPECT_TRUE(sameEntries(snapshot(r.folder), {{"out.bmp", r.expected}}));
         // and again, in place of it
         run = r.join(r.args(true));
         EXPECT_EQ(run.status, 0) << run.err;
         EXPECT_TRUE(sameEntries(snapshot(r.folder), {{"out.bmp", r.expected}}));
         // A file that another program puts at the name while the join runs is never replaced.
         r.clear();
         HeldJoin held(r.test.dir, r.args(false), r.fileSystem, "pwrite64", 3);
         ASSERT_TRUE(held.held());
         writeFile(r.out(), {'t', 'h', 'e', 'i', 'r', 's'});
         run = held.release();
         EXPECT_EQ(run.status, 1);
         EXPECT_EQ(run.err, cannotCreate(r.out()));
         EXPECT_TRUE(sameEntries(snapshot(r.folder), {{"out.bmp", {'t', 'h', 'e', 'i', 'r', 's'}}}));
     }},
    {"the sweep of abandoned temporary files removed a user's file of the same name",
     [](const FaultRun& r) {
         r.clear();
         const std::string users = ".tessera-0123456789abcdef.tmp";
         writeFile(r.folder + "/" + users, {'m', 'i', 'n', 'e'});
         // A join killed outright leaves its temporary file where there are no unnamed files.
         auto run = r.join(r.args(), "strace -f -qq -o /dev/null -e trace=pwrite64 -e inject=pwrite64:when=3:signal=SIGKILL");
         EXPECT_EQ(run.status, 128 + 9);
         r.backdateTemporaries();
         run = r.join(r.args());
         EXPECT_EQ(run.status, 0) << run.err;
         EXPECT_TRUE(sameEntries(snapshot(r.folder), {{users, {'m', 'i', 'n', 'e'}}, {"out.bmp", r.expected}}));
     }},
    {"the sweep removed the temporary file of a live join between its close and its rename",
     [](const FaultRun& r) {
         r.clear();
         HeldJoin slow(r.test.dir, r.args(false), r.fileSystem, "renameat2", 1);
         if (slow.held()) {  // a file system where the new file is renamed into place
             r.backdateTemporaries();
             const auto other = r.join(r.args(false, r.folder + "/other.bmp"));
             EXPECT_EQ(other.status, 0) << other.err;
         }
         const auto run = slow.release();
         EXPECT_EQ(run.status, 0) << run.err;
         EXPECT_EQ(readFile(r.out()), r.expected);
     }},
    {"a signal while the output was given its name reported failure after success",
     [](const FaultRun& r) {
         for (const bool existing : {false, true}) {
             r.clear();
             if (existing)
                 writeFile(r.out(), {'o', 'l', 'd'});
             for (const char* signal : {"SIGINT", "SIGTERM", "SIGHUP"}) {
                 const std::string calls = "linkat,renameat,renameat2,fsync";
                 const auto run = r.join(r.args(), "strace -f -qq -o /dev/null -e trace=" + calls + " -e inject=" +
                                                        calls + ":signal=" + signal);
                 EXPECT_EQ(run.status, 0) << signal << (existing ? ", replacing: " : ", new: ") << run.err;
                 EXPECT_TRUE(sameEntries(snapshot(r.folder), {{"out.bmp", r.expected}})) << signal;
                 if (!existing)
                     fs::remove(r.out());
             }
         }
     }},
    {"a link or FIFO put at the output's name during the sync was replaced unchecked",
     [](const FaultRun& r) {
         r.clear();
         writeFile(r.out(), {'o', 'l', 'd'});
         writeFile(r.folder + "/theirs", {'t', 'h', 'e', 'i', 'r', 's'});
         HeldJoin held(r.test.dir, r.args(true), r.fileSystem, "fdatasync", 1);
         ASSERT_TRUE(held.held());
         // Whatever this file system can hold in place of a file (FAT: only a folder).
         fs::remove(r.out());
         if (::symlink("theirs", r.out().c_str()) != 0) {
             fs::remove(r.out());
             if (::mkfifo(r.out().c_str(), 0666) != 0 || !fs::is_fifo(r.out())) {
                 fs::remove(r.out());
                 fs::create_directory(r.out());
             }
         }
         auto expected = snapshot(r.folder);
         std::erase_if(expected, [](const auto& entry) { return entry.first.starts_with(".tessera-"); });
         const auto run = held.release();
         EXPECT_EQ(run.status, 1);
         EXPECT_EQ(run.err, cannotCreate(r.out()));
         EXPECT_TRUE(sameEntries(snapshot(r.folder), expected));
     }},
    {"the output's folder renamed during the join: success reported for a path that held no file",
     [](const FaultRun& r) {
         r.clear();
         const std::string folder = fs::canonical(r.folder).string();
         for (const bool removed : {false, true}) {
             fs::create_directory(folder + "/sub");
             HeldJoin held(r.test.dir, r.args(false, folder + "/sub/out.bmp"), r.fileSystem, "pwrite64", 3);
             ASSERT_TRUE(held.held());
             std::error_code refused;  // FUSE keeps a folder with a file open in it
             if (removed)
                 fs::remove_all(folder + "/sub", refused);
             else
                 fs::rename(folder + "/sub", folder + "/moved");
             const auto run = held.release();
             if (refused)
                 continue;
             if (removed) {
                 EXPECT_EQ(run.status, 1);
                 EXPECT_EQ(run.err, cannotCreate(folder + "/sub/out.bmp"));
                 EXPECT_TRUE(sameEntries(snapshot(folder), {{"moved", {'D', 'I', 'R'}}}));
             } else if (run.status == 0) {
                 EXPECT_EQ(run.err, "tessera-cli join: " + folder + "/sub/out.bmp: the folder was moved during the join; "
                                    "the output is " + folder + "/moved/out.bmp\n");
                 EXPECT_TRUE(sameEntries(snapshot(folder + "/moved"), {{"out.bmp", r.expected}}));
             } else {  // a file system that loses the file being written with its folder's name
                 EXPECT_EQ(run.status, 1);
                 EXPECT_NE(run.err, "");
                 EXPECT_TRUE(sameEntries(snapshot(folder + "/moved"), {})) << run.err;
             }
         }
     }},
    {"names on standard error printed raw, and a bad input among many not named",
     [](const FaultRun& r) {
         r.clear();
         const std::string bad = "bad\nname\x1b[31m.bmp";
         writeFile(r.test.dir.file(bad), {'B', 'M', 'x'});
         auto args = r.args();
         args.insert(args.end() - 8, bad);
         auto run = r.join(args);
         EXPECT_EQ(run.status, 1);
         EXPECT_EQ(run.err, "tessera-cli: bad\\nname\\x1B[31m.bmp: ｽﾄﾘｰﾑからの読み込みｴﾗｰ.\n");
         run = r.join(r.args(true, r.folder + "/no\nfolder/out.bmp"));
         EXPECT_EQ(run.status, 1);
         EXPECT_EQ(run.err, cannotCreate(r.folder + "/no\\nfolder/out.bmp", "No such file or directory"));
         EXPECT_TRUE(sameEntries(snapshot(r.folder), {}));
     }},
    {"a gap before the pixels (bfOffBits past the table) was read as pixels",
     [](const FaultRun& r) {
         r.clear();
         // The same tiles with ten bytes between the headers and the pixels, as some writers leave.
         auto args = r.args();
         for (auto& arg : args) {
             if (!arg.ends_with(".bmp") || arg == r.out())
                 continue;
             auto bytes = readFile(r.test.dir.file(arg));
             bytes.insert(bytes.begin() + 54, 10, 0xEE);
             for (const auto [at, add] : {std::pair{2, 10}, std::pair{10, 10}}) {  // bfSize, bfOffBits
                 std::uint32_t value = bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | bytes[at + 3] << 24;
                 value += add;
                 for (int i = 0; i < 4; ++i)
                     bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
             }
             arg = "gapped-" + arg;
             writeFile(r.test.dir.file(arg), bytes);
         }
         const auto run = r.join(args);
         EXPECT_EQ(run.status, 0) << run.err;
         EXPECT_TRUE(sameEntries(snapshot(r.folder), {{"out.bmp", r.expected}}));
     }},
    {"a 54-byte file stood for a large picture and nothing told the user",
     [](const FaultRun& r) {
         r.clear();
         BmpSpec headerOnly;  // 2048 x 2048 at 32 bits: 16 MiB of blank rows
         headerOnly.width = 2048;
         headerOnly.height = 2048;
         headerOnly.bitCount = 32;
         writeFile(r.test.dir.file("header-only.bmp"), buildBmp(headerOnly));
         // On a terminal (script gives the join one), before anything is written.
         const auto run = runShell("script -qec " +
                                       shellQuote(joinCommand({"-o", r.out(), "header-only.bmp"}, r.fileSystem)) +
                                       " /dev/null",
                                   r.test.dir);
         EXPECT_EQ(run.status, 0) << run.out;
         EXPECT_NE(run.out.find("2048 x 2048 pixels, 16777270 bytes"), std::string::npos) << run.out;
         EXPECT_EQ(fs::file_size(r.out()), 16777270u);
         const auto help = runShell(shellCommand(TESSERA_CLI, {"join", "--help"}), r.test.dir);
         EXPECT_NE(help.out.find("A picture's size is what its header says, whatever the file\nholds"),
                   std::string::npos);
     }},
    {"an OS/2 8-bit file with a short table was read as if its table were whole",
     [](const FaultRun& r) {
         r.clear();
         // A core header, four 3-byte entries, the pixels where bfOffBits says: inside the
         // 256 entries the depth would have. The file is long enough to hold those, as the
         // probe asks; a shorter one stays refused.
         BmpSpec recipe;
         recipe.headerSize = 12, recipe.width = 4, recipe.height = 2, recipe.bitCount = 8;
         recipe.table = {{255, 0, 0, 0}, {0, 255, 0, 0}, {0, 0, 255, 0}, {30, 20, 10, 0}};
         recipe.offBits = 14 + 12 + 4 * 3;
         recipe.pixels = packRows({{0, 1, 2, 3}, {3, 2, 1, 0}}, 8);
         const auto whole = r.test.dir.file("os2-short-table.bmp");
         const auto cut = r.test.dir.file("os2-short-table-cut.bmp");
         writeFile(cut, buildBmp(recipe));
         recipe.pixels.resize(recipe.pixels.size() + 256 * 3);
         writeFile(whole, buildBmp(recipe));
         const auto run = r.join({"--yes", "--depth", "24", "-o", r.out(), whole});
         ASSERT_EQ(run.status, 0) << run.err;
         const auto expected = readWithPillow(whole), joined = readWithPillow(r.out());
         ASSERT_TRUE(expected.ok && joined.ok) << expected.error << joined.error;
         EXPECT_TRUE(samePixels(witnessColours(expected), witnessColours(joined)));
         EXPECT_EQ(runShell(shellCommand(TESSERA_CLI, {"probe", whole, cut}), r.test.dir).out,
                   whole + "\t4\t2\t 8bit\n");
     }},
    {"--files-from read the whole list before using any name",
     [](const FaultRun& r) {
         r.clear();
         // 64 MiB of address space: a list read whole outgrows it in moments.
         const auto limited = [&](const std::string& command) {
             return runShell(addressSpaceLimit(65536) + command, r.test.dir);
         };
         writeFile(r.folder + "/a.bmp", buildBmp({}));
         // An endless run of one name is probed until the reader goes away.
         const auto endless = limited("yes " + shellQuote(r.folder + "/a.bmp") + " | " +
                                      shellCommand(TESSERA_CLI, {"probe", "--files-from", "-", "-0"}) +
                                      " | head -c 1 >/dev/null; yes " + shellQuote(r.folder + "/a.bmp") + " | " +
                                      shellCommand(TESSERA_CLI, {"probe", "--files-from", "-"}) +
                                      " | head -c 100000 | wc -l");
         EXPECT_EQ(endless.status, 0) << endless.err;
         EXPECT_EQ(std::stoi(endless.out), 100000 / (r.folder.size() + 17)) << endless.err;  // "…/a.bmp\t1\t1\t24bit\n"
         // An endless run of NUL bytes is an empty name at once, or a NUL in the first line.
         for (const bool nul : {true, false}) {
             std::vector<std::string> args{"join", "-o", r.out(), "--files-from", "/dev/zero"};
             if (nul)
                 args.push_back("-0");
             const auto zeros = limited(shellCommand(TESSERA_CLI, args));
             EXPECT_EQ(zeros.status, 1);
             EXPECT_EQ(zeros.err, std::string("tessera-cli: /dev/zero: ｽﾄﾘｰﾑからの読み込みｴﾗｰ (") +
                                      (nul ? "entry 1 is empty" : "line 1 holds a NUL byte; a list of NUL-ended names needs -0") +
                                      ")\n");
         }
         // A name no open could take is refused at its place, before any input is joined.
         std::string list = "a.bmp\n" + std::string(PATH_MAX, 'n') + "\n";
         writeFile(r.folder + "/list.txt", {list.begin(), list.end()});
         const auto tooLong = runShell("cd " + shellQuote(r.folder) + " && " +
                                           shellCommand(TESSERA_CLI, {"join", "-o", "out.bmp", "--files-from", "list.txt"}),
                                       r.test.dir);
         EXPECT_EQ(tooLong.status, 1);
         EXPECT_EQ(tooLong.err, "tessera-cli: list.txt: ｽﾄﾘｰﾑからの読み込みｴﾗｰ (line 2 is longer than the " +
                                    std::to_string(PATH_MAX - 1) + " bytes a path may have)\n");
         EXPECT_TRUE(sameEntries(snapshot(r.folder), {{"a.bmp", buildBmp({})}, {"list.txt", {list.begin(), list.end()}}}));
     }},
    {"an adaptive table of a picture of many colours asked for more than a gigabyte of address space",
     [](const FaultRun& r) {
         r.clear();
         // 256 x 256 pixels of noise: every cell of the census holds colours.
         BmpSpec noise;
         noise.width = noise.height = 256;
         std::uint32_t state = 1;
         for (int i = 0; i < 256 * 256 * 3; ++i) {
             state = state * 1103515245u + 12345u;
             noise.pixels.push_back(static_cast<std::uint8_t>(state >> 16));
         }
         writeFile(r.test.dir.file("noise.bmp"), buildBmp(noise));
         for (const std::string depth : {"8", "4", "1"})
             for (const bool dither : {false, true}) {
                 SCOPED_TRACE(depth + (dither ? " bits, dithered" : " bits"));
                 std::vector<std::string> args{"--yes", "--depth", depth, "--palette", "adaptive", "-o", r.out(), "noise.bmp"};
                 if (dither)
                     args.insert(args.begin(), "--dither");
                 const auto free = r.join(args);
                 ASSERT_EQ(free.status, 0) << free.err;
                 const auto expected = readFile(r.out());
                 const auto limited = runShell(addressSpaceLimit(262144) + joinCommand(args, r.fileSystem), r.test.dir);
                 EXPECT_EQ(limited.status, 0) << limited.err;
                 EXPECT_EQ(readFile(r.out()), expected);
             }
     }},
    {"--dither took TMPDIR unannounced and unchecked, and a signal left its named scratch file",
     [](const FaultRun& r) {
         r.clear();
         // Header-only pictures of one row: a dithered row of 2,000,000 pixels carries
         // 12 MB of error, past the 8 MiB kept in memory, in a scratch file in TMPDIR.
         const auto wide = [&](const std::string& name, std::int32_t width) {
             BmpSpec header;
             header.width = width;
             writeFile(r.test.dir.file(name), buildBmp(header));
         };
         wide("wide.bmp", 2'000'000);
         wide("wider.bmp", 100'000'000);  // 600 MB of error: more than an image of 320 MiB holds
         const auto out = r.test.dir.file("wide-out.bmp");
         const auto args = [&](const std::string& input) {
             return std::vector<std::string>{"--yes", "--dither", "--depth", "8", "-o", out, input};
         };
         const auto in = [&](const std::string& folder) { return "TMPDIR=" + shellQuote(folder) + " "; };

         // Announced on a terminal with the output's size, and gone once the join ends.
         const auto shown = runShell(
             "script -qec " + shellQuote(in(r.folder) + joinCommand(args("wide.bmp"), r.fileSystem)) + " /dev/null",
             r.test.dir);
         EXPECT_EQ(shown.status, 0) << shown.out;
         EXPECT_NE(shown.out.find("2000000 x 1 pixels, 2001078 bytes, and up to 12000000 bytes of scratch space in " +
                                  r.folder),
                   std::string::npos)
             << shown.out;
         EXPECT_TRUE(sameEntries(snapshot(r.folder), {}));
         fs::remove(out);

         // A TMPDIR that cannot hold the scratch files fails the join before it writes.
         writeFile(r.folder + "/a-file", {'x'});
         const std::string cannotWrite = "ｽﾄﾘｰﾑへの書き込みｴﾗｰ";
         struct ::statvfs space {};
         ASSERT_EQ(::statvfs(r.folder.c_str(), &space), 0);
         const bool tooSmall = static_cast<std::uint64_t>(space.f_bavail) * space.f_frsize < 600'000'000u;
         const struct {
             std::string tmpdir, input, err;
             bool applies;
         } refused[] = {
             {r.folder + "/missing", "wide.bmp",
              "tessera-cli: " + r.folder + "/missing: " + cannotWrite + " (No such file or directory in TMPDIR)\n", true},
             {r.folder + "/a-file", "wide.bmp",
              "tessera-cli: " + r.folder + "/a-file: " + cannotWrite + " (Not a directory in TMPDIR)\n", true},
             {r.folder, "wider.bmp", "tessera-cli: " + r.folder + ": " + cannotWrite + " (TMPDIR has ", tooSmall},
         };
         for (const auto& c : refused) {
             if (!c.applies)
                 continue;
             SCOPED_TRACE(c.tmpdir);
             const auto run = runShell(in(c.tmpdir) + joinCommand(args(c.input), r.fileSystem), r.test.dir);
             EXPECT_EQ(run.status, 1);
             EXPECT_EQ(run.err.substr(0, c.err.size()), c.err);
             if (c.input == "wider.bmp") {
                 EXPECT_TRUE(run.err.ends_with(" bytes free; the join needs 600000000)\n")) << run.err;
             }
             EXPECT_FALSE(fs::exists(out));
         }
         fs::remove(r.folder + "/a-file");

         // Where TMPDIR makes no unnamed files the scratch file keeps a name through the
         // join, among those a signal removes.
         HeldJoin held(r.test.dir, args("wide.bmp"), r.fileSystem, "pwrite64", 1, in(r.folder));
         ASSERT_TRUE(held.held());
         const bool named = r.fileSystem == FileSystem::WithoutUnnamedFiles || !unnamedFiles(r.folder);
         EXPECT_EQ(r.scratchNames().size(), named ? 1u : 0u);
         ASSERT_EQ(::kill(held.heldProcess(), SIGTERM), 0);
         const auto stopped = held.release();
         EXPECT_EQ(stopped.status, 128 + SIGTERM) << stopped.err;
         EXPECT_TRUE(sameEntries(snapshot(r.folder), {}));
         fs::remove(out);
     }},
    {"a join killed outright left its named scratch file in TMPDIR, and no later join removed it",
     [](const FaultRun& r) {
         r.clear();
         if (r.fileSystem != FileSystem::WithoutUnnamedFiles && unnamedFiles(r.folder))
             return;  // every scratch file here is unnamed, and goes with its join
         BmpSpec header;  // a dithered row of 12 MB of error: past what stays in memory
         header.width = 2'000'000;
         writeFile(r.test.dir.file("wide.bmp"), buildBmp(header));
         const auto args = [&](const std::string& out) {
             return std::vector<std::string>{"--yes", "--dither", "--depth", "8", "-o", r.test.dir.file(out),
                                             "wide.bmp"};
         };
         const std::string in = "TMPDIR=" + shellQuote(r.folder) + " ";
         // Someone else's file of such a name, without the mark, is never swept.
         const std::string foreign = "tessera-scratch-0123456789abcdef";
         writeFile(r.folder + "/" + foreign, {'x'});

         // A live join's scratch file stays however long ago it was written to.
         HeldJoin running(r.test.dir, args("held.bmp"), r.fileSystem, "pwrite64", 1, in);
         ASSERT_TRUE(running.held());
         const auto live = r.scratchNames();
         ASSERT_EQ(live.size(), 2u);
         r.backdateTemporaries();
         const auto other = runShell(in + joinCommand(args("other.bmp"), r.fileSystem), r.test.dir);
         EXPECT_EQ(other.status, 0) << other.err;
         EXPECT_EQ(r.scratchNames(), live);
         const auto finished = running.release();
         EXPECT_EQ(finished.status, 0) << finished.err;
         EXPECT_EQ(readFile(r.test.dir.file("held.bmp")), readFile(r.test.dir.file("other.bmp")));

         // kill -9 leaves the file; the next join that takes scratch space removes it.
         HeldJoin killed(r.test.dir, args("killed.bmp"), r.fileSystem, "pwrite64", 1, in);
         ASSERT_TRUE(killed.held());
         ASSERT_EQ(::kill(killed.heldProcess(), SIGKILL), 0);
         EXPECT_EQ(killed.release().status, 128 + SIGKILL);
         EXPECT_EQ(r.scratchNames().size(), 2u);
         r.backdateTemporaries();
         const auto next = runShell(in + joinCommand(args("next.bmp"), r.fileSystem), r.test.dir);
         EXPECT_EQ(next.status, 0) << next.err;
         EXPECT_EQ(r.scratchNames(), std::vector<std::string>{foreign});
         for (const auto* name : {"wide.bmp", "held.bmp", "other.bmp", "killed.bmp", "next.bmp"})
             fs::remove(r.test.dir.file(name));
         r.clear();
     }},
    {"failures said without tessera-cli:, the path or the system's reason, or with the path twice",
     [](const FaultRun& r) {
         r.clear();
         auto args = r.args();
         args.insert(args.end() - 8, "missing.bmp");
         auto run = r.join(args);
         EXPECT_EQ(run.status, 1);
         EXPECT_EQ(run.err, "tessera-cli: ﾌｧｲﾙ missing.bmp は開けません (No such file or directory)\n");
         // An output larger than the room left: the full disk is the output's failure.
         BmpSpec huge;  // 360 MB of blank rows
         huge.width = 20000, huge.height = 6000;
         writeFile(r.test.dir.file("huge.bmp"), buildBmp(huge));
         struct ::statvfs space {};
         ASSERT_EQ(::statvfs(r.folder.c_str(), &space), 0);
         if (static_cast<std::uint64_t>(space.f_bavail) * space.f_frsize < 360'000'054u) {
             run = r.join({"--yes", "-o", r.out(), "huge.bmp"});
             EXPECT_EQ(run.status, 1);
             // In the system's words: FAT through FUSE says "Operation not permitted".
             const std::string said = "tessera-cli: " + r.out() + ": ｽﾄﾘｰﾑへの書き込みｴﾗｰ (";
             EXPECT_EQ(run.err.substr(0, said.size()), said) << run.err;
             EXPECT_TRUE(run.err.ends_with(")\n") && run.err.size() > said.size() + 2) << run.err;
         }
         EXPECT_TRUE(sameEntries(snapshot(r.folder), {}));
     }},
    {"at 13 and 14 open files a 1-bit join kept more inputs open than the budget",
     [](const FaultRun& r) {
         r.clear();
         // 600 tiles 3 pixels wide: at 1 bit a tile border starts on a byte only every 8.
         narrowTiles(r.test.dir, "narrow", 600);
         for (const std::string depth : {"1", "4", "8"}) {
             const std::vector<std::string> args{"--yes", "--depth", depth, "--files-from", "narrow.txt", "-o", r.out()};
             const auto free = r.join(args);
             ASSERT_EQ(free.status, 0) << free.err;
             const auto expected = readFile(r.out());
             for (const int files : {13, 14}) {
                 SCOPED_TRACE(depth + " bits, " + std::to_string(files) + " open files");
                 const auto limited =
                     runShell("ulimit -n " + std::to_string(files) + " && " + joinCommand(args, r.fileSystem), r.test.dir);
                 EXPECT_EQ(limited.status, 0) << limited.err;
                 EXPECT_EQ(readFile(r.out()), expected);
             }
         }
     }},
    {"a link another user planted in a shared sticky folder redirected a root's join; a dangling link was created "
     "through",
     [](const FaultRun& r) {
         r.clear();
         if (::geteuid() != 0)
             return;  // planting another user's link takes root
         const std::string shared = r.folder + "/shared", victim = r.folder + "/private/victim.conf";
         fs::create_directories(r.folder + "/private");
         fs::create_directory(shared);
         std::error_code noLinks;  // FAT and exFAT have no links, nor modes to share a folder by
         fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit, noLinks);
         fs::create_symlink(victim, shared + "/report.bmp", noLinks);
         if (noLinks || (fs::status(shared).permissions() & fs::perms::sticky_bit) == fs::perms::none)
             return r.clear();
         writeFile(victim, {'k', 'e', 'e', 'p'});
         ASSERT_EQ(::lchown((shared + "/report.bmp").c_str(), 65534, 65534), 0);
         fs::create_symlink(r.folder + "/private/planted.bmp", shared + "/new.bmp");
         fs::create_symlink(r.folder + "/private/planted.bmp", r.folder + "/dangling.bmp");
         for (const auto& link : {shared + "/report.bmp", shared + "/new.bmp", r.folder + "/dangling.bmp"}) {
             const auto run = r.join(r.args(true, link));
             EXPECT_EQ(run.status, 1) << link;
             EXPECT_EQ(run.err, cannotCreate(link));
         }
         EXPECT_EQ(readFile(victim), (std::vector<std::uint8_t>{'k', 'e', 'e', 'p'}));
         EXPECT_FALSE(fs::exists(r.folder + "/private/planted.bmp"));
         // The user's own link in the same folder still leads where it points.
         fs::create_symlink(victim, shared + "/mine.bmp");
         const auto own = r.join(r.args(true, shared + "/mine.bmp"));
         EXPECT_EQ(own.status, 0) << own.err;
         EXPECT_EQ(readFile(victim), r.expected);
         r.clear();
     }},
    {"failure reported once the output had its name: the output taken away at once, or a moved folder that "
     "could not be traced without /proc",
     [](const FaultRun& r) {
         r.clear();
         // Where this file system gives the output its name.
         const auto traced = r.join(r.args(false), "strace -f -qq -o naming.log -e trace=linkat,renameat,renameat2");
         ASSERT_EQ(traced.status, 0) << traced.err;
         const auto log = readFile(r.test.dir.file("naming.log"));
         fs::remove(r.test.dir.file("naming.log"));
         const auto naming = namingCallIn({log.begin(), log.end()}, "out.bmp");
         ASSERT_TRUE(naming) << std::string(log.begin(), log.end());
         r.clear();
         {
             HeldJoin held(r.test.dir, r.args(false), r.fileSystem, naming->first, naming->second, "", true);
             ASSERT_TRUE(held.held());
             fs::remove(r.out());  // a watch folder's program takes it
             const auto run = held.release();
             EXPECT_EQ(run.status, 0) << run.err;
             EXPECT_EQ(run.err, "");
         }
         const std::string folder = fs::canonical(r.folder).string();
         // (A sanitizer's runtime reads /proc itself, and fails without it.)
         if (kSanitized || runShell(withoutProc("test ! -e /proc/self"), r.test.dir).status != 0)
             return r.clear();  // no namespace of its own here
         fs::create_directory(folder + "/sub");
         HeldJoin held(r.test.dir, r.args(false, folder + "/sub/out.bmp"), r.fileSystem, "pwrite64", 3, "", false,
                       withoutProc);
         ASSERT_TRUE(held.held());
         fs::rename(folder + "/sub", folder + "/moved");
         const auto run = held.release();
         if (run.status == 0) {
             EXPECT_EQ(run.err, "tessera-cli join: " + folder + "/sub/out.bmp: the folder was moved during the join; "
                                "where the output is now cannot be told\n");
             EXPECT_TRUE(sameEntries(snapshot(folder + "/moved"), {{"out.bmp", r.expected}}));
         } else {  // a file system that loses the file being written with its folder's name
             EXPECT_EQ(run.status, 1);
             EXPECT_TRUE(sameEntries(snapshot(folder + "/moved"), {})) << run.err;
         }
         r.clear();
     }},
    {"a kill at a step of the commit left what no later join removed: a temporary file, or a reservation at the "
     "output's name",
     [](const FaultRun& r) {
         const struct {
             const char* call;
             int when;
         } moments[] = {{"pwrite64", 2}, {"fdatasync", 1}, {"linkat", 1}, {"renameat2", 1}, {"renameat", 1}};
         const std::vector<std::uint8_t> old{'o', 'l', 'd'};
         for (const bool replacing : {false, true}) {
             for (const auto& moment : moments) {
                 SCOPED_TRACE(std::string(moment.call) + ":" + std::to_string(moment.when) +
                              (replacing ? ", replacing" : ", new"));
                 r.clear();
                 if (replacing)
                     writeFile(r.out(), old);
                 const std::string call = moment.call;
                 const auto killed = r.join(r.args(replacing), "strace -f -qq -o /dev/null -e trace=" + call +
                                                                   " -e inject=" + call + ":signal=KILL:when=" +
                                                                   std::to_string(moment.when));
                 // A kill leaves at the name nothing, the old output, the new one, or where
                 // there are no links the reservation: never a part of an output.
                 const auto left = fs::exists(r.out()) ? readFile(r.out()) : std::vector<std::uint8_t>{};
                 const std::string reserved = "Tessera: name reserved for ";
                 EXPECT_TRUE(!fs::exists(r.out()) || left == r.expected || (replacing && left == old) ||
                             std::string(left.begin(), left.end()).starts_with(reserved))
                     << killed.status << ": " << std::string(left.begin(), left.end());
                 r.backdateTemporaries();
                 // The next join needs no --yes for a name that only a killed join reserved.
                 const bool done = fs::exists(r.out()) && left == r.expected;
                 const auto next = r.join(r.args(replacing || done));
                 EXPECT_EQ(next.status, 0) << killed.status << ": " << next.err;
                 EXPECT_TRUE(sameEntries(snapshot(r.folder), {{"out.bmp", r.expected}}));
             }
         }
         r.clear();
     }},
    {"an output written out of order on FAT through FUSE was refused, or wiped while success was reported",
     [](const FaultRun& r) {
         r.clear();
         // At 1 and 4 bits these tiles' borders fall inside bytes, so the output's rows
         // are written in bands, out of order.
         narrowTiles(r.test.dir, "banded", 300);
         for (const std::string depth : {"1", "4"}) {
             SCOPED_TRACE(depth + " bits");
             const auto here = r.test.dir.file("banded.bmp");
             const auto reference = r.join({"--yes", "--depth", depth, "--files-from", "banded.txt", "-o", here});
             ASSERT_EQ(reference.status, 0) << reference.err;
             const auto run = r.join({"--yes", "--depth", depth, "--files-from", "banded.txt", "-o", r.out()});
             EXPECT_EQ(run.status, 0) << run.err;
             EXPECT_EQ(readFile(r.out()), readFile(here));
         }
         r.clear();
     }},
};

class JoinOutputOn : public JoinOutput, public ::testing::WithParamInterface<Place> {};

TEST_P(JoinOutputOn, FaultsOnceFoundStayMended)
{
    if (!straceWorks())
        GTEST_SKIP() << "strace cannot trace here";
    const Place& place = GetParam();
    std::optional<MountedFileSystem> mount;
    std::string folder = dir.file("outputs");
    if (!place.kind.empty()) {
        mount.emplace(place.kind);
        if (!mount->mounted())
            GTEST_SKIP() << place.kind << " cannot be mounted here: " << mount->whyNot();
        folder = mount->root();
    } else {
        fs::create_directory(folder);
    }
    const FaultRun run{*this, folder, place.fileSystem, expectedOutput()};
    for (const auto& fault : kFaults) {
        SCOPED_TRACE(fault.fault);
        fault.check(run);
    }
}

INSTANTIATE_TEST_SUITE_P(FileSystems, JoinOutputOn, ::testing::ValuesIn(places()), placeName);

// Tiles of 8 x 2 pixels, each of its own colours, in a folder of their own.
std::vector<std::string> smallTiles(const TempDir& dir, int count)
{
    fs::create_directory(dir.file("tiles"));
    std::vector<std::string> names;
    for (int n = 0; n < count; ++n) {
        BmpSpec recipe;
        recipe.width = 8;
        recipe.height = 2;
        std::vector<std::vector<std::uint32_t>> rows(2, std::vector<std::uint32_t>(8));
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 8; ++x)
                rows[y][x] = static_cast<std::uint32_t>(n * 16 + y * 8 + x) * 0x010203u & 0xFFFFFFu;
        recipe.pixels = packRows(rows, 24);
        names.push_back("tiles/" + std::to_string(n) + ".bmp");
        writeFile(dir.file(names.back()), buildBmp(recipe));
    }
    return names;
}

// How often each of `names` was opened, as strace logged the join's openat calls.
std::map<std::string, int> opensOf(const std::string& log, const std::vector<std::string>& names)
{
    std::map<std::string, int> opens;
    for (const auto& name : names)
        opens[name] = 0;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        const auto quoted = line.find("openat(");
        if (quoted == std::string::npos)
            continue;
        const auto first = line.find('"', quoted);
        const auto last = line.find('"', first + 1);
        if (first == std::string::npos || last == std::string::npos)
            continue;
        const auto found = opens.find(line.substr(first + 1, last - first - 1));
        if (found != opens.end())
            ++found->second;
    }
    return opens;
}

// Under a limit of 64 open files a row of 300 tiles cannot keep them all open: each
// input is still opened at most three times (the listing's look at its size, the
// join's check of every input in display order, the read of its pixels), in a row, a
// column and a grid alike, and the join writes what it writes without the limit.
TEST_F(JoinOutput, EachInputIsOpenedAtMostThriceWhateverTheLayout)
{
    if (!straceWorks())
        GTEST_SKIP() << "strace cannot trace here";
    const auto names = smallTiles(dir, 300);
    // No wrap (a row), a column, rows of 30 (each fits the limit) and of 120 (none does).
    for (const std::string wrap : {"", "1", "30", "120"}) {
        std::vector<std::string> args{"--yes", "-o", "free.bmp"};
        if (!wrap.empty())
            args.insert(args.end(), {"--wrap", wrap});
        args.insert(args.end(), names.begin(), names.end());
        const auto free = runShell(joinCommand(args), dir);
        ASSERT_EQ(free.status, 0) << free.err;

        args[2] = "limited.bmp";
        const auto limited = runShell(
            "ulimit -n 64 && " + joinCommand(args, FileSystem::WithUnnamedFiles,
                                             "strace -f -qq -o trace.log -e trace=openat"),
            dir);
        ASSERT_EQ(limited.status, 0) << "wrap " << wrap << ": " << limited.err;
        EXPECT_EQ(readFile(dir.file("limited.bmp")), readFile(dir.file("free.bmp"))) << "wrap " << wrap;
        const auto log = readFile(dir.file("trace.log"));
        for (const auto& [name, count] : opensOf(std::string(log.begin(), log.end()), names)) {
            EXPECT_GE(count, 1) << "wrap " << wrap << ": " << name;
            EXPECT_LE(count, 3) << "wrap " << wrap << ": " << name;
        }
    }
}

// Where the limit on open files allows, the listing's reader of each input is the
// join's: each input is opened once, in a row, a column, a grid and a sheet filled by
// columns alike, and the join writes what it writes when the inputs are opened anew
// (under a limit that keeps few of them open).
TEST_F(JoinOutput, EachInputIsOpenedOnceWhereTheOpenFilesLimitAllows)
{
    if (!straceWorks())
        GTEST_SKIP() << "strace cannot trace here";
    const auto names = smallTiles(dir, 300);
    for (const std::vector<std::string> layout : std::vector<std::vector<std::string>>{
             {}, {"--wrap", "1"}, {"--wrap", "30"}, {"--wrap", "7", "--order", "columns", "--spacing", "2"}}) {
        const std::string label = layout.empty() ? "a row" : layout[1];
        std::vector<std::string> args{"--yes", "-o", "once.bmp"};
        args.insert(args.end(), layout.begin(), layout.end());
        args.insert(args.end(), names.begin(), names.end());
        const auto once = runShell(
            joinCommand(args, FileSystem::WithUnnamedFiles, "strace -f -qq -o trace.log -e trace=openat"), dir);
        ASSERT_EQ(once.status, 0) << label << ": " << once.err;
        const auto log = readFile(dir.file("trace.log"));
        for (const auto& [name, count] : opensOf(std::string(log.begin(), log.end()), names))
            EXPECT_EQ(count, 1) << label << ": " << name;

        args[2] = "anew.bmp";
        const auto anew = runShell("ulimit -n 64 && " + joinCommand(args), dir);
        ASSERT_EQ(anew.status, 0) << label << ": " << anew.err;
        EXPECT_EQ(readFile(dir.file("once.bmp")), readFile(dir.file("anew.bmp"))) << label;
    }
}

// A limit of 64 open files is no reason to fail a join of 10,000 inputs: it gives the
// bytes of the same join without the limit, and Pillow sees every tile in its place.
TEST_F(JoinOutput, TenThousandInputsAreJoinedUnderALimitOfSixtyFourOpenFiles)
{
    constexpr int kCount = 10000;
    const auto names = smallTiles(dir, kCount);
    std::string list;
    for (const auto& name : names)
        list += name + '\n';
    writeFile(dir.file("list.txt"), {list.begin(), list.end()});
    const auto free = runShell(joinCommand({"--yes", "--files-from", "list.txt", "-o", "free.bmp"}), dir);
    ASSERT_EQ(free.status, 0) << free.err;
    const auto limited =
        runShell("ulimit -n 64 && " + joinCommand({"--yes", "--files-from", "list.txt", "-o", "limited.bmp"}), dir);
    ASSERT_EQ(limited.status, 0) << limited.err;
    EXPECT_EQ(readFile(dir.file("limited.bmp")), readFile(dir.file("free.bmp")));

    const auto seen = readWithPillow(dir.file("limited.bmp"));
    ASSERT_TRUE(seen.ok) << seen.error;
    EXPECT_TRUE(samePixels({8 * kCount, 2,
                            [](int x, int y) {
                                // Rows are stored bottom-up: the top row is the second.
                                return static_cast<std::uint32_t>(x / 8 * 16 + (1 - y) * 8 + x % 8) * 0x010203u &
                                       0xFFFFFFu;
                            }},
                           witnessColours(seen)));
}

}  // namespace
}  // namespace tessera
