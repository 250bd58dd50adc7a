// The output file replaces its target only when complete: failures leave the user's
// file as it was and nothing else behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "bitmap/atomic_file.h"
#include "bitmap/bitmap.h"
#include "bitmap/bmp_writer.h"
#include "bitmap/errors.h"
#include "tests/testkit/bmp_builder.h"
#include "tests/testkit/temp_dir.h"

namespace tessera {
namespace {

namespace fs = std::filesystem;
using testkit::readFile;
using testkit::writeFile;

std::vector<std::string> namesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

Bitmap picture(std::int32_t width, std::int32_t height)
{
    Bitmap b;
    b.setPixelFormat(PixelFormat::Bit24);
    b.setWidth(width);
    b.setHeight(height);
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

    const std::string cases[] = {
        "",
        dir.file("missing/out.bmp"),
        dir.file("folder.bmp"),
        dir.file("folder.bmp/"),
        dir.file("readonly.bmp"),
        dir.file("locked/out.bmp"),
        dir.file("readonly.bmp/out.bmp"),  // a file where a folder should be
        "/dev/null",                        // not a file a bitmap may take the place of
    };
    const auto before = namesIn(dir.path());
    for (const auto& path : cases) {
        try {
            SaveBitmapFile(path, picture(2, 2));
            ADD_FAILURE() << "'" << path << "' was written";
        } catch (const EFCreateError& e) {
            EXPECT_EQ(std::string(e.what()), "ﾌｧｲﾙ " + path + " を作成できません");
        }
    }
    EXPECT_EQ(namesIn(dir.path()), before);
    EXPECT_TRUE(fs::is_empty(dir.file("locked")));
    EXPECT_EQ(readFile(dir.file("readonly.bmp")), (std::vector<std::uint8_t>{1, 2, 3}));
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
            AtomicFile file(path);
            file.write(std::vector<std::uint8_t>(40000, 1));
            file.commit();
        },
        [&] {
            AtomicFile file(path);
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
        AtomicFile file(dir.file("new.bmp"));
        file.write(std::vector<std::uint8_t>(10, 1));
    }
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(AtomicFile, ReservedSpaceBeyondTheDataIsGivenBack)
{
    testkit::TempDir dir;
    for (const auto flush : {AtomicFile::Flush::ToDisk, AtomicFile::Flush::ToSystem}) {
        const auto path = dir.file("out.bin");
        writeFile(path, std::vector<std::uint8_t>(10000, 0xEE));
        {
            AtomicFile file(path);
            file.reserve(4096);
            file.write(std::vector<std::uint8_t>{1, 2, 3});
            file.writeAt(8, std::vector<std::uint8_t>{9});
            file.write(std::vector<std::uint8_t>{4});  // appends after the first write, not after writeAt
            file.commit(flush);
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

}  // namespace
}  // namespace tessera
