// The output file replaces its target only when complete: failures leave the user's
// file as it was and nothing else behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

#include "bitmap/bitmap.h"
#include "bitmap/bmp_writer.h"
#include "bitmap/errors.h"
#include "bitmap/output_bitmap.h"
#include "files/atomic_file.h"
#include "files/pending_files.h"
#include "files/save_bitmap_file.h"
#include "tests/testkit/bmp_builder.h"
#include "tests/testkit/mounted_file_system.h"
#include "tests/testkit/temp_dir.h"

namespace tessera {
namespace {

namespace fs = std::filesystem;
using testkit::namesIn;
using testkit::readFile;
using testkit::writeFile;
using Replace = AtomicFile::Replace;

const std::vector<std::uint8_t> kOld{1, 2, 3}, kNew{4, 5, 6, 7};

Bitmap picture(std::int32_t width, std::int32_t height)
{
    Bitmap b;
    setPixelFormat(b, PixelFormat::Bit24);
    setWidth(b, width);
    setHeight(b, height);
    return b;
}

unsigned modeOf(const std::string& path)
{
    struct stat st{};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// Every place no file can be made, each named in the message exactly as given. The
// read-only cases are decided by the mode bits, so they hold for the superuser too.
TEST(AtomicFile, CannotCreateFailsWithThePathAsGiven)
{
    testkit::TempDir dir;
    writeFile(dir.file("readonly.bmp"), {1, 2, 3});
    ::chmod(dir.file("readonly.bmp").c_str(), 0444);
    fs::create_directory(dir.file("locked"));
    ::chmod(dir.file("locked").c_str(), 0555);
    fs::create_directory(dir.file("folder.bmp"));
    ASSERT_EQ(::mkfifo(dir.file("fifo.bmp").c_str(), 0666), 0);
    fs::create_symlink("loop.bmp", dir.file("loop.bmp"));
    fs::create_symlink("ping.bmp", dir.file("pong.bmp"));
    fs::create_symlink("pong.bmp", dir.file("ping.bmp"));
    fs::create_symlink("fifo.bmp", dir.file("to-fifo.bmp"));

    const std::string cases[] = {
        "",
        dir.file("missing/out.bmp"),
        dir.file("folder.bmp"),
        dir.file("folder.bmp/"),
        dir.file("readonly.bmp"),
        dir.file("locked/out.bmp"),
        dir.file("readonly.bmp/out.bmp"),  // a file where a folder should be
        "/dev/null",                        // not a file a bitmap may take the place of
        dir.file("fifo.bmp"),               // nor is a FIFO, which must not block the write either
        dir.file("to-fifo.bmp"),
        dir.file("loop.bmp"),               // links without an end
        dir.file("ping.bmp"),
    };
    const auto before = namesIn(dir.path());
    for (const auto& path : cases) {
        try {
            SaveBitmapFile(path, picture(2, 2), Replace::Allowed);
            ADD_FAILURE() << "'" << path << "' was written";
        } catch (const EFCreateError& e) {
            EXPECT_EQ(std::string(e.what()), "ﾌｧｲﾙ " + path + " を作成できません");
        }
    }
    EXPECT_EQ(namesIn(dir.path()), before);
    EXPECT_TRUE(fs::is_empty(dir.file("locked")));
    EXPECT_EQ(readFile(dir.file("readonly.bmp")), (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_TRUE(fs::is_fifo(dir.file("fifo.bmp")));
}

// A file size limit makes the disk look full without privileges: writes past it fail
// with EFBIG (SIGXFSZ ignored), and reserving space past it fails the same way.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }

private:
    rlimit saved_{};
    void (*previous_)(int) = nullptr;
};

TEST(AtomicFile, AFullDiskLeavesTheOldFileAndNoTemporary)
{
    testkit::TempDir dir;
    const auto path = dir.file("OUTPUT.BMP");
    std::vector<std::uint8_t> old(3000);
    for (std::size_t i = 0; i < old.size(); ++i)
        old[i] = static_cast<std::uint8_t>(i * 7);
    writeFile(path, old);

    const std::function<void()> failingWrites[] = {
        // The writer reserves the whole file first, so the full disk shows before any pixel.
        [&] { SaveBitmapFile(path, picture(100, 100)); },
        // Writing without a reservation runs into the limit part-way.
        [&] {
            AtomicFile file(path, Replace::Allowed);
            file.write(std::vector<std::uint8_t>(40000, 1));
            file.commit();
        },
        [&] {
            AtomicFile file(path, Replace::Allowed);
            file.write(std::vector<std::uint8_t>(100, 1));
            file.writeAt(50000, std::vector<std::uint8_t>(100, 2));
            file.commit();
        },
    };
    for (std::size_t k = 0; k < std::size(failingWrites); ++k) {
        FileSizeLimit limit(16384);
        try {
            failingWrites[k]();
            ADD_FAILURE() << "case " << k << " succeeded";
        } catch (const EWriteError& e) {
            EXPECT_STREQ(e.what(), "ｽﾄﾘｰﾑへの書き込みｴﾗｰ");
        }
        EXPECT_EQ(readFile(path), old) << "case " << k;
        EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"OUTPUT.BMP"}) << "case " << k;
    }
}

TEST(AtomicFile, UncommittedLeavesNothingBehind)
{
    testkit::TempDir dir;
    {
        AtomicFile file(dir.file("new.bmp"), Replace::Never);
        file.write(std::vector<std::uint8_t>(10, 1));
    }
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(AtomicFile, ReservedSpaceBeyondTheDataIsGivenBack)
{
    testkit::TempDir dir;
    for (const bool existing : {false, true}) {
        const auto path = dir.file("out.bin");
        if (existing)
            writeFile(path, std::vector<std::uint8_t>(10000, 0xEE));
        {
            AtomicFile file(path, Replace::Allowed);
            file.reserve(4096);
            file.write(std::vector<std::uint8_t>{1, 2, 3});
            file.writeAt(8, std::vector<std::uint8_t>{9});
            file.write(std::vector<std::uint8_t>{4});  // appends after the first write, not after writeAt
            file.commit();
        }
        EXPECT_EQ(readFile(path), (std::vector<std::uint8_t>{1, 2, 3, 4, 0, 0, 0, 0, 9}));
        EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"out.bin"});
    }
}

TEST(AtomicFile, PermissionsOfTheReplacedFileAreKept)
{
    testkit::TempDir dir;
    const auto path = dir.file("shared.bmp");
    writeFile(path, {0});
    ::chmod(path.c_str(), 0640);
    SaveBitmapFile(path, picture(1, 1));
    EXPECT_EQ(modeOf(path), 0640u);

    const auto oldMask = ::umask(027);
    SaveBitmapFile(dir.file("new.bmp"), picture(1, 1));
    ::umask(oldMask);
    EXPECT_EQ(modeOf(dir.file("new.bmp")), 0640u) << "a new file honours the umask";
}

TEST(AtomicFile, ALinkStaysALinkAndItsFileIsReplaced)
{
    testkit::TempDir dir;
    fs::create_directory(dir.file("real"));
    writeFile(dir.file("real/picture.bmp"), {1, 2, 3});
    fs::create_symlink("real/picture.bmp", dir.file("link.bmp"));
    SaveBitmapFile(dir.file("link.bmp"), picture(2, 2));
    EXPECT_TRUE(fs::is_symlink(dir.file("link.bmp")));
    EXPECT_EQ(fs::file_size(dir.file("real/picture.bmp")), 70u);
    EXPECT_EQ(namesIn(dir.file("real")), std::vector<std::string>{"picture.bmp"});
}

void expectCannotCreate(const std::function<void()>& action, const std::string& path)
{
    try {
        action();
        ADD_FAILURE() << "no failure";
    } catch (const EFCreateError& e) {
        EXPECT_EQ(std::string(e.what()), "ﾌｧｲﾙ " + path + " を作成できません");
    }
}

// A link that names no file is not written through: the file it names is not
// created, and the link stays as it was.
TEST(AtomicFile, ADanglingLinkIsRefusedAndNothingIsCreated)
{
    testkit::TempDir dir;
    fs::create_directory(dir.file("real"));
    fs::create_symlink("real/relative.bmp", dir.file("relative.bmp"));
    fs::create_symlink(dir.file("real/absolute.bmp"), dir.file("absolute.bmp"));
    fs::create_symlink("relative.bmp", dir.file("chain.bmp"));
    for (const char* link : {"absolute.bmp", "chain.bmp", "relative.bmp"}) {
        expectCannotCreate([&] { SaveBitmapFile(dir.file(link), picture(2, 2), Replace::Never); }, dir.file(link));
        EXPECT_TRUE(fs::is_symlink(dir.file(link))) << link;
    }
    EXPECT_EQ(namesIn(dir.file("real")), std::vector<std::string>{});
}


// Only a file the writer may replace is replaced. One that was there from the start
// or turned up while the output was written (another program's, another join's)
// stays as it is unless the user agreed to replace the output.
TEST(AtomicFile, AFileAtTheTargetIsReplacedOnlyWhenAllowed)
{
    enum class Appears { BeforeTheStart, BeforeTheCommit };
    const struct {
        Replace replace;
        Appears appears;
        bool replaced;
    } cases[] = {
        {Replace::Never, Appears::BeforeTheStart, false},
        {Replace::Never, Appears::BeforeTheCommit, false},
        {Replace::Allowed, Appears::BeforeTheCommit, true},
    };
    for (const auto& c : cases) {
        testkit::TempDir dir;
        const auto path = dir.file("out.bmp");
        const auto write = [&] {
            if (c.appears == Appears::BeforeTheStart)
                writeFile(path, kOld);
            AtomicFile file(path, c.replace);
            file.write(kNew);
            if (c.appears == Appears::BeforeTheCommit)
                writeFile(path, kOld);
            file.commit();
        };
        if (c.replaced)
            write();
        else
            expectCannotCreate(write, path);
        EXPECT_EQ(readFile(path), c.replaced ? kNew : kOld);
        EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"out.bmp"});
    }
}

