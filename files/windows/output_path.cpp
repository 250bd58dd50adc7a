#include "files/output_path.h"

#include "bitmap/errors.h"
#include "files/windows/descriptors.h"

namespace tessera {

bool outputExists(const std::string& path)
{
    const std::wstring name = systemPathOf(path);
    const DWORD attributes = ::GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    // As the C runtime's fopen(path, "rb") would: a file another program holds without
    // read sharing counts as absent.
    HANDLE file = ::CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    ::CloseHandle(file);
    return true;
}

// Windows follows a symbolic link (or a junction on the way) when the path is opened,
// but renaming over the link would replace the link itself: the commit is made at the
// file the link names. Nothing is created through a link that names nothing.
std::string followLinks(const std::string& path)
{
    const std::wstring name = systemPathOf(path);
    const DWORD attributes = ::GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return path;
    HANDLE file = ::CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)  // a dangling link, or a loop of links
        throwFileCannotCreate(path);
    std::wstring final(32768, L'\0');
    const DWORD n = ::GetFinalPathNameByHandleW(file, final.data(), static_cast<DWORD>(final.size()),
                                                FILE_NAME_NORMALIZED);
    ::CloseHandle(file);
    if (n == 0 || n >= final.size())
        return path;
    final.resize(n);
    return utf8Of(withoutLongPrefix(final));
}

}  // namespace tessera
