#include "files/open_file_budget.h"

#include "files/windows/descriptors.h"

namespace tessera {

// Windows sets no small limit on the handles of a process (some sixteen million), and
// the rim opens files as handles, never through the C runtime's small table: there is
// nothing to raise, and no limit to keep inputs under.
void raiseOpenFileLimit() {}
void makeRoomForOpenFiles(std::size_t) {}

std::optional<std::size_t> openFileLimit()
{
    return std::nullopt;
}

std::optional<std::size_t> filesOpenNow()
{
    DWORD count = 0;
    if (!::GetProcessHandleCount(::GetCurrentProcess(), &count))
        return std::nullopt;
    return count;
}

}  // namespace tessera
