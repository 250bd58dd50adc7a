// Raster memory: large rasters sit on huge-page boundaries, and rasters keep their
// bytes whichever kind of memory they move between.
#include "bitmap/raster_allocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <new>

namespace tessera {
namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

TEST(RasterAllocator, LargeRastersStartOnAHugePageBoundary)
{
    if (!raster_memory::kHugePages)
        GTEST_SKIP() << "rasters stay on the heap under AddressSanitizer";
    for (const std::size_t size : {raster_memory::kHugeThreshold, std::size_t{640 * 480 * 3}, 3 * kHugePage + 1}) {
        SCOPED_TRACE(size);
        Raster raster(size, 0x5A);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(raster.data()) % kHugePage, 0u);
        // Every byte up to the end is usable, the last one included.
        raster.back() = 0xA5;
        EXPECT_EQ(raster.front(), 0x5A);
        EXPECT_EQ(raster.back(), 0xA5);
    }
}

TEST(RasterAllocator, BytesSurviveMovesBetweenSmallAndLargeMemory)
{
    Raster raster{1, 2, 3};
    raster.resize(std::size_t{1} << 20);  // grows into huge-page memory, new bytes zero
    EXPECT_EQ(raster[0], 1);
    EXPECT_EQ(raster[2], 3);
    EXPECT_EQ(raster[3], 0);
    EXPECT_EQ(raster.back(), 0);
    raster.back() = 9;
    Raster copy = raster;
    EXPECT_EQ(copy, raster);
    raster.resize(4);
    raster.shrink_to_fit();  // back into ordinary memory
    EXPECT_EQ(raster, (Raster{1, 2, 3, 0}));
}

TEST(RasterAllocator, SizesTheSystemCannotGiveFailAsBadAlloc)
{
    // Callers turn std::bad_alloc into the program's out-of-resources failure.
    if (!raster_memory::kHugePages)
        GTEST_SKIP() << "AddressSanitizer aborts on such requests instead of failing them";
    RasterAllocator<std::uint8_t> allocator;
    EXPECT_THROW((void)allocator.allocate(std::numeric_limits<std::size_t>::max() / 2), std::bad_alloc);
    EXPECT_THROW((void)allocator.allocate(std::numeric_limits<std::size_t>::max() - 1), std::bad_alloc);
}

}  // namespace
}  // namespace tessera
