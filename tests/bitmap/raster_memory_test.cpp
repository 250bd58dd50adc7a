// Raster memory: an output's raster is its row repeated, and memory the system cannot
// give is the output's out-of-memory failure.
#include "bitmap/raster_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "bitmap/errors.h"
#include "tests/testkit/failure.h"

namespace tessera {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kUnderAddressSanitizer = true;
#else
constexpr bool kUnderAddressSanitizer = false;
#endif

TEST(RepeatedRows, EveryRowIsTheRowGiven)
{
    const std::vector<std::uint8_t> row{0xFF, 0x00, 0x7F, 0x01, 0xFE};
    for (const std::size_t times : {std::size_t{0}, std::size_t{1}, std::size_t{3}, (std::size_t{1} << 20) / 5 + 1}) {
        SCOPED_TRACE(times);
        const Raster raster = repeatedRows(row, times);
        ASSERT_EQ(raster.size(), row.size() * times);
        for (std::size_t at = 0; at < raster.size(); ++at)
            ASSERT_EQ(raster[at], row[at % row.size()]) << "byte " << at;
    }
}

TEST(RepeatedRows, SizesNoMemoryHoldsAreTheOutputsOutOfMemory)
{
    const auto expected = testkit::failureOf<EOutOfResources>(Reason::OutputOutOfMemory, "ｼｽﾃﾑ ﾘｿｰｽが足りません");
    const std::vector<std::uint8_t> row(4096, 0xFF);
    // More bytes than an address space holds: refused before anything is asked of the system.
    EXPECT_EQ(testkit::failureOfCall([&] { repeatedRows(row, std::numeric_limits<std::size_t>::max() / 1024); }),
              expected);
    if (kUnderAddressSanitizer)
        GTEST_SKIP() << "AddressSanitizer aborts on the requests below instead of failing them";
    EXPECT_EQ(testkit::failureOfCall([&] { repeatedRows(row, std::size_t{1} << 40); }), expected);
    EXPECT_EQ(testkit::failureOfCall([&] { zeroRaster(std::numeric_limits<std::size_t>::max() / 2); }), expected);
}

}  // namespace
}  // namespace tessera
