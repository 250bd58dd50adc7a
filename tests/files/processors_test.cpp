// The processors the process may run on: what `taskset` allows, not what the machine has.
#include "files/processors.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>

#include <thread>
#include <vector>

namespace tessera {
namespace {

// The processors this thread may run on now, by number.
std::vector<int> allowedProcessors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    EXPECT_EQ(::sched_getaffinity(0, sizeof set, &set), 0);
    std::vector<int> allowed;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &set))
            allowed.push_back(cpu);
    return allowed;
}

class ProcessorsToRunOn : public testing::TestWithParam<std::size_t> {};

// The count is asked on a thread of its own, held to the first `count` processors
// allowed, as `taskset` holds a whole process.
TEST_P(ProcessorsToRunOn, CountsOnlyTheProcessorsAllowed)
{
    const std::vector<int> allowed = allowedProcessors();
    const std::size_t count = GetParam() == 0 ? allowed.size() : GetParam();
    if (count > allowed.size())
        GTEST_SKIP() << "this test runs on " << allowed.size() << " processors";
    unsigned seen = 0;
    std::thread held([&] {
        cpu_set_t set;
        CPU_ZERO(&set);
        for (std::size_t k = 0; k < count; ++k)
            CPU_SET(allowed[k], &set);
        ASSERT_EQ(::pthread_setaffinity_np(::pthread_self(), sizeof set, &set), 0);
        seen = processorsToRunOn();
    });
    held.join();
    EXPECT_EQ(seen, count);
}

// 0: every processor the test itself may use.
INSTANTIATE_TEST_SUITE_P(HeldTo, ProcessorsToRunOn, testing::Values(std::size_t{1}, std::size_t{2}, std::size_t{0}));

}  // namespace
}  // namespace tessera