// Two joins to one new file at once: the first to commit names the file, the other
// fails and leaves it.
TEST(AtomicFile, OfTwoWritersOfOneNewFileTheSecondToCommitFails)
{
    testkit::TempDir dir;
    const auto path = dir.file("out.bmp");
    {
        AtomicFile first(path, Replace::Never);
        AtomicFile second(path, Replace::Never);
        first.write(kOld);
        second.write(kNew);
        second.commit();
        expectCannotCreate([&] { first.commit(); }, path);
    }
    EXPECT_EQ(readFile(path), kNew);
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"out.bmp"});
}

// While written, the file has no name, or a short one of its own: a target name of
// the longest length a folder allows (255 bytes) is written, new and replaced.
TEST(AtomicFile, TheLongestNameIsWrittenAndTheTemporaryNameStaysShort)
{
    testkit::TempDir dir;
    const std::string longest = std::string(251, 'n') + ".bmp";
    const auto path = dir.file(longest);
    for (const auto& content : {kOld, kNew}) {
        EXPECT_FALSE(outputsPending());
        {
            AtomicFile file(path, Replace::Allowed);
            file.write(content);
            EXPECT_TRUE(outputsPending());
            auto during = namesIn(dir.path());
            std::erase(during, longest);
            if (testkit::unnamedFiles(dir.path())) {
                EXPECT_TRUE(during.empty());
            } else {
                ASSERT_EQ(during.size(), 1u);
                EXPECT_LE(during[0].size(), PendingFile::kMaxName);
                EXPECT_EQ(during[0].front(), '.') << "a temporary file is hidden";
            }
            file.commit();
        }
        EXPECT_FALSE(outputsPending());
        EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{longest});
        EXPECT_EQ(readFile(path), content);
    }
}

