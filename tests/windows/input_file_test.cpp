// Inputs on Windows: opened for reading with no sharing, as the window's rules ask:
// another program holding the file keeps Tessera out, and Tessera reading it keeps
// other programs out; the same file read twice at once by Tessera itself still works.
#include <gtest/gtest.h>

#include "bitmap/errors.h"
#include "files/file_source.h"
#include "tests/testkit/bmp_builder.h"
#include "tests/testkit/failure.h"
#include "tests/testkit/temp_dir.h"
#include "tests/windows/child_process.h"

namespace tessera {
namespace {

using testkit::wideOf;

HANDLE openElsewhere(const std::string& path, DWORD access, DWORD sharing)
{
    return ::CreateFileW(wideOf(path).c_str(), access, sharing, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
}

TEST(WindowsInputFile, ReadingKeepsOtherProgramsOut)
{
    testkit::TempDir dir;
    const auto path = dir.file("画像.bmp");
    testkit::writeFile(path, {1, 2, 3, 4});
    {
        const auto source = openFileSource(path);
        HANDLE other = openElsewhere(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
        EXPECT_EQ(other, INVALID_HANDLE_VALUE);
        EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
        if (other != INVALID_HANDLE_VALUE)
            ::CloseHandle(other);
        // Tessera itself may read it again meanwhile (a name listed twice).
        const auto again = openFileSource(path);
        std::uint8_t bytes[4] = {};
        EXPECT_EQ(again->readAt(1, bytes, 4), 3u);
        EXPECT_EQ(bytes[2], 4);
        EXPECT_EQ(source->size(), 4u);
    }
    HANDLE after = openElsewhere(path, GENERIC_READ, 0);
    EXPECT_NE(after, INVALID_HANDLE_VALUE) << "closed with the last source";
    ::CloseHandle(after);
}

TEST(WindowsInputFile, AFileAnotherProgramHoldsCannotBeOpened)
{
    testkit::TempDir dir;
    const auto path = dir.file("held.bmp");
    testkit::writeFile(path, {1, 2, 3});
    // Even a reader that shares everything: no sharing is asked for, so none is given.
    HANDLE other = openElsewhere(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    const auto failure = testkit::failureOfCall([&] { openFileSource(path); });
    ::CloseHandle(other);
    EXPECT_EQ(failure.reason, Reason::FileCannotOpen);
    EXPECT_EQ(failure.message, "ﾌｧｲﾙ " + path + " は開けません");
}

TEST(WindowsInputFile, FoldersAndMissingFilesCannotBeOpened)
{
    testkit::TempDir dir;
    for (const auto& path : {dir.path(), dir.file("missing.bmp")}) {
        const auto failure = testkit::failureOfCall([&] { openFileSource(path); });
        EXPECT_EQ(failure.reason, Reason::FileCannotOpen) << path;
    }
}

}  // namespace
}  // namespace tessera
