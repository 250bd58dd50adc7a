// The output file on Windows: a temporary name of its own in the output's folder until
// it is complete, a rename that refuses to replace for a new output, the old file
// untouched when the replacement cannot take its place, and the sweep of what a
// killed writer left.
#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "bitmap/errors.h"
#include "files/abandoned_temporaries.h"
#include "files/atomic_file.h"
#include "files/temporary_names.h"
#include "tests/testkit/bmp_builder.h"
#include "tests/testkit/failure.h"
#include "tests/testkit/temp_dir.h"
#include "tests/windows/child_process.h"

namespace tessera {
namespace {

using testkit::wideOf;

const std::vector<std::uint8_t> kNew = {'n', 'e', 'w', ' ', 'd', 'a', 't', 'a'};
const std::vector<std::uint8_t> kOld = {'o', 'l', 'd'};

void writeAll(AtomicFile& file, const std::vector<std::uint8_t>& bytes)
{
    file.reserve(bytes.size());
    file.write(bytes);
}

std::string cannotCreate(const std::string& path)
{
    return "ﾌｧｲﾙ " + path + " を作成できません";
}

TEST(WindowsOutputFile, NewOutputHasItsNameOnlyOnceComplete)
{
    testkit::TempDir dir;
    const auto target = dir.file("出力.bmp");
    {
        AtomicFile file(target, AtomicFile::Replace::Never);
        writeAll(file, kNew);
        const auto during = testkit::namesIn(dir.path());
        ASSERT_EQ(during.size(), 1u);
        EXPECT_TRUE(carriesOwnMark(during[0])) << during[0];
        // Locked for the writer alone: Windows lets no other handle read it.
        HANDLE other = ::CreateFileW(wideOf(dir.file(during[0])).c_str(), GENERIC_READ,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(other, INVALID_HANDLE_VALUE);
        char byte = 0;
        DWORD got = 0;
        const bool read = ::ReadFile(other, &byte, 1, &got, nullptr) && got == 1;
        ::CloseHandle(other);
        // Wine keeps byte-range locks for reads advisory: only Windows refuses the read.
        if (!testkit::runningUnderWine()) {
            EXPECT_FALSE(read);
        }
        file.commit();
    }
    EXPECT_EQ(testkit::namesIn(dir.path()), std::vector<std::string>{"出力.bmp"});
    EXPECT_EQ(testkit::readFile(target), kNew);  // the mark at the data's end is gone
}

// The data and the mark both move: writes past a gap, and back into the middle, leave
// exactly the bytes written and zeros in the gap.
TEST(WindowsOutputFile, WritesAtPositionsLeaveOnlyTheData)
{
    testkit::TempDir dir;
    const auto target = dir.file("out.bmp");
    AtomicFile file(target, AtomicFile::Replace::Never);
    file.write(std::vector<std::uint8_t>{1, 2, 3});
    file.writeAt(10, std::vector<std::uint8_t>{9});
    file.writeAt(0, std::vector<std::uint8_t>{7});
    file.commit();
    EXPECT_EQ(testkit::readFile(target), (std::vector<std::uint8_t>{7, 2, 3, 0, 0, 0, 0, 0, 0, 0, 9}));
}

TEST(WindowsOutputFile, GivenUpLeavesNothing)
{
    testkit::TempDir dir;
    {
        AtomicFile file(dir.file("out.bmp"), AtomicFile::Replace::Allowed);
        writeAll(file, kNew);
    }
    EXPECT_TRUE(testkit::namesIn(dir.path()).empty());
}

TEST(WindowsOutputFile, ANewOutputNeverTakesThePlaceOfAFileThatAppeared)
{
    testkit::TempDir dir;
    const auto target = dir.file("out.bmp");
    AtomicFile file(target, AtomicFile::Replace::Never);
    writeAll(file, kNew);
    testkit::writeFile(target, kOld);  // another program's, made during the join
    EXPECT_EQ(testkit::failureOfCall([&] { file.commit(); }).message, cannotCreate(target));
    EXPECT_EQ(testkit::readFile(target), kOld);
}

TEST(WindowsOutputFile, ReplacesAnExistingFileWhenAllowed)
{
    testkit::TempDir dir;
    const auto target = dir.file("out.bmp");
    testkit::writeFile(target, kOld);
    {
        AtomicFile file(target, AtomicFile::Replace::Allowed);
        writeAll(file, kNew);
        EXPECT_EQ(testkit::readFile(target), kOld);  // untouched until the commit
        file.commit();
    }
    EXPECT_EQ(testkit::readFile(target), kNew);
    EXPECT_EQ(testkit::namesIn(dir.path()), std::vector<std::string>{"out.bmp"});
}

// A viewer that holds the old file open without delete sharing keeps it in place:
// Windows refuses the rename at once, and the join fails naming the file.
TEST(WindowsOutputFile, ATargetHeldOpenWithoutDeleteSharingStaysAsItWas)
{
    testkit::TempDir dir;
    const auto target = dir.file("out.bmp");
    testkit::writeFile(target, kOld);
    HANDLE viewer = ::CreateFileW(wideOf(target).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(viewer, INVALID_HANDLE_VALUE);
    {
        AtomicFile file(target, AtomicFile::Replace::Allowed);
        writeAll(file, kNew);
        const auto failure = testkit::failureOfCall([&] { file.commit(); });
        EXPECT_EQ(failure.reason, Reason::FileCannotCreate);
        EXPECT_EQ(failure.message, cannotCreate(target));
    }
    ::CloseHandle(viewer);
    EXPECT_EQ(testkit::readFile(target), kOld);
    EXPECT_EQ(testkit::namesIn(dir.path()), std::vector<std::string>{"out.bmp"});
}

TEST(WindowsOutputFile, ReadOnlyTargetsAndFoldersAreRefusedUpFront)
{
    testkit::TempDir dir;
    const auto readOnly = dir.file("locked.bmp");
    testkit::writeFile(readOnly, kOld);
    ASSERT_TRUE(::SetFileAttributesW(wideOf(readOnly).c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(testkit::failureOfCall([&] { AtomicFile(readOnly, AtomicFile::Replace::Allowed); }).message,
              cannotCreate(readOnly));
    ::SetFileAttributesW(wideOf(readOnly).c_str(), FILE_ATTRIBUTE_NORMAL);
    const auto missingFolder = dir.file("none\\out.bmp");
    EXPECT_EQ(testkit::failureOfCall([&] { AtomicFile(missingFolder, AtomicFile::Replace::Never); }).message,
              cannotCreate(missingFolder));
    EXPECT_EQ(testkit::readFile(readOnly), kOld);
}

// Past MAX_PATH the rim takes the long form of the path (\\?\) itself. Wine opens long
// paths without it, so under Wine this shows the round trip, not the need.
TEST(WindowsOutputFile, LongUnicodePathsAreWrittenAndReadBack)
{
    testkit::TempDir dir;
    std::string folder = dir.path();
    for (int i = 0; i < 6; ++i) {
        folder += "\\フォルダ名がとても長いフォルダ" + std::to_string(i) + "_abcdefghijklmnopqrstuvwxyz";
        ASSERT_TRUE(::CreateDirectoryW((L"\\\\?\\" + wideOf(folder)).c_str(), nullptr)) << ::GetLastError();
    }
    const auto target = folder + "\\画像.bmp";
    ASSERT_GT(wideOf(target).size(), static_cast<std::size_t>(MAX_PATH));
    AtomicFile file(target, AtomicFile::Replace::Never);
    writeAll(file, kNew);
    file.commit();
    HANDLE written = ::CreateFileW((L"\\\\?\\" + wideOf(target)).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(written, INVALID_HANDLE_VALUE);
    LARGE_INTEGER size{};
    ::GetFileSizeEx(written, &size);
    ::CloseHandle(written);
    EXPECT_EQ(size.QuadPart, static_cast<LONGLONG>(kNew.size()));
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(L"\\\\?\\" + wideOf(dir.path() + "\\フォルダ名がとても長いフォルダ0_abcdefghijklmnopqrstuvwxyz")), ignored);
}

void backdate(const std::wstring& path, int seconds)
{
    HANDLE file = ::CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    FILETIME now{};
    ::GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER t{{now.dwLowDateTime, now.dwHighDateTime}};
    t.QuadPart -= static_cast<ULONGLONG>(seconds) * 10'000'000;
    const FILETIME then{t.LowPart, t.HighPart};
    ::SetFileTime(file, nullptr, nullptr, &then);
    ::CloseHandle(file);
}

// What a writer killed outright leaves: data under a name of the writer's, with no
// handle on it. (A join killed with TerminateProcess is in the command line's tests.)
std::string leftByAKilledWriter(const testkit::TempDir& dir)
{
    const std::string name = temporaryName();
    testkit::writeFile(dir.file(name), kNew);
    return name;
}

// A name of the same form without the mark: another program's.
std::string foreignName()
{
    std::string name = temporaryName();
    const auto digit = name.size() - std::string_view(".tmp").size() - 1;
    for (const char c : std::string_view("0123456789abcdef")) {
        name[digit] = c;
        if (isTemporaryName(name) && !carriesOwnMark(name))
            return name;
    }
    return {};
}

TEST(WindowsSweep, RemovesOnlyMarkedFilesNobodyHoldsAndNotLately)
{
    testkit::TempDir dir;
    const auto abandoned = leftByAKilledWriter(dir);
    backdate(wideOf(dir.file(abandoned)), 120);
    const auto foreign = foreignName();
    ASSERT_FALSE(foreign.empty());
    testkit::writeFile(dir.file(foreign), kOld);
    backdate(wideOf(dir.file(foreign)), 120);
    // A writer at work, its file backdated as though it had paused for long.
    AtomicFile live(dir.file("live.bmp"), AtomicFile::Replace::Never);
    writeAll(live, kNew);
    std::string liveName;
    for (const auto& name : testkit::namesIn(dir.path()))
        if (isTemporaryName(name) && name != abandoned && name != foreign)
            liveName = name;
    ASSERT_FALSE(liveName.empty());
    backdate(wideOf(dir.file(liveName)), 120);

    removeAbandonedTemporaries(dir.file("out.bmp"));
    const auto left = testkit::namesIn(dir.path());
    EXPECT_EQ(std::count(left.begin(), left.end(), abandoned), 0);
    EXPECT_EQ(std::count(left.begin(), left.end(), foreign), 1);
    EXPECT_EQ(std::count(left.begin(), left.end(), liveName), 1);
    live.commit();
    EXPECT_EQ(testkit::readFile(dir.file("live.bmp")), kNew);
}

TEST(WindowsSweep, LeavesARecentlyWrittenFileAlone)
{
    testkit::TempDir dir;
    const auto abandoned = leftByAKilledWriter(dir);
    removeAbandonedTemporaries(dir.file("out.bmp"));
    EXPECT_EQ(testkit::namesIn(dir.path()), std::vector<std::string>{abandoned});
}

}  // namespace
}  // namespace tessera
