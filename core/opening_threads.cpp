#include "core/opening_threads.h"

#include "files/open_file_budget.h"

namespace tessera {
namespace {

// More threads than this gain little: the kernel's locks on the folder and the page
// cache are shared by all of them.
constexpr unsigned kMostThreads = 4;

// Below this many inputs a batch is opened by the caller alone.
constexpr std::size_t kThreadedFrom = 64;

}  // namespace

OpeningThreads::OpeningThreads(std::size_t mayStayOpen)
    : workers_(WorkerThreads::threadsToUse(kMostThreads)), mayStayOpen_(mayStayOpen)
{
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
