#include "files/output_location.h"

#include "files/path_parts.h"
#include "files/windows/descriptors.h"

namespace tessera {
namespace {

bool exists(const std::wstring& path)
{
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace

// Windows refuses to rename a folder while a file in it is open, as the output is
// until it has its name; the folder may still be renamed between the commit and this
// look, and its handle, which shares delete access so as not to stand in the way,
// tells where it went.
SystemHandle OutputLocation::holdFolder(const std::string& folder)
{
    return handleOf(::CreateFileW(systemPathOf(folder).c_str(), FILE_LIST_DIRECTORY,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

void OutputLocation::releaseFolder(SystemHandle folder)
{
    ::CloseHandle(handleFrom(folder));
}

std::optional<std::string> OutputLocation::now() const
{
    if (!folder_.open() || exists(systemPathOf(destination_)) || exists(systemPathOf(folderOf(destination_))))
        return given_;
    std::wstring folder(32768, L'\0');
    const DWORD n = ::GetFinalPathNameByHandleW(handleFrom(folder_), folder.data(),
                                                static_cast<DWORD>(folder.size()), FILE_NAME_NORMALIZED);
    if (n == 0 || n >= folder.size())
        return std::nullopt;
    folder.resize(n);
    return utf8Of(withoutLongPrefix(folder) + L'\\' + wideOf(name_));
}

}  // namespace tessera
