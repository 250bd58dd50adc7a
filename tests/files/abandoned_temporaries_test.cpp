// The sweep of temporary files that joins killed outright left behind: it removes such
// a file once no live writer holds it, in the folder the output really goes to, and
// nothing else; the output file itself never sweeps.
#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/abandoned_temporaries.h"
#include "files/atomic_file.h"
#include "tests/testkit/bmp_builder.h"
#include "tests/testkit/temp_dir.h"

namespace tessera {
namespace {

namespace fs = std::filesystem;
using testkit::namesIn;
using testkit::readFile;
using testkit::writeFile;

const std::vector<std::uint8_t> kOld{1, 2, 3};
const std::string kAbandoned = ".tessera-0123456789abcdef.tmp";

void makeAnHourOld(const std::string& path)
{
    const timespec anHourAgo[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), anHourAgo, 0), 0) << path;
}

TEST(AbandonedTemporaries, OnlyOldTemporariesNoLiveWriterHoldsAreRemoved)
{
    testkit::TempDir dir;
    const std::string held = ".tessera-fedcba9876543210.tmp", recent = ".tessera-00000000000000aa.tmp",
                      notOurs = ".tessera-notours.tmp", upperCase = ".tessera-0123456789ABCDEF.tmp",
                      userFile = "tessera-0123456789abcdef.tmp";
    for (const auto& name : {kAbandoned, held, recent, notOurs, upperCase, userFile})
        writeFile(dir.file(name), kOld);
    for (const auto& name : {kAbandoned, held, notOurs, upperCase, userFile})
        makeAnHourOld(dir.file(name));
    fs::create_directory(dir.file(".tessera-1111111111111111.tmp"));  // not a file: never ours
    const int writer = ::open(dir.file(held).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::flock(writer, LOCK_EX), 0);

    removeAbandonedTemporaries(dir.file("out.bmp"));
    ::close(writer);

    std::vector<std::string> expected{".tessera-1111111111111111.tmp", held, recent, notOurs, upperCase, userFile};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(namesIn(dir.path()), expected);
    EXPECT_EQ(readFile(dir.file(held)), kOld);
}

// The output goes where its links end, so that is the folder swept; the link's own
// folder is left alone.
TEST(AbandonedTemporaries, TheFolderSweptIsWhereTheOutputsLinksEnd)
{
    testkit::TempDir dir;
    fs::create_directory(dir.file("real"));
    fs::create_directory(dir.file("links"));
    for (const auto& folder : {"real", "links"}) {
        writeFile(dir.file(std::string(folder) + "/" + kAbandoned), kOld);
        makeAnHourOld(dir.file(std::string(folder) + "/" + kAbandoned));
    }
    fs::create_symlink("../real/out.bmp", dir.file("links/out.bmp"));

    removeAbandonedTemporaries(dir.file("links/out.bmp"));

    EXPECT_EQ(namesIn(dir.file("real")), std::vector<std::string>{});
    EXPECT_EQ(namesIn(dir.file("links")), (std::vector<std::string>{kAbandoned, "out.bmp"}));
}

// A tidy-up never fails: paths the writer would refuse leave the sweep quietly.
TEST(AbandonedTemporaries, PathsTheWriterRefusesAreNoFailure)
{
    testkit::TempDir dir;
    fs::create_symlink("loop.bmp", dir.file("loop.bmp"));
    for (const auto& path : {std::string(), dir.file("missing/out.bmp"), dir.file("loop.bmp"), dir.path() + "/"})
        EXPECT_NO_THROW(removeAbandonedTemporaries(path)) << path;
}

// Making an output file is no occasion to remove other files: that is a step of its own.
TEST(AbandonedTemporaries, TheOutputFileLeavesThemAlone)
{
    testkit::TempDir dir;
    writeFile(dir.file(kAbandoned), kOld);
    makeAnHourOld(dir.file(kAbandoned));
    AtomicFile file(dir.file("out.bmp"), AtomicFile::Replace::Never);
    file.write(std::vector<std::uint8_t>{4, 5});
    file.commit();
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{kAbandoned, "out.bmp"}));
}

}  // namespace
}  // namespace tessera
