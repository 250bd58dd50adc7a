/*
 * Reads and raises the process's limit on descriptors, counts those open through /proc, and grows
 * the descriptor table ahead of use. A refusal by the system raises no error here. The table is
 * sized under the soft limit, so that limit has to be raised first for the higher one to count.
 */
#include "files/open_file_budget.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <system_error>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace tessera {

void raiseOpenFileLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == limit.rlim_max)
        return;
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);  // refused: the soft limit stands
}

void makeRoomForOpenFiles(std::size_t count)
{
    // A descriptor asked for at a high number grows the table to hold it; the few open
    // now and a margin lie below it.
    constexpr std::size_t kMargin = 64;
    std::size_t highest = std::min<std::size_t>(count + kMargin, std::numeric_limits<int>::max());
    // fcntl refuses a number at or above the limit: for a count of 1000, 1064 becomes 1023 under a
    // limit of 1024.
    if (const auto limit = openFileLimit())
        highest = std::min(highest, std::max<std::size_t>(*limit, 1) - 1);
    const int anchor = ::open("/", O_PATH | O_CLOEXEC);
    if (anchor < 0)
        return;
    // The duplicate takes the lowest free number from `highest` up; closing it leaves the table
    // grown.
    if (const int high = ::fcntl(anchor, F_DUPFD_CLOEXEC, static_cast<int>(highest)); high >= 0)
        ::close(high);
    ::close(anchor);
}

std::optional<std::size_t> openFileLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return std::nullopt;
    return static_cast<std::size_t>(limit.rlim_cur);
}

std::optional<std::size_t> filesOpenNow()
{
    std::error_code error;
    std::filesystem::directory_iterator fds("/proc/self/fd", error);
    if (error)
        return std::nullopt;
    std::size_t count = 0;
    for (auto it = fds; it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (error)
            return std::nullopt;
        // The descriptor that reads the folder is itself listed, so it is counted too.
        ++count;
    }
    return count;
}

}  // namespace tessera
