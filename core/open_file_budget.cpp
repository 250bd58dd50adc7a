#include "core/open_file_budget.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <system_error>

#include <sys/resource.h>

namespace tessera {

namespace {

// The output, its lock and folder, a preview being loaded, and what the window's
// toolkit or a library may open while the join runs.
constexpr std::size_t kReserve = 16;

// Files this process has open, as /proc lists them; where it cannot be read, a guess
// that errs on the side of keeping fewer inputs open.
std::size_t filesOpenNow()
{
    std::error_code error;
    std::filesystem::directory_iterator fds("/proc/self/fd", error);
    if (error)
        return 64;
    std::size_t count = 0;
    for (auto it = fds; it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (error)
            return 64;
        ++count;
    }
    return count;
}

}  // namespace

void raiseOpenFileLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == limit.rlim_max)
        return;
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);  // refused: the soft limit stands
}

std::size_t inputsThatMayStayOpen(std::size_t wanted)
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return std::max<std::size_t>(wanted, 1);
    const auto allowed = static_cast<std::size_t>(limit.rlim_cur);
    const std::size_t taken = filesOpenNow() + kReserve;
    const std::size_t left = allowed > taken ? allowed - taken : 0;
    return std::clamp<std::size_t>(std::min(wanted, left), 1, std::max<std::size_t>(wanted, 1));
}

}  // namespace tessera
