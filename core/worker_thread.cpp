/*
 * Hands tasks to one lasting thread: start() stores a task and sets busy_, loop() runs it unlocked
 * and then clears busy_, and wait() sleeps until that happens. One condition variable signals both
 * ways.
 */
#include "core/worker_thread.h"

#include <cassert>
#include <utility>

namespace tessera {

WorkerThread::WorkerThread() : thread_([this] { loop(); }) {}

WorkerThread::~WorkerThread()
{
    {
        std::unique_lock lock(mutex_);
        // loop() tests stopping_ before it takes task_, so stopping while busy_ could drop a task
        // not yet begun.
        changed_.wait(lock, [this] { return !busy_; });
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void WorkerThread::start(std::function<void()> task)
{
    assert(awaited_ && "a task started before the previous one was waited for");
    awaited_ = false;
    {
        std::lock_guard lock(mutex_);
        task_ = std::move(task);
        failure_ = nullptr;
        busy_ = true;
    }
    changed_.notify_all();
}

void WorkerThread::wait()
{
    // Set before the rethrow below, so that start() is allowed again after a failed task.
    awaited_ = true;
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !busy_; });
    if (failure_)
        std::rethrow_exception(std::exchange(failure_, nullptr));
}

void WorkerThread::loop()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return busy_ || stopping_; });
        if (stopping_)
            return;
        auto task = std::move(task_);
        lock.unlock();
        std::exception_ptr failure;
        try {
            task();
        } catch (...) {
            failure = std::current_exception();
        }
        // Whatever the task captured is destroyed before wait() can return.
        task = nullptr;
        lock.lock();
        failure_ = failure;
        busy_ = false;
        changed_.notify_all();
    }
}

}  // namespace tessera
