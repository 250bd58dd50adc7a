// What the Windows side does the same way in every unit: names in UTF-16 (the
// system's own) from the UTF-8 the rest of Tessera speaks, paths past MAX_PATH,
// handles as the rim passes them, and bytes moved by position.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <windows.h>

#include "files/system_handle.h"

namespace tessera {

inline HANDLE handleFrom(SystemHandle handle)
{
    return handle.open() ? reinterpret_cast<HANDLE>(handle.value) : INVALID_HANDLE_VALUE;
}

inline SystemHandle handleOf(HANDLE handle)
{
    return SystemHandle{handle == INVALID_HANDLE_VALUE || handle == nullptr ? SystemHandle::kNone
                                                                              : reinterpret_cast<std::intptr_t>(handle)};
}

// UTF-8 to UTF-16 and back. A byte sequence that is not UTF-8 becomes U+FFFD, which
// no file is named: it fails to open rather than opening some other file.
std::wstring wideOf(std::string_view utf8);
std::string utf8Of(std::wstring_view wide);

// `utf8` as the wide name the W functions take. A path too long for MAX_PATH is made
// absolute and given the \\?\ prefix, with which Windows takes paths of up to 32767
// characters (without it they fail, whatever the file system allows).
std::wstring systemPathOf(std::string_view utf8);

// A path the system gave (GetFinalPathNameByHandleW) as users write it: without
// \\?\ (or with \\?\UNC\ as \\).
std::wstring withoutLongPrefix(std::wstring path);

// The system's own words for `error`, in English where Windows has them, so that a
// report reads the same on every machine.
std::string systemReasonOf(DWORD error);

// Reads up to `count` bytes at `offset` until they are read or the file ends; returns
// how many were read. EReadError when the system fails.
std::size_t readAt(HANDLE file, void* out, std::size_t count, std::uint64_t offset);

// Writes all `count` bytes at `offset`. EWriteError when the system fails or stops
// taking bytes (a full disk).
void writeAt(HANDLE file, const void* in, std::size_t count, std::uint64_t offset);

// Locks the whole of `file` for this handle alone; false when another handle holds a
// lock on it. Windows enforces it: no other handle reads or writes the file meanwhile.
bool lockWhole(HANDLE file);

}  // namespace tessera
