#include "files/abandoned_temporaries.h"

#include <cstdint>
#include <optional>
#include <string_view>

#include "files/output_path.h"
#include "files/path_parts.h"
#include "files/temporary_names.h"
#include "files/windows/descriptors.h"

namespace tessera {
namespace {

// A reservation names a temporary name and nothing more: anything longer is a file.
constexpr std::uint64_t kLongestReservation = 128;

HANDLE openToExamine(const std::wstring& path)
{
    // Standing in nobody's way; the lock tells whether a writer holds it.
    return ::CreateFileW(path.c_str(), GENERIC_READ | DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// Removes the very file open as `file`, whatever has its name meanwhile.
void removeExamined(HANDLE file)
{
    FILE_DISPOSITION_INFO gone{TRUE};
    ::SetFileInformationByHandle(file, FileDispositionInfo, &gone, sizeof gone);
}

// Whether the temporary file open as `file` was left by a writer that is gone. A
// writer locks all of its file from its creation until the file has its name, and
// Windows lets go of a lock only with the handle, so a file whose lock can be had was
// left by a join killed outright. A file still written to within the last minute is
// taken for a live one: a writer on another machine holds locks this one may not see.
bool abandoned(HANDLE file)
{
    constexpr ULONGLONG kSettled = 60ull * 10'000'000;  // in the 100 ns of FILETIME
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
        !lockWhole(file))
        return false;
    FILETIME now{};
    ::GetSystemTimeAsFileTime(&now);
    const auto ticks = [](FILETIME t) { return (ULONGLONG{t.dwHighDateTime} << 32) | t.dwLowDateTime; };
    return ticks(info.ftLastWriteTime) + kSettled < ticks(now);
}

// The temporary name the file open as `file` reserves its name for, when it is a
// reservation (one a Linux join made on a FAT stick, say).
std::optional<std::string> reservedFor(HANDLE file)
{
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file, &size) || size.QuadPart < 0 ||
        static_cast<std::uint64_t>(size.QuadPart) > kLongestReservation)
        return std::nullopt;
    std::string contents(static_cast<std::size_t>(size.QuadPart), '\0');
    try {
        if (readAt(file, contents.data(), contents.size(), 0) != contents.size())
            return std::nullopt;
    } catch (...) {
        return std::nullopt;
    }
    return reservingTemporary(contents);
}

// Whether a live writer holds `path`.
bool held(const std::wstring& path)
{
    HANDLE file = openToExamine(path);
    if (file == INVALID_HANDLE_VALUE)
        return ::GetLastError() == ERROR_SHARING_VIOLATION;
    const bool free = lockWhole(file);
    ::CloseHandle(file);
    return !free;
}

std::optional<std::string> destinationOf(const std::string& outputPath)
{
    if (outputPath.empty() || outputPath.back() == '/' || outputPath.back() == '\\')
        return std::nullopt;
    try {
        return followLinks(outputPath);
    } catch (...) {
        return std::nullopt;  // a link refused, or a loop of links: the writer reports it
    }
}

void removeAbandonedIn(const std::string& folder)
{
    const std::wstring base = systemPathOf(folder);
    WIN32_FIND_DATAW found{};
    HANDLE listing = ::FindFirstFileExW((base + L"\\.tessera-*").c_str(), FindExInfoBasic, &found,
                                        FindExSearchNameMatch, nullptr, 0);
    if (listing == INVALID_HANDLE_VALUE)
        return;  // none there, or a folder that cannot be listed: nothing is swept
    do {
        if (!carriesOwnMark(utf8Of(found.cFileName)))
            continue;
        HANDLE file = openToExamine(base + L'\\' + found.cFileName);
        if (file == INVALID_HANDLE_VALUE)
            continue;
        if (abandoned(file))
            removeExamined(file);
        ::CloseHandle(file);
    } while (::FindNextFileW(listing, &found));
    ::FindClose(listing);
}

// Removes `path` when `remove` says so of the file open under it.
template <typename Remove>
void removeIf(const std::wstring& path, Remove remove)
{
    HANDLE file = openToExamine(path);
    if (file == INVALID_HANDLE_VALUE)
        return;
    if (remove(file))
        removeExamined(file);
    ::CloseHandle(file);
}

std::wstring folderPathOf(SystemHandle folder)
{
    std::wstring path(32768, L'\0');
    const DWORD n = ::GetFinalPathNameByHandleW(handleFrom(folder), path.data(), static_cast<DWORD>(path.size()),
                                                FILE_NAME_NORMALIZED);
    path.resize(n > 0 && n < path.size() ? n : 0);
    return path;
}

}  // namespace

void removeAbandonedTemporaries(const std::string& outputPath)
{
    if (const auto destination = destinationOf(outputPath))
        removeAbandonedIn(folderOf(*destination));
}

void releaseAbandonedReservation(const std::string& outputPath)
{
    const auto destination = destinationOf(outputPath);
    if (!destination)
        return;
    const std::wstring folder = systemPathOf(folderOf(*destination));
    // Only a small file is opened to be read: a device (COM1, say) may act on being opened.
    WIN32_FILE_ATTRIBUTE_DATA info{};
    if (!::GetFileAttributesExW(systemPathOf(*destination).c_str(), GetFileExInfoStandard, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) || info.nFileSizeHigh != 0 ||
        info.nFileSizeLow > kLongestReservation)
        return;
    removeIf(systemPathOf(*destination), [&](HANDLE file) {
        const auto temporary = reservedFor(file);
        return temporary && !held(folder + L'\\' + wideOf(*temporary));
    });
}

void removeOwnReservation(SystemHandle folder, const std::string& name, const std::string& temporary)
{
    const std::wstring base = folderPathOf(folder);
    if (!base.empty())
        removeIf(base + L'\\' + wideOf(name), [&](HANDLE file) { return reservedFor(file) == temporary; });
}

}  // namespace tessera
