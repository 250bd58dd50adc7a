// The look at the output path before anything is written: the overwrite question
// is asked about what a reader could open, without opening what may block, and a
// write through links lands where the links end.
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "bitmap/errors.h"
#include "files/output_path.h"
#include "tests/testkit/failure.h"
#include "tests/testkit/bmp_builder.h"
#include "tests/testkit/temp_dir.h"

namespace tessera {
namespace {

namespace fs = std::filesystem;

// A listening-less UNIX socket bound at `path`, as a running server leaves one.
class BoundSocket {
public:
    explicit BoundSocket(const std::string& path) : fd_(::socket(AF_UNIX, SOCK_STREAM, 0))
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        EXPECT_EQ(::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << path;
    }
    ~BoundSocket() { ::close(fd_); }

private:
    int fd_;
};

TEST(OutputPath, TheQuestionIsAskedAboutWhatAReaderCouldOpenAndNothingBlocks)
{
    testkit::TempDir dir;
    testkit::writeFile(dir.file("picture.bmp"), {1});
    fs::create_directory(dir.file("folder.bmp"));
    ASSERT_EQ(::mkfifo(dir.file("fifo.bmp").c_str(), 0666), 0);
    const BoundSocket socket(dir.file("socket.bmp"));
    fs::create_symlink("picture.bmp", dir.file("link.bmp"));
    fs::create_symlink("missing.bmp", dir.file("dangling.bmp"));
    fs::create_symlink("loop.bmp", dir.file("loop.bmp"));

    const struct {
        std::string path;
        bool exists;
    } cases[] = {
        {dir.file("picture.bmp"), true},
        {dir.file("link.bmp"), true},
        {dir.file("fifo.bmp"), true},  // asked about, then refused by the writer
        {dir.file("socket.bmp"), true},
        {"/dev/null", true},
        {dir.file("missing.bmp"), false},
        {dir.file("folder.bmp"), false},
        {dir.file("dangling.bmp"), false},  // the write creates the file it names
        {dir.file("loop.bmp"), false},      // the write refuses it
        {dir.file("picture.bmp/out.bmp"), false},
    };
    // An open of the FIFO for reading would wait for a writer forever: a hang ends
    // the test run here rather than passing unseen.
    ::alarm(120);
    for (const auto& c : cases)
        EXPECT_EQ(outputExists(c.path), c.exists) << c.path;
    ::alarm(0);
}

TEST(OutputPath, AWriteLandsWhereTheLinksEnd)
{
    testkit::TempDir dir;
    fs::create_directory(dir.file("sub"));
    testkit::writeFile(dir.file("sub/picture.bmp"), {1});
    fs::create_symlink("picture.bmp", dir.file("sub/relative.bmp"));  // relative to its own folder
    fs::create_symlink(dir.file("sub/picture.bmp"), dir.file("absolute.bmp"));
    fs::create_symlink("sub/relative.bmp", dir.file("chain.bmp"));

    const struct {
        std::string path, lands;
    } cases[] = {
        {dir.file("sub/picture.bmp"), dir.file("sub/picture.bmp")},
        {dir.file("missing.bmp"), dir.file("missing.bmp")},
        {dir.file("sub/relative.bmp"), dir.file("sub/picture.bmp")},
        {dir.file("absolute.bmp"), dir.file("sub/picture.bmp")},
        {dir.file("chain.bmp"), dir.file("sub/picture.bmp")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fs::path(followLinks(c.path)).lexically_normal(), fs::path(c.lands).lexically_normal()) << c.path;
}

// Links the kernel would refuse to follow, or that would create a file, are refused
// before anything is written: a dangling link, and, in a folder everybody may write to
// whose sticky bit keeps each user's files their own, a link another user planted,
// whatever the system's protected_symlinks says. The owner's own links, and the
// folder owner's, still lead where they point.
TEST(OutputPath, LinksTheKernelWouldRefuseAreRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "planting another user's link takes root";
    testkit::TempDir dir;
    fs::create_directory(dir.file("shared"));
    fs::permissions(dir.file("shared"), fs::perms::all | fs::perms::sticky_bit);
    fs::create_directory(dir.file("private"));
    testkit::writeFile(dir.file("private/victim.conf"), {'s', 'e', 'c', 'r', 'e', 't'});
    const uid_t someoneElse = 65534;
    const struct {
        const char* link;
        std::string target;
        uid_t owner;
        bool followed;
    } cases[] = {
        {"shared/report.bmp", dir.file("private/victim.conf"), someoneElse, false},
        {"shared/mine.bmp", dir.file("private/victim.conf"), 0, true},
        {"shared/new.bmp", dir.file("private/planted.bmp"), 0, false},  // dangling
        {"dangling.bmp", dir.file("private/planted.bmp"), 0, false},
        {"elsewhere.bmp", dir.file("private/victim.conf"), someoneElse, true},  // no shared folder
    };
    for (const auto& c : cases) {
        fs::create_symlink(c.target, dir.file(c.link));
        ASSERT_EQ(::lchown(dir.file(c.link).c_str(), c.owner, c.owner), 0) << c.link;
        if (c.followed) {
            EXPECT_EQ(followLinks(dir.file(c.link)), c.target) << c.link;
        } else {
            EXPECT_EQ(testkit::failureOfCall([&] { followLinks(dir.file(c.link)); }),
                      testkit::failureOf<EFCreateError>(Reason::FileCannotCreate,
                                                        "ﾌｧｲﾙ " + dir.file(c.link) + " を作成できません"))
                << c.link;
        }
    }
    EXPECT_FALSE(fs::exists(dir.file("private/planted.bmp")));
}

}  // namespace
}  // namespace tessera
