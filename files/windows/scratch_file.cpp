#include "files/scratch_file.h"

#include <cstring>
#include <string>

#include "bitmap/errors.h"
#include "files/scratch_failure.h"
#include "files/temporary_names.h"
#include "files/windows/descriptors.h"

#include <winioctl.h>  // after <windows.h>, whose types it uses

namespace tessera {
namespace {

[[noreturn]] void scratchFailsWith(Reason reason, const std::string& folder, DWORD error)
{
    scratchFails(reason, folder, systemReasonOf(error) + " in %TEMP%");
}

}  // namespace

// Windows's temporary folder: TMP, else TEMP, else the user's profile (GetTempPathW).
std::string scratchFolder()
{
    wchar_t folder[MAX_PATH + 1];
    DWORD n = ::GetTempPathW(MAX_PATH + 1, folder);
    if (n == 0 || n > MAX_PATH)
        return "C:\\Windows\\Temp";
    while (n > 3 && folder[n - 1] == L'\\')  // "C:\" keeps its backslash
        --n;
    return utf8Of(std::wstring(folder, n));
}

void checkScratchRoom(std::uint64_t bytes)
{
    if (bytes == 0)
        return;
    const std::string folder = scratchFolder();
    const std::wstring path = systemPathOf(folder);
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        scratchFailsWith(Reason::WriteFailed, folder, ::GetLastError());
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
        scratchFailsWith(Reason::WriteFailed, folder, ERROR_DIRECTORY);
    ULARGE_INTEGER free{};
    if (!::GetDiskFreeSpaceExW(path.c_str(), &free, nullptr, nullptr))
        scratchFailsWith(Reason::WriteFailed, folder, ::GetLastError());
    checkScratchSpace(folder, "%TEMP%", free.QuadPart, bytes);
}

// A file that Windows deletes with its last handle, whatever ends the process, and
// that nobody else may open meanwhile: it needs no name among those a signal
// removes. Sparse, so that what is never written takes no space and reads as zeros
// without the system writing them first.
ScratchFile::ScratchFile(std::uint64_t size) : folderPath_(scratchFolder())
{
    const std::wstring folder = systemPathOf(folderPath_);
    HANDLE file = INVALID_HANDLE_VALUE;
    DWORD error = ERROR_FILE_EXISTS;
    for (int attempt = 0; attempt < 16 && file == INVALID_HANDLE_VALUE && error == ERROR_FILE_EXISTS; ++attempt) {
        const std::wstring name = folder + L"\\" + wideOf("tessera-scratch-" + temporaryName());
        file = ::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        error = ::GetLastError();
    }
    if (file == INVALID_HANDLE_VALUE)
        scratchFailsWith(Reason::WriteFailed, folderPath_, error);
    file_ = handleOf(file);
    DWORD returned = 0;
    // A file system without sparse files (FAT) zeroes the space as it is reached.
    ::DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
    if (!::SetFileInformationByHandle(file, FileEndOfFileInfo, &end, sizeof end)) {
        error = ::GetLastError();
        release();
        scratchFailsWith(Reason::WriteFailed, folderPath_, error);
    }
}

ScratchFile::~ScratchFile()
{
    release();
}

void ScratchFile::release()
{
    if (file_.open())
        ::CloseHandle(handleFrom(file_));
    file_ = {};
}

}  // namespace tessera