// The handler the front ends install for SIGINT, SIGTERM and SIGHUP: the file being
// written goes, named or not, and the old one stays.
TEST(AtomicFileDeathTest, ASignalWhileWritingLeavesTheFolderAsItWas)
{
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        testkit::TempDir dir;
        const auto path = dir.file("out.bmp");
        writeFile(path, kOld);
        EXPECT_EXIT(
            {
                std::signal(signal, stopForSignal);
                AtomicFile file(path, Replace::Allowed);
                file.write(kNew);
                std::raise(signal);
            },
            ::testing::ExitedWithCode(128 + signal), "");
        EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"out.bmp"}) << "signal " << signal;
        EXPECT_EQ(readFile(path), kOld);
    }
}

// As many files at once as a split writes: a signal while they are written removes
// every one, however many have temporary names, and leaves the folder as it was.
TEST(AtomicFileDeathTest, ASignalWhileManyFilesAreWrittenLeavesTheFolderAsItWas)
{
    testkit::TempDir dir;
    writeFile(dir.file("kept.bmp"), kOld);
    EXPECT_EXIT(
        {
            std::signal(SIGINT, stopForSignal);
            AtomicFile::Folders folders;
            std::vector<std::unique_ptr<AtomicFile>> files;
            for (std::size_t n = 0; n < PendingFile::kMostTiles; ++n) {
                files.push_back(std::make_unique<AtomicFile>(dir.file(std::to_string(n) + ".bmp"),
                                                             Replace::Never, folders));
                files.back()->write(kNew);
            }
            std::raise(SIGINT);
        },
        ::testing::ExitedWithCode(128 + SIGINT), "");
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"kept.bmp"});
}

