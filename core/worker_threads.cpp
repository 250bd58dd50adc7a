/*
 * Hands one task at a time to a pool by publishing a pointer to it and a new round number under
 * the mutex, then runs the owner's share and waits until the count of running pool threads falls
 * to zero. Exceptions are carried back to the owner as pointers, since one that left a pool
 * thread's function would end the process. The two loops over indexes are tasks of this kind,
 * sharing an atomic counter from which each thread claims its next index.
 */
#include "core/worker_threads.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <utility>

#include "files/processors.h"

namespace tessera {

WorkerThreads::WorkerThreads(unsigned threads) : threads_(std::max(threads, 1u)) {}

unsigned WorkerThreads::threadsToUse(unsigned cap)
{
    return std::max(1u, std::min(processorsToRunOn(), cap));
}

WorkerThreads::~WorkerThreads()
{
    if (pool_.empty())
        return;
    {
        // Set under the mutex, or a thread that had just found nothing to do but was not yet
        // asleep would miss the wake-up, and join() would never return.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    work_.notify_all();
    for (auto& thread : pool_)
        thread.join();
}

void WorkerThreads::start()
{
    failures_.resize(threads_);
    pool_.reserve(threads_ - 1);
    for (unsigned thread = 1; thread < threads_; ++thread)
        pool_.emplace_back([this, thread] { loop(thread); });
}

void WorkerThreads::runOnEach(const std::function<void(unsigned thread)>& task)
{
    [[maybe_unused]] const bool wasBusy = busy_.exchange(true);
    assert(!wasBusy && "a task gave its own pool work");
    // Clears the flag on a return and on a rethrow alike, so a failed task leaves the pool usable.
    struct Idle {
        std::atomic<bool>& busy;
        ~Idle() { busy = false; }
    } idle{busy_};

    if (threads_ == 1) {
        task(0);
        return;
    }
    if (pool_.empty())
        start();
    {
        std::lock_guard lock(mutex_);
        task_ = &task;
        std::fill(failures_.begin(), failures_.end(), nullptr);
        running_ = threads_ - 1;
        ++round_;
    }
    work_.notify_all();

    std::exception_ptr ownersFailure;
    // Even when the owner's share throws, the pool threads must be waited for: they still use
    // `task`, which belongs to the caller.
    try {
        task(0);
    } catch (...) {
        ownersFailure = std::current_exception();
    }

    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return running_ == 0; });
    task_ = nullptr;
    if (ownersFailure)
        std::rethrow_exception(ownersFailure);
    for (auto& failure : failures_)
        if (failure)
            std::rethrow_exception(std::exchange(failure, nullptr));
}

void WorkerThreads::loop(unsigned thread)
{
    // Rounds count from 1, so a thread that first gets here after the task was given still finds 1
    // != 0 and runs it.
    unsigned long long seen = 0;
    std::unique_lock lock(mutex_);
    for (;;) {
        work_.wait(lock, [&] { return stopping_ || round_ != seen; });
        if (stopping_)
            return;
        seen = round_;
        const auto& task = *task_;
        lock.unlock();
        std::exception_ptr failure;
        try {
            task(thread);
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        // Stored before the count falls, under the same lock, so the owner sees every failure once
        // it sees zero.
        failures_[thread] = failure;
        if (--running_ == 0)
            done_.notify_one();
    }
}

std::vector<std::exception_ptr> WorkerThreads::forEach(
    std::size_t count, const std::function<void(std::size_t index, unsigned thread)>& item)
{
    std::vector<std::exception_ptr> failures(count);
    std::atomic<std::size_t> next = 0;
    runOnEach([&](unsigned thread) {
        // Each thread stops at its first index past the end: with 5 items and 3 threads, `next`
        // finishes at 8.
        for (std::size_t index; (index = next.fetch_add(1, std::memory_order_relaxed)) < count;) {
            try {
                item(index, thread);
            } catch (...) {
                failures[index] = std::current_exception();
            }
        }
    });
    return failures;
}

void WorkerThreads::forEachUntilFailure(
    std::size_t count, const std::function<void(std::size_t index, unsigned thread)>& item)
{
    std::vector<std::exception_ptr> failures(count);
    std::atomic<std::size_t> next = 0;
    // Only falls. Indexes are claimed in rising order, so an index claimed above it
    // lies above the lowest failure there will be, and need not run.
    std::atomic<std::size_t> lowestFailed = count;
    runOnEach([&](unsigned thread) {
        for (;;) {
            const std::size_t index = next.fetch_add(1, std::memory_order_relaxed);
            if (index >= count || index > lowestFailed.load(std::memory_order_relaxed))
                return;
            try {
                item(index, thread);
            } catch (...) {
                failures[index] = std::current_exception();
                std::size_t lowest = lowestFailed.load(std::memory_order_relaxed);
                // A failed exchange reloads `lowest`, so the loop ends once a lower index is
                // recorded. If 5 fails while 3 is running, 5 is recorded, then 3 replaces it
                // should it fail too.
                while (index < lowest && !lowestFailed.compare_exchange_weak(lowest, index))
                    ;
            }
        }
    });
    if (lowestFailed < count)
        std::rethrow_exception(failures[lowestFailed]);
}

void rethrowFirstFailure(const std::vector<std::exception_ptr>& failures)
{
    for (const auto& failure : failures)
        if (failure)
            std::rethrow_exception(failure);
}

}  // namespace tessera
