/*
 * Runs work in a forked child under an address space limit and carries its string back through a
 * pipe. The parent reads to the end before it waits, so a long report cannot leave both blocked.
 */
#include "tests/testkit/address_limit.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

namespace tessera::testkit {

std::uint64_t addressSpaceInUse()
{
    std::ifstream statm("/proc/self/statm");
    std::uint64_t pages = 0;
    statm >> pages;
    return pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

ChildReport underAddressLimit(std::uint64_t headroom, const std::function<std::string()>& work)
{
    int channel[2];
    if (::pipe(channel) != 0)
        return {"", "no pipe"};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        ::alarm(60);
        // The limit counts what is already mapped: 100 MB in use and 50 MB of headroom make a
        // ceiling of 150 MB.
        const rlim_t ceiling = addressSpaceInUse() + headroom;
        const rlimit limit{ceiling, ceiling};
        const std::string report = ::setrlimit(RLIMIT_AS, &limit) == 0 ? work() : "no limit";
        (void)!::write(channel[1], report.data(), report.size());
        ::_exit(0);
    }
    ::close(channel[1]);
    ChildReport result;
    char buffer[256];
    // Reading ends only when no write end is open, hence the parent's close above.
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        result.report.append(buffer, static_cast<std::size_t>(n));
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status))
        result.death = "the child died of signal " + std::to_string(WTERMSIG(status));
    else if (WEXITSTATUS(status) != 0)
        result.death = "the child exited with " + std::to_string(WEXITSTATUS(status));
    return result;
}

}  // namespace tessera::testkit