// Files made by several threads at once, as a split's tiles are: a signal while the
// other threads go on making, writing and giving up files still leaves the folder as
// it was, however many have temporary names (run without unnamed files, as
// AtomicFile.WithoutUnnamedFiles runs it, every one has).
TEST(AtomicFileDeathTest, ASignalWhileThreadsMakeFilesLeavesTheFolderAsItWas)
{
    testkit::TempDir dir;
    writeFile(dir.file("kept.bmp"), kOld);
    EXPECT_EXIT(
        {
            std::signal(SIGINT, stopForSignal);
            AtomicFile::Folders folders;
            std::atomic<int> made{0};
            std::vector<std::thread> makers;
            for (int t = 0; t < 8; ++t)
                makers.emplace_back([&, t] {
                    for (int i = 0;; ++i) {
                        AtomicFile file(dir.file(std::to_string(t) + "-" + std::to_string(i) + ".bmp"),
                                        Replace::Never, folders);
                        file.write(kNew);
                        made.fetch_add(1);
                    }  // each given up as the next begins
                });
            while (made.load() < 400)
                std::this_thread::yield();
            std::raise(SIGINT);
            for (auto& maker : makers)
                maker.join();  // never: the handler ends the process
        },
        ::testing::ExitedWithCode(128 + SIGINT), "");
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"kept.bmp"});
}

// Many files through one set of folders, as a split writes its tiles: each is still
// complete or absent and replaces only what it may, on every kind of file system,
// whatever folder the files before it and beside it go to.
class AtomicFileFolders : public ::testing::TestWithParam<std::string> {};

