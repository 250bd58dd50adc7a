// The threads that open a join's inputs. Opening a small file is mostly system calls
// (the path's walk, the inode's look-up, the header's read), which the kernel runs side
// by side for different files: a few threads open thousands of tiles in a fraction of
// the time one takes. A batch of inputs is opened by the threads at once and then taken
// in order by the caller, so that what is shown follows the list alone.
#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <vector>

#include "core/worker_threads.h"

namespace tessera {

class OpeningThreads {
public:
    // Inputs opened at once: a batch's results (readers, rows or failures) wait in
    // memory until the caller takes them in order. Batches of 256 left the threads
    // waiting for each batch's slowest input and its taking four times as often.
    static constexpr std::size_t kBatch = 1024;

    // As many threads as the process may run on, up to a few; none are started until a
    // batch is worth them. The caller keeps at most `mayStayOpen` of the inputs open, and
    // the open-file budget leaves `spareFiles` more beside them: each thread holds a file
    // open while it opens it, so there are no more threads than that (under a low limit,
    // the caller alone, as the budget was counted for).
    OpeningThreads(std::size_t mayStayOpen, std::size_t spareFiles);

    // What the budget leaves beside `mayStayOpen` inputs, counted now, for a caller that
    // was not told: cheap while few files are open.
    static std::size_t spareBeside(std::size_t mayStayOpen);

    // Whether a batch of `inputs` is opened by the threads: not where the process runs
    // on one processor, nor for a batch too small to repay waking them. The caller
    // opens the others in order itself, stopping at the first failure.
    bool worthThreads(std::size_t inputs) const;

    // Runs `open(index)` for every index in [0, count) on the threads and returns each
    // one's failure (null where it succeeded), in index order.
    std::vector<std::exception_ptr> openEach(std::size_t count, const std::function<void(std::size_t index)>& open);

private:
    WorkerThreads workers_;
    std::size_t mayStayOpen_;
    bool started_ = false;
};

}  // namespace tessera
