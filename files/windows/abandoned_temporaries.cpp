#include "files/abandoned_temporaries.h"

#include <string_view>

#include "files/output_path.h"
#include "files/path_parts.h"
#include "files/temporary_names.h"
#include "files/windows/descriptors.h"

namespace tessera {
namespace {

// Whether the temporary file open as `file` under `name` was left by a writer that is
// gone. A writer locks all of its file before it marks it and keeps the lock until
// the file has its name, and Windows lets go of a lock only with the handle, so a
// marked file whose lock can be had was left by a join killed outright. A mark still
// written to within the last minute is taken for a live one: a writer on another
// machine holds locks this one may not see.
bool abandoned(HANDLE file, std::string_view name)
{
    constexpr ULONGLONG kSettled = 60ull * 10'000'000;  // in the 100 ns of FILETIME
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
        !lockWhole(file))
        return false;
    const std::uint64_t size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    const std::string mark = temporaryMark(name);
    if (size < mark.size())
        return false;
    std::string tail(mark.size(), '\0');
    try {
        if (readAt(file, tail.data(), tail.size(), size - mark.size()) != tail.size() || tail != mark)
            return false;
    } catch (...) {
        return false;
    }
    FILETIME now{};
    ::GetSystemTimeAsFileTime(&now);
    const auto ticks = [](FILETIME t) { return (ULONGLONG{t.dwHighDateTime} << 32) | t.dwLowDateTime; };
    return ticks(info.ftLastWriteTime) + kSettled < ticks(now);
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
        const std::string name = utf8Of(found.cFileName);
        if (!isTemporaryName(name))
            continue;
        // Opened so as to stand in nobody's way; the lock tells whether the writer lives.
        HANDLE file = ::CreateFileW((base + L'\\' + found.cFileName).c_str(), GENERIC_READ | DELETE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            continue;
        // The file examined is the one removed, through its own handle, whatever took
        // its name meanwhile.
        FILE_DISPOSITION_INFO gone{TRUE};
        if (abandoned(file, name))
            ::SetFileInformationByHandle(file, FileDispositionInfo, &gone, sizeof gone);
        ::CloseHandle(file);
    } while (::FindNextFileW(listing, &found));
    ::FindClose(listing);
}

}  // namespace

void removeAbandonedTemporaries(const std::string& outputPath)
{
    if (outputPath.empty() || outputPath.back() == '/' || outputPath.back() == '\\')
        return;
    std::string destination;
    try {
        destination = followLinks(outputPath);
    } catch (...) {
        return;  // a loop of links: the writer reports it
    }
    removeAbandonedIn(folderOf(destination));
}

}  // namespace tessera
