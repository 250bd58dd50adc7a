// The pool that shares a task among a few threads and their owner: each thread runs
// each task once, the owner sees all their work once it returns, and the failure it
// is given back is the first in order, whichever thread met it first.
#include "core/worker_threads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tessera {
namespace {

// The parameter is the thread count handed to the pool, so each TEST_P below runs once per value
// in the instantiation.
class WorkerThreadsOf : public ::testing::TestWithParam<unsigned> {};

// With 1 the owner does all the work alone; 2 and 4 bring in other threads, so the same
// expectations have to hold with and without real sharing.
INSTANTIATE_TEST_SUITE_P(Threads, WorkerThreadsOf, ::testing::Values(1u, 2u, 4u));

TEST_P(WorkerThreadsOf, RunsEachTaskOnceOnEveryThreadTheFirstOnTheOwner)
{
    WorkerThreads pool(GetParam());
    ASSERT_EQ(pool.threads(), GetParam());
    // The same pool serves three rounds with fresh vectors, so a thread that sat out a later round
    // would show as a 0 and one that ran twice as a 2.
    for (int round = 0; round < 3; ++round) {
        std::vector<int> runs(pool.threads());  // each slot written by its own thread only
        std::vector<std::thread::id> ranOn(pool.threads());
        pool.runOnEach([&](unsigned thread) {
            ++runs[thread];
            ranOn[thread] = std::this_thread::get_id();
        });
        EXPECT_EQ(runs, std::vector<int>(pool.threads(), 1)) << "round " << round;
        EXPECT_EQ(ranOn[0], std::this_thread::get_id());
        // As many distinct ids as threads means no thread stood in for another.
        EXPECT_EQ(std::set(ranOn.begin(), ranOn.end()).size(), pool.threads());
    }
}

TEST_P(WorkerThreadsOf, ForEachRunsEveryIndexOnceAndKeepsEachFailureInItsPlace)
{
    WorkerThreads pool(GetParam());
    constexpr std::size_t kCount = 200;
    std::vector<int> runs(kCount);
    // Indices 3, 10, 17 and so on fail, up to 199, the very last one, so the work has to go on
    // past 28 earlier failures to reach it.
    const auto failures = pool.forEach(kCount, [&](std::size_t index, unsigned thread) {
        // A fatal assertion returns from the lambda alone: it ends this index's call, not the
        // test.
        ASSERT_LT(thread, pool.threads());
        ++runs[index];
        if (index % 7 == 3)
            throw std::runtime_error(std::to_string(index));
    });
    EXPECT_EQ(runs, std::vector<int>(kCount, 1));
    // Fatal, because the loop below indexes failures up to kCount.
    ASSERT_EQ(failures.size(), kCount);
    for (std::size_t index = 0; index < kCount; ++index) {
        if (index % 7 != 3) {
            // An index that did not throw leaves a null exception_ptr in its slot, which tests as
            // false.
            EXPECT_FALSE(failures[index]) << index;
            continue;
        }
        try {
            std::rethrow_exception(failures[index]);
        } catch (const std::runtime_error& failure) {
            EXPECT_EQ(failure.what(), std::to_string(index));
        }
    }
    try {
        rethrowFirstFailure(failures);
        ADD_FAILURE() << "no failure rethrown";
    } catch (const std::runtime_error& failure) {
        EXPECT_STREQ(failure.what(), "3");
    }
    // A list holding only null entries makes rethrowFirstFailure return normally.
    EXPECT_NO_THROW(rethrowFirstFailure(pool.forEach(kCount, [](std::size_t, unsigned) {})));
}

TEST_P(WorkerThreadsOf, ForEachUntilFailureRunsAllBeforeTheFirstFailureAndRethrowsIt)
{
    WorkerThreads pool(GetParam());
    constexpr std::size_t kCount = 100;
    constexpr std::size_t kFailing = 37;
    std::vector<int> runs(kCount);
    try {
        pool.forEachUntilFailure(kCount, [&](std::size_t index, unsigned) {
            ++runs[index];
            // Both 37 and 57 may throw, and with several threads either may come first; 37 has to
            // win regardless.
            if (index == kFailing || index == kFailing + 20)
                throw std::runtime_error(std::to_string(index));
        });
        ADD_FAILURE() << "no failure rethrown";
    } catch (const std::runtime_error& failure) {
        EXPECT_EQ(failure.what(), std::to_string(kFailing));
    }
    // The bound includes kFailing, since the failing call counts its run before it throws. Later
    // indices may already be under way on other threads, so for them only "at most once" can be
    // asked.
    for (std::size_t index = 0; index <= kFailing; ++index)
        EXPECT_EQ(runs[index], 1) << index;
    EXPECT_LE(*std::max_element(runs.begin(), runs.end()), 1);
    if (pool.threads() == 1) {  // one thread stops right at the failure
        EXPECT_EQ(std::count(runs.begin() + kFailing + 1, runs.end(), 1), 0);
    }

    // A failed call must leave nothing behind that stops the next one early.
    std::vector<int> again(kCount);
    pool.forEachUntilFailure(kCount, [&](std::size_t index, unsigned) { ++again[index]; });
    EXPECT_EQ(again, std::vector<int>(kCount, 1));
}

// A failure met first, on another thread, but later in order loses to an earlier one.
TEST(WorkerThreads, TheFailureEarliestInOrderWinsOverOneMetBeforeIt)
{
    // Two threads are needed: index 3 holds one of them until index 10 has run on the other. With
    // one thread the wait would never end.
    WorkerThreads pool(2);
    std::atomic<bool> laterFailed = false;
    try {
        pool.forEachUntilFailure(50, [&](std::size_t index, unsigned) {
            if (index == 3) {
                while (!laterFailed)
                    std::this_thread::yield();
                throw std::runtime_error("3");
            }
            if (index == 10) {
                // Set before the throw, as nothing after it would run and index 3 would wait
                // forever.
                laterFailed = true;
                throw std::runtime_error("10");
            }
        });
        ADD_FAILURE() << "no failure rethrown";
    } catch (const std::runtime_error& failure) {
        EXPECT_STREQ(failure.what(), "3");
    }
}

TEST(WorkerThreads, RunOnEachRethrowsTheLowestThreadsFailureAndTheThreadsGoOn)
{
    WorkerThreads pool(3);
    std::atomic<bool> thirdFailed = false;
    try {
        // Thread 0 returns without failing, so the lowest failing thread is 1, although it throws
        // only after thread 2 has raised the flag.
        pool.runOnEach([&](unsigned thread) {
            if (thread == 2) {
                thirdFailed = true;
                throw std::runtime_error("thread 2");
            }
            if (thread == 1) {
                while (!thirdFailed)
                    std::this_thread::yield();
                throw std::runtime_error("thread 1");
            }
        });
        ADD_FAILURE() << "no failure rethrown";
    } catch (const std::runtime_error& failure) {
        EXPECT_STREQ(failure.what(), "thread 1");
    }
    // Atomic because all three threads increment the one counter, unlike the slot per thread used
    // above.
    std::atomic<unsigned> ran = 0;
    EXPECT_NO_THROW(pool.runOnEach([&](unsigned) { ++ran; }));
    EXPECT_EQ(ran, 3u);
}

TEST(WorkerThreads, ThreadsToUseStaysWithinTheCapAndTheProcessors)
{
    EXPECT_EQ(WorkerThreads::threadsToUse(1), 1u);
    // The result depends on the machine's processors, so only the range 1 to 4 can be checked.
    const unsigned four = WorkerThreads::threadsToUse(4);
    EXPECT_GE(four, 1u);
    EXPECT_LE(four, 4u);
    // Asking for 0 still gives one thread, the owner.
    EXPECT_EQ(WorkerThreads(0).threads(), 1u);
}

}  // namespace
}  // namespace tessera
