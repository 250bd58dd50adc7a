// The join's second thread: tasks run there, one at a time, each seen to its end by
// the owner, failures handed back once.
#include "core/worker_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace tessera {
namespace {

TEST(WorkerThread, RunsEachTaskOnItsOwnThreadAndWaitSeesItsWork)
{
    WorkerThread worker;
    std::vector<int> done;
    std::thread::id ranOn;
    for (int k = 0; k < 3; ++k) {
        worker.start([&, k] {
            ranOn = std::this_thread::get_id();
            done.push_back(k);
        });
        worker.wait();
        EXPECT_NE(ranOn, std::this_thread::get_id());
    }
    EXPECT_EQ(done, (std::vector<int>{0, 1, 2}));
}

TEST(WorkerThread, AFailureIsRethrownByWaitOnceAndTheThreadGoesOn)
{
    WorkerThread worker;
    worker.start([] { throw std::runtime_error("task failed"); });
    EXPECT_THROW(worker.wait(), std::runtime_error);
    EXPECT_NO_THROW(worker.wait());  // handed back once only

    bool ran = false;
    worker.start([&] { ran = true; });
    EXPECT_NO_THROW(worker.wait());
    EXPECT_TRUE(ran);
}

// A task started and never waited for still runs to its end before the thread goes.
TEST(WorkerThread, EndingRunsTheTaskStartedLast)
{
    std::atomic<bool> ran = false;
    {
        WorkerThread worker;
        worker.start([&] { ran = true; });
    }
    EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace tessera
