#include "core/opening_threads.h"

#include <algorithm>

#include "files/open_file_budget.h"

namespace tessera {
namespace {

// Eight threads opened 4096 small tiles faster than four, four faster than two, though
// they wait on each other in the kernel (the process's one table of open files, the
// folder's look-ups).
constexpr unsigned kMostThreads = 8;

// Below this many inputs a batch is opened by the caller alone: waking the threads for
// 100 tiles cost more than it saved (bench/README.md).
constexpr std::size_t kThreadedFrom = 256;

}  // namespace

OpeningThreads::OpeningThreads(std::size_t mayStayOpen, std::size_t spareFiles)
    : workers_(WorkerThreads::threadsToUse(
          static_cast<unsigned>(std::clamp<std::size_t>(spareFiles, 1, kMostThreads)))),
      mayStayOpen_(mayStayOpen)
{
}

std::size_t OpeningThreads::spareBeside(std::size_t mayStayOpen)
{
    const std::size_t room = inputsThatMayStayOpen(mayStayOpen + kMostThreads);
    return room > mayStayOpen ? room - mayStayOpen : 0;
}

bool OpeningThreads::worthThreads(std::size_t inputs) const
{
    return workers_.threads() > 1 && inputs >= kThreadedFrom;
}

std::vector<std::exception_ptr> OpeningThreads::openEach(std::size_t count,
                                                         const std::function<void(std::size_t index)>& open)
{
    // Before the threads start: once they run, every growth of the table of open files
    // waits for the other processors.
    if (!started_)
        makeRoomForOpenFiles(mayStayOpen_ + workers_.threads());
    started_ = true;
    return workers_.forEach(count, [&](std::size_t index, unsigned) { open(index); });
}

}  // namespace tessera
