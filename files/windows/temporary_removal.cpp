#include "files/temporary_removal.h"

#include "files/windows/descriptors.h"

namespace tessera {

// Runs on the console's control thread (Ctrl+C, Ctrl+Break, a closed console, the
// end of the session), not in a signal handler: the system calls are free, but it
// must not wait on a lock the interrupted threads may hold, so it builds the name on
// the stack. The writer shares delete access, so the name goes now and the file
// with the process's last handle on it.
void removeTemporaryForSignal(SystemHandle folder, const char* name) noexcept
{
    wchar_t path[32768 + 80];
    const DWORD n = ::GetFinalPathNameByHandleW(handleFrom(folder), path, 32768, FILE_NAME_NORMALIZED);
    if (n == 0 || n >= 32768)
        return;
    DWORD at = n;
    path[at++] = L'\\';
    for (const char* c = name; *c && at + 1 < sizeof path / sizeof path[0]; ++c)
        path[at++] = static_cast<wchar_t>(static_cast<unsigned char>(*c));  // temporary names are ASCII
    path[at] = L'\0';
    ::DeleteFileW(path);
}

long currentThreadNumber() noexcept
{
    return static_cast<long>(::GetCurrentThreadId());
}

}  // namespace tessera
