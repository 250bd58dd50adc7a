#include "files/scratch_file.h"

#include <string>

#include "bitmap/errors.h"
#include "files/temporary_names.h"
#include "files/windows/descriptors.h"

#include <winioctl.h>  // after <windows.h>, whose types it uses

namespace tessera {
namespace {

// A file in %TEMP% that Windows deletes with its last handle, whatever ends the
// process: nobody else may open it meanwhile. Sparse, so that what is never written
// takes no space and reads as zeros without the system writing them first.
HANDLE openUnnamedFile()
{
    wchar_t folder[MAX_PATH + 1];
    const DWORD n = ::GetTempPathW(MAX_PATH + 1, folder);
    if (n == 0 || n > MAX_PATH)
        return INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::wstring name = std::wstring(folder, n) + wideOf("tessera-scratch-" + temporaryName());
        HANDLE file = ::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE,
                                    nullptr);
        if (file != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_FILE_EXISTS)
            return file;
    }
    return INVALID_HANDLE_VALUE;
}

}  // namespace

ScratchFile::ScratchFile(std::uint64_t size) : file_(handleOf(openUnnamedFile()))
{
    if (!file_.open())
        fail(Reason::WriteFailed);
    HANDLE file = handleFrom(file_);
    DWORD returned = 0;
    // A file system without sparse files (FAT) zeroes the space as it is reached.
    ::DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
    if (!::SetFileInformationByHandle(file, FileEndOfFileInfo, &end, sizeof end)) {
        ::CloseHandle(file);
        fail(Reason::WriteFailed);
    }
}

ScratchFile::~ScratchFile()
{
    ::CloseHandle(handleFrom(file_));
}

void ScratchFile::read(std::uint64_t at, void* out, std::size_t bytes) const
{
    if (readAt(handleFrom(file_), out, bytes, at) < bytes)
        fail(Reason::ReadFailed);
}

void ScratchFile::write(std::uint64_t at, const void* in, std::size_t bytes)
{
    writeAt(handleFrom(file_), in, bytes, at);
}

}  // namespace tessera
