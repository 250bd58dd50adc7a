// The sweep of temporary files that joins killed outright left behind: it removes such
// a file once it carries its writer's mark and no live writer holds it, in the folder
// the output really goes to, and nothing else; the output file itself never sweeps.
#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "files/abandoned_temporaries.h"
#include "files/atomic_file.h"
#include "files/temporary_names.h"
#include "tests/testkit/bmp_builder.h"
#include "tests/testkit/temp_dir.h"

namespace tessera {
namespace {

namespace fs = std::filesystem;
using testkit::namesIn;
using testkit::readFile;
using testkit::writeFile;

const std::vector<std::uint8_t> kOld{1, 2, 3};
const std::string kAbandoned = temporaryName();

void makeAnHourOld(const std::string& path)
{
    const timespec anHourAgo[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), anHourAgo, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// A file as a writer killed outright leaves it: data under a name of its own.
void leaveAbandoned(const std::string& folder, const std::string& name)
{
    writeFile(folder + "/" + name, kOld);
}

// Files of a temporary file's form of name are removed only when the name carries its
// writer's mark, nobody holds their lock and they have not been written to for a
// minute; a file of the same form of name without the mark, however old, stays.
TEST(AbandonedTemporaries, OnlyMarkedOldTemporariesNoLiveWriterHoldsAreRemoved)
{
    testkit::TempDir dir;
    const std::string held = temporaryName(), recent = temporaryName(), unmarked = ".tessera-0123456789abcdef.tmp",
                      notOurs = ".tessera-notours.tmp", userFile = kAbandoned.substr(1);
    std::string upperCase = kAbandoned;
    std::transform(upperCase.begin(), upperCase.end(), upperCase.begin(), ::toupper);
    ASSERT_TRUE(carriesOwnMark(held) && carriesOwnMark(recent));
    ASSERT_FALSE(carriesOwnMark(unmarked));
    for (const auto& name : {kAbandoned, held, recent, unmarked, notOurs, upperCase, userFile})
        leaveAbandoned(dir.path(), name);
    for (const auto& name : {kAbandoned, held, unmarked, notOurs, upperCase, userFile})
        makeAnHourOld(dir.file(name));
    const std::string folder = temporaryName();
    fs::create_directory(dir.file(folder));  // not a file: never ours
    const int writer = ::open(dir.file(held).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::flock(writer, LOCK_EX), 0);

    removeAbandonedTemporaries(dir.file("out.bmp"));
    ::close(writer);

    std::vector<std::string> expected{folder, held, recent, unmarked, notOurs, upperCase, userFile};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(namesIn(dir.path()), expected);
    EXPECT_EQ(readFile(dir.file(unmarked)), kOld);
}

// The mark is in the name alone: every name made carries it, and a digit changed
// anywhere takes it away.
TEST(TemporaryNames, EveryNameMadeCarriesItsMarkAndNoAlteredOneDoes)
{
    for (int k = 0; k < 200; ++k) {
        const auto name = temporaryName();
        ASSERT_TRUE(isTemporaryName(name) && carriesOwnMark(name)) << name;
        for (std::size_t at = std::string(".tessera-").size(); at < name.size() - 4; ++at) {
            auto altered = name;
            altered[at] = altered[at] == '0' ? '1' : '0';
            ASSERT_TRUE(isTemporaryName(altered));
            ASSERT_FALSE(carriesOwnMark(altered)) << altered;
        }
    }
    const auto name = temporaryName();
    EXPECT_EQ(reservingTemporary(reservationOf(name)), name);
    for (const auto& contents : {reservationOf(".tessera-0123456789abcdef.tmp"), reservationOf(name) + "x",
                                 reservationOf(name).substr(1), std::string("BM") + reservationOf(name)})
        EXPECT_EQ(reservingTemporary(contents), std::nullopt) << contents;
}

// A name reserved by a join that was killed is free again, and only such a name: the
// reservation must name a marked temporary file that nobody holds.
TEST(AbandonedReservations, OnlyAReservationWhoseTemporaryNobodyHoldsIsReleased)
{
    testkit::TempDir dir;
    const auto text = [](const std::string& s) { return std::vector<std::uint8_t>(s.begin(), s.end()); };
    const std::string gone = temporaryName(), unheld = temporaryName(), heldName = temporaryName();
    writeFile(dir.file(unheld), kOld);
    writeFile(dir.file(heldName), kOld);
    const int writer = ::open(dir.file(heldName).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::flock(writer, LOCK_EX), 0);
    ASSERT_EQ(::mkfifo(dir.file("fifo.bmp").c_str(), 0666), 0);
    const struct {
        const char* name;
        std::vector<std::uint8_t> contents;  // empty: made above
        bool released;
    } cases[] = {
        {"gone.bmp", text(reservationOf(gone)), true},
        {"unheld.bmp", text(reservationOf(unheld)), true},
        {"held.bmp", text(reservationOf(heldName)), false},
        {"unmarked.bmp", text(reservationOf(".tessera-0123456789abcdef.tmp")), false},
        {"longer.bmp", text(reservationOf(gone) + "and more"), false},
        {"picture.bmp", kOld, false},
        {"fifo.bmp", {}, false},
    };
    ::alarm(120);  // an open of the FIFO that waited for a writer would hang here
    for (const auto& c : cases) {
        if (!c.contents.empty())
            writeFile(dir.file(c.name), c.contents);
        releaseAbandonedReservation(dir.file(c.name));
        EXPECT_EQ(fs::exists(fs::symlink_status(dir.file(c.name))), !c.released) << c.name;
    }
    ::alarm(0);
    ::close(writer);
    EXPECT_TRUE(fs::exists(dir.file(unheld)));  // the temporary itself is the sweep's, a minute on
}

// The entries of `folder` named as a writer names its temporary files, less `known`.
std::vector<std::string> temporariesIn(const std::string& folder, const std::vector<std::string>& known = {})
{
    auto names = namesIn(folder);
    std::erase_if(names, [&](const std::string& n) {
        return !isTemporaryName(n) || std::ranges::find(known, n) != known.end();
    });
    return names;
}

// A writer killed outright: nothing but the system frees what it held.
void killWriterOf(const std::string& path)
{
    const pid_t child = ::fork();
    if (child == 0) {
        AtomicFile file(path, AtomicFile::Replace::Never);
        file.reserve(64);
        file.write(kOld);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// With real writers: the file of one killed outright is removed by the next join's
// sweep, once it has not been written to for a minute; that of a live writer is not,
// however long ago it was written to, and the live writer commits as usual. (Where
// the file system has unnamed files, a killed writer leaves nothing to remove.)
TEST(AbandonedTemporaries, OnlyFilesOfWritersKilledOutrightAreRemoved)
{
    testkit::TempDir dir;
    const auto paths = [&](const std::vector<std::string>& names) {
        std::vector<std::string> out;
        for (const auto& name : names)
            out.push_back(dir.file(name));
        return out;
    };
    const bool named = !testkit::unnamedFiles(dir.path());
    killWriterOf(dir.file("stale.bmp"));
    const auto stale = temporariesIn(dir.path());
    for (const auto& path : paths(stale))
        makeAnHourOld(path);
    killWriterOf(dir.file("recent.bmp"));
    const auto recent = temporariesIn(dir.path(), stale);
    AtomicFile live(dir.file("live.bmp"), AtomicFile::Replace::Never);
    live.write(kOld);
    auto known = stale;
    known.insert(known.end(), recent.begin(), recent.end());
    const auto liveFiles = temporariesIn(dir.path(), known);
    for (const auto& path : paths(liveFiles))
        makeAnHourOld(path);
    EXPECT_EQ(stale.size(), named ? 1u : 0u);
    EXPECT_EQ(recent.size(), named ? 1u : 0u);
    EXPECT_EQ(liveFiles.size(), named ? 1u : 0u);

    removeAbandonedTemporaries(dir.file("out.bmp"));

    auto expected = recent;
    expected.insert(expected.end(), liveFiles.begin(), liveFiles.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(namesIn(dir.path()), expected);
    live.commit();
    EXPECT_EQ(readFile(dir.file("live.bmp")), kOld);
}

// The output goes where its links end, so that is the folder swept; the link's own
// folder is left alone.
TEST(AbandonedTemporaries, TheFolderSweptIsWhereTheOutputsLinksEnd)
{
    testkit::TempDir dir;
    fs::create_directory(dir.file("real"));
    fs::create_directory(dir.file("links"));
    for (const auto& folder : {"real", "links"}) {
        leaveAbandoned(dir.file(folder), kAbandoned);
        makeAnHourOld(dir.file(std::string(folder) + "/" + kAbandoned));
    }
    writeFile(dir.file("real/out.bmp"), kOld);
    fs::create_symlink("../real/out.bmp", dir.file("links/out.bmp"));

    removeAbandonedTemporaries(dir.file("links/out.bmp"));

    EXPECT_EQ(namesIn(dir.file("real")), std::vector<std::string>{"out.bmp"});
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
    leaveAbandoned(dir.path(), kAbandoned);
    makeAnHourOld(dir.file(kAbandoned));
    AtomicFile file(dir.file("out.bmp"), AtomicFile::Replace::Never);
    file.write(std::vector<std::uint8_t>{4, 5});
    file.commit();
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{kAbandoned, "out.bmp"}));
}

}  // namespace
}  // namespace tessera
