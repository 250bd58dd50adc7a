// One extra thread that runs one task at a time for the thread that owns it, so that
// the join can read the next input and share a conversion while it converts.
#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace tessera {

class WorkerThread {
public:
    WorkerThread();
    // Waits for the task under way, then ends the thread.
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Runs `task` on the thread. The previous task must have been waited for: one
    // task at a time, and every task's end seen by its owner (checked).
    void start(std::function<void()> task);
    // Blocks until the task started last has returned; rethrows what escaped it, once.
    void wait();

private:
    void loop();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::function<void()> task_;
    std::exception_ptr failure_;
    bool busy_ = false;
    bool stopping_ = false;
    bool awaited_ = true;  // the owner's own record: only start() and wait() touch it
    std::thread thread_;
};

}  // namespace tessera
