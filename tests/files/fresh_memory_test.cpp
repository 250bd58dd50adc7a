// The advice on fresh memory: memory advised is backed by the system before anything
// writes to it, so the raster's first touch faults nothing in.
#include "files/fresh_memory.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace tessera {
namespace {

// How many pages of the mapping at `data` are resident.
std::size_t residentPages(void* data, std::size_t pages, std::size_t pageSize)
{
    std::vector<unsigned char> resident(pages);
    EXPECT_EQ(::mincore(data, pages * pageSize, resident.data()), 0);
    std::size_t count = 0;
    for (const unsigned char page : resident)
        count += page & 1;
    return count;
}

TEST(FreshMemoryAdvice, BacksEveryPageBeforeTheFirstWrite)
{
#ifndef MADV_POPULATE_WRITE
    GTEST_SKIP() << "this system cannot fault memory in on request";
#else
    const auto pageSize = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    constexpr std::size_t kPages = 256;
    for (const bool advised : {false, true}) {
        SCOPED_TRACE(advised ? "advised" : "not advised");
        void* data = ::mmap(nullptr, kPages * pageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(data, MAP_FAILED);
        if (advised) {
            // A kernel older than the request declines it, and the advice is then only hope.
            if (::madvise(data, pageSize, MADV_POPULATE_WRITE) != 0) {
                ::munmap(data, kPages * pageSize);
                GTEST_SKIP() << "this kernel cannot fault memory in on request";
            }
            adviseFreshMemory(data, kPages * pageSize);
        }
        EXPECT_EQ(residentPages(data, kPages, pageSize), advised ? kPages : 0);
        ::munmap(data, kPages * pageSize);
    }
#endif
}

TEST(FreshMemoryAdvice, LeavesWhatTheMemoryHoldsAndSpansShorterThanAPage)
{
    std::vector<unsigned char> bytes(100000, 0x5A);
    adviseFreshMemory(bytes.data(), bytes.size());
    adviseFreshMemory(bytes.data() + 1, 10);
    for (const unsigned char byte : bytes)
        ASSERT_EQ(byte, 0x5A);
}

}  // namespace
}  // namespace tessera