TEST_P(AtomicFileFolders, EachFileIsCompleteOrAbsentAndReplacesOnlyWhenAllowed)
{
    testkit::TempDir dir;
    std::optional<testkit::MountedFileSystem> mount;
    std::string root = dir.path();
    if (!GetParam().empty()) {
        mount.emplace(GetParam());
        if (!mount->mounted())
            GTEST_SKIP() << GetParam() << " cannot be mounted here: " << mount->whyNot();
        root = mount->root();
    }
    const auto at = [&](const std::string& name) { return root + "/" + name; };
    fs::create_directory(at("b"));
    std::map<std::string, std::vector<std::uint8_t>> expected;  // by name under root
    std::vector<std::string> expectedNames;  // with the file system's own (lost+found)
    for (const auto& name : namesIn(root))
        if (name != "b")
            expectedNames.push_back(name);
    for (const char* name : {"kept.bmp", "b/replaced.bmp"}) {
        writeFile(at(name), kOld);
        expected[name] = kOld;
    }
    const bool links = ::symlink("real.bmp", at("link.bmp").c_str()) == 0;
    if (links) {
        writeFile(at("real.bmp"), kOld);
        expected["real.bmp"] = kOld;
    }
    AtomicFile::Folders folders;
    const auto content = [](int n) { return std::vector<std::uint8_t>{4, 5, 6, static_cast<std::uint8_t>(n)}; };

    // Open at once in two folders, the first committed after the second's folder took
    // its place as the last one opened.
    {
        AtomicFile first(at("t0.bmp"), Replace::Never, folders);
        AtomicFile second(at("b/t1.bmp"), Replace::Never, folders);
        first.write(content(0));
        second.write(content(1));
        second.commit();
        first.commit();
        expected["t0.bmp"] = content(0);
        expected["b/t1.bmp"] = content(1);
    }
    const struct {
        const char* name;
        Replace replace;
        bool commit;
        bool written;     // false: the commit fails and what was there stays
        const char* lands;  // the file written, when not `name`
    } cases[] = {
        {"t2.bmp", Replace::Never, false, false, nullptr},  // given up
        {"kept.bmp", Replace::Never, true, false, nullptr},
        {"b/replaced.bmp", Replace::Allowed, true, true, nullptr},
        {"link.bmp", Replace::Allowed, true, true, "real.bmp"},
        {"t3.bmp", Replace::Allowed, true, true, nullptr},
    };
    int n = 2;
    for (const auto& c : cases) {
        const std::string lands = c.lands ? c.lands : c.name;
        if (lands != c.name && !links)
            continue;  // a file system without links
        const auto write = [&] {
            AtomicFile file(at(c.name), c.replace, folders);
            file.write(content(n));
            if (c.commit)
                file.commit();
        };
        if (c.commit && !c.written)
            expectCannotCreate(write, at(c.name));
        else
            write();
        if (c.written)
            expected[lands] = content(n);
        ++n;
    }
    std::vector<std::string> names;
    for (const auto& folder : {std::string(), std::string("b/")})
        for (const auto& name : namesIn(at(folder)))
            if (folder + name != "b")
                names.push_back(folder + name);
    for (const auto& [name, bytes] : expected)
        expectedNames.push_back(name);
    if (links)
        expectedNames.push_back("link.bmp");
    std::sort(names.begin(), names.end());
    std::sort(expectedNames.begin(), expectedNames.end());
    EXPECT_EQ(names, expectedNames);
    for (const auto& [name, bytes] : expected)
        EXPECT_EQ(readFile(at(name)), bytes) << name;
    if (links) {
        EXPECT_TRUE(fs::is_symlink(at("link.bmp")));
    }
    EXPECT_FALSE(outputsPending());
}

std::vector<std::string> foldersToWriteIn()
{
    std::vector<std::string> kinds{""};  // the test's own folder
    for (const auto& kind : testkit::fileSystemKinds())
        kinds.push_back(kind);
    return kinds;
}

INSTANTIATE_TEST_SUITE_P(FileSystems, AtomicFileFolders, ::testing::ValuesIn(foldersToWriteIn()),
                         [](const auto& info) {
                             std::string name = info.param.empty() ? std::string("own") : info.param;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

}  // namespace
}  // namespace tessera
