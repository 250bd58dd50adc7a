#include "files/file_source.h"

#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "bitmap/bitmap.h"
#include "bitmap/bitmap_row_reader.h"
#include "bitmap/errors.h"
#include "files/load_bitmap_file.h"
#include "tests/testkit/bmp_builder.h"
#include "tests/testkit/failure.h"
#include "tests/testkit/temp_dir.h"

namespace tessera {
namespace {

// What the refusal of `call` carried as the system's reason; empty when it raised
// nothing or something else than EFOpenError.
template <typename Call>
std::string systemReasonOfCall(Call call)
{
    try {
        call();
    } catch (const EFOpenError& e) {
        return e.systemReason();
    }
    return {};
}

// Every way to read a file by its path refuses what is no readable regular file with
// the one message naming it, and says what the system said of it.
TEST(FileSource, RefusesWhatCannotBeOpenedWithTheSystemsReason)
{
    testkit::TempDir dir;
    const auto fifo = dir.file("pipe.bmp");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const auto locked = dir.file("locked.bmp");
    testkit::writeFile(locked, testkit::buildBmp(testkit::BmpSpec{}));
    ASSERT_EQ(chmod(locked.c_str(), 0), 0);
    const struct {
        std::string path;
        const char* systemReason;
    } cases[] = {
        {dir.file("missing.bmp"), "No such file or directory"},
        {dir.file("ﾌｧｲﾙ 名前.bmp"), "No such file or directory"},
        {locked + "/inner.bmp", "Not a directory"},
        {dir.path(), "Is a directory"},
        {fifo, "Not a regular file"},  // would block a plain open and never end
        {locked, "Permission denied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        if (c.path == locked && access(locked.c_str(), R_OK) == 0) {
            // Root reads it anyway: there is no refusal to see.
            continue;
        }
        const auto expected =
            testkit::failureOf<EFOpenError>(Reason::FileCannotOpen, "ﾌｧｲﾙ " + c.path + " は開けません");
        Bitmap bitmap;
        EXPECT_EQ(testkit::failureOfCall([&] { LoadBitmapFile(c.path, bitmap); }), expected);
        EXPECT_EQ(testkit::failureOfCall([&] { probeBitmapFile(c.path); }), expected);
        EXPECT_EQ(testkit::failureOfCall([&] { BitmapRowReader{openFileSource(c.path)}; }), expected);
        EXPECT_EQ(systemReasonOfCall([&] { openFileSource(c.path); }), c.systemReason);
    }
}

// The source reads by position, and gives fewer bytes only where the file ends.
TEST(FileSource, ReadsByPositionUpToTheEnd)
{
    testkit::TempDir dir;
    const auto path = dir.file("bytes.bin");
    testkit::writeFile(path, {1, 2, 3, 4, 5, 6});
    const auto source = openFileSource(path);
    EXPECT_EQ(source->size(), 6u);
    std::vector<std::uint8_t> out(4, 0xEE);
    EXPECT_EQ(source->readAt(1, out.data(), 4), 4u);
    EXPECT_EQ(out, (std::vector<std::uint8_t>{2, 3, 4, 5}));
    EXPECT_EQ(source->readAt(4, out.data(), 4), 2u);
    EXPECT_EQ(out[0], 5);
    EXPECT_EQ(out[1], 6);
    EXPECT_EQ(source->readAt(9, out.data(), 4), 0u);
}

}  // namespace
}  // namespace tessera
