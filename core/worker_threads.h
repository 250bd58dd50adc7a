// A few threads that work with their owner on one task at a time: the task runs on
// every thread and on the owner at once, and the owner goes on once all have returned.
// The threads are started by the first task that needs them, so that a pool that is
// never given work with more than one thread costs nothing.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tessera {

class WorkerThreads {
public:
    // `threads` counts the owner: 1 runs every task on the owner alone, as a plain call.
    explicit WorkerThreads(unsigned threads);
    // The threads for this process: as many as it may run on, at most `cap`.
    static unsigned threadsToUse(unsigned cap);
    // Ends the threads; no task may be under way (tasks are always waited for).
    ~WorkerThreads();
    WorkerThreads(const WorkerThreads&) = delete;
    WorkerThreads& operator=(const WorkerThreads&) = delete;

    // How many threads run each task, the owner included.
    unsigned threads() const { return threads_; }

    // Runs `task(thread)` once on each thread, `thread` 0 on the owner, and returns once
    // all have returned. Then rethrows the failure of the lowest `thread` that failed.
    // A task must not give the pool work of its own.
    void runOnEach(const std::function<void(unsigned thread)>& task);

    // Runs `item(index, thread)` for every index in [0, count), each once, the indexes
    // claimed in rising order by whichever thread is free. Returns every index's failure
    // (null where it succeeded), in index order.
    std::vector<std::exception_ptr> forEach(
        std::size_t count, const std::function<void(std::size_t index, unsigned thread)>& item);

    // As forEach, but stops at the first failure in index order: every index below the
    // lowest that failed has run, none above it starts once that failure is known, and
    // that failure is rethrown.
    void forEachUntilFailure(
        std::size_t count, const std::function<void(std::size_t index, unsigned thread)>& item);

private:
    void start();
    void loop(unsigned thread);

    const unsigned threads_;
    std::mutex mutex_;
    std::condition_variable work_;  // a task given, or the end
    std::condition_variable done_;  // the last pool thread out of the task
    const std::function<void(unsigned)>* task_ = nullptr;
    std::vector<std::exception_ptr> failures_;  // by thread; the owner's own is kept apart
    unsigned long long round_ = 0;              // counts the tasks given, so that each runs once a thread
    unsigned running_ = 0;                      // pool threads still in the current task
    bool stopping_ = false;
    std::atomic<bool> busy_ = false;            // checks that tasks do not nest
    std::vector<std::thread> pool_;
};

// Rethrows the first failure in `failures`, if any.
void rethrowFirstFailure(const std::vector<std::exception_ptr>& failures);

}  // namespace tessera
