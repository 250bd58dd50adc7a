/*
 * Converts names between UTF-8 and UTF-16, fits long paths to the W functions, words system errors
 * and moves bytes by position. Paths are widened before they are examined, and the system's
 * messages are narrowed on the way out. Transfers pass their offset with each call and keep no
 * state here; the SystemHandle overloads unwrap the handle and forward to the HANDLE ones.
 */
#include "files/windows/descriptors.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "bitmap/errors.h"

namespace tessera {
namespace {

// Paths of this many characters or more take the long form: MAX_PATH counts the
// terminating NUL, and a folder's path must leave room for an 8.3 name.
constexpr std::size_t kLongPath = MAX_PATH - 12;

// ReadFile and WriteFile move at most a DWORD's worth at a time.
constexpr std::size_t kMaxTransfer = 1u << 30;

// Splits the offset into the two halves the system takes: 0x140000000 (5 GiB) gives Offset
// 0x40000000 and OffsetHigh 1.
OVERLAPPED at(std::uint64_t offset)
{
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(offset);
    where.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return where;
}

}  // namespace

std::wstring wideOf(std::string_view utf8)
{
    if (utf8.empty())
        return {};
    const int size = static_cast<int>(std::min<std::size_t>(utf8.size(), std::numeric_limits<int>::max()));
    // Without a buffer the call only counts the UTF-16 units; the second call then fills a string
    // of that size. As the length is given explicitly, no terminating NUL is counted.
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(std::max(n, 0)), L'\0');
    if (n > 0)
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), n);
    return wide;
}

std::string utf8Of(std::wstring_view wide)
{
    if (wide.empty())
        return {};
    const int size = static_cast<int>(std::min<std::size_t>(wide.size(), std::numeric_limits<int>::max()));
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(std::max(n, 0)), '\0');
    if (n > 0)
        ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), n, nullptr, nullptr);
    return utf8;
}

std::wstring systemPathOf(std::string_view utf8)
{
    std::wstring path = wideOf(utf8);
    if (path.size() < kLongPath || path.starts_with(L"\\\\?\\"))
        return path;
    const DWORD need = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (need == 0)
        return path;
    std::wstring full(need, L'\0');
    const DWORD n = ::GetFullPathNameW(path.c_str(), need, full.data(), nullptr);
    if (n == 0 || n >= need)
        return path;
    full.resize(n);
    if (full.starts_with(L"\\\\"))  // \\server\share\...
        return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

std::wstring withoutLongPrefix(std::wstring path)
{
    // Tested first, since the shorter prefix matches these paths too: \\?\UNC\server\share becomes
    // \\server\share.
    if (path.starts_with(L"\\\\?\\UNC\\"))
        return L"\\\\" + path.substr(8);
    if (path.starts_with(L"\\\\?\\"))
        return path.substr(4);
    return path;
}

std::string systemReasonOf(DWORD error)
{
    // Language 0 lets the system choose one when it has no English text.
    for (const DWORD language : {DWORD{MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)}, DWORD{0}}) {
        wchar_t* text = nullptr;
        const DWORD n = ::FormatMessageW(
            FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
            error, language, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
        if (n == 0)
            continue;
        std::wstring reason(text, n);
        ::LocalFree(text);
        while (!reason.empty() && (reason.back() == L'\n' || reason.back() == L'\r' || reason.back() == L' ' ||
                                   reason.back() == L'.'))
            reason.pop_back();
        return utf8Of(reason);
    }
    return "error " + std::to_string(error);
}

std::size_t readAt(HANDLE file, void* out, std::size_t count, std::uint64_t offset)
{
    auto* bytes = static_cast<char*>(out);
    std::size_t done = 0;
    while (done < count) {
        OVERLAPPED where = at(offset + done);
        DWORD n = 0;
        // With an OVERLAPPED, a read that starts at the end of the file fails with
        // ERROR_HANDLE_EOF instead of returning zero bytes; it ends the loop with a short count.
        if (!::ReadFile(file, bytes + done, static_cast<DWORD>(std::min(count - done, kMaxTransfer)), &n, &where)) {
            if (::GetLastError() == ERROR_HANDLE_EOF)
                break;
            fail(Reason::ReadFailed);
        }
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

void writeAt(HANDLE file, const void* in, std::size_t count, std::uint64_t offset)
{
    const auto* bytes = static_cast<const char*>(in);
    std::size_t done = 0;
    while (done < count) {
        OVERLAPPED where = at(offset + done);
        DWORD n = 0;
        // Zero bytes taken counts as failure too, or the loop would never advance.
        if (!::WriteFile(file, bytes + done, static_cast<DWORD>(std::min(count - done, kMaxTransfer)), &n, &where) ||
            n == 0)
            fail(Reason::WriteFailed);
        done += n;
    }
}

bool lockWhole(HANDLE file)
{
    // The range starts at 0 and has the largest 64-bit length, so bytes appended later are covered
    // too.
    OVERLAPPED from = at(0);
    return ::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &from) != 0;
}

std::size_t readAt(SystemHandle file, void* out, std::size_t count, std::uint64_t offset)
{
    return readAt(handleFrom(file), out, count, offset);
}

void writeAt(SystemHandle file, const void* in, std::size_t count, std::uint64_t offset)
{
    writeAt(handleFrom(file), in, count, offset);
}

}  // namespace tessera
