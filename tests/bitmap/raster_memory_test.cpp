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
    // The last count is 209716, which makes 1048580 bytes, so one case goes just past 1 MiB. A
    // count of zero must give an empty raster, and the byte loop then has nothing to compare.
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
    // With a 64-bit size, 4096 bytes times the first count is 2^66 - 4096, which no longer fits in
    // the size type. An unchecked product would wrap to a smaller number.
    const std::vector<std::uint8_t> row(4096, 0xFF);
    // More bytes than an address space holds: refused before anything is asked of the system.
    EXPECT_EQ(testkit::failureOfCall([&] { repeatedRows(row, std::numeric_limits<std::size_t>::max() / 1024); }),
              expected);
    if (kUnderAddressSanitizer)
        GTEST_SKIP() << "AddressSanitizer aborts on the requests below instead of failing them";
    // This product, 2^52 bytes, still fits in a 64-bit size, so here the failure has to come from
    // the request for memory and not from the multiplication.
    EXPECT_EQ(testkit::failureOfCall([&] { repeatedRows(row, std::size_t{1} << 40); }), expected);
    EXPECT_EQ(testkit::failureOfCall([&] { zeroRaster(std::numeric_limits<std::size_t>::max() / 2); }), expected);
}

// What the installed preparation was handed.
struct Prepared {
    const void* data = nullptr;
    std::size_t size = 0;
    // Counted from the fixture's SetUp, while the pointer and size describe the latest call only.
    int calls = 0;
};
Prepared prepared;

void recordPreparation(void* data, std::size_t size)
{
    // The old count is read before the assignment replaces the whole struct, so it goes up by one
    // on each call.
    prepared = {data, size, prepared.calls + 1};
}

class FreshMemoryPreparation : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Cleared before the recorder is installed, so each test counts from zero.
        prepared = {};
        setFreshMemoryPreparation(recordPreparation);
    }
    // Runs even after a failed assertion, so the recorder does not stay installed for later tests
    // in the same process.
    void TearDown() override { setFreshMemoryPreparation(nullptr); }
};

TEST_F(FreshMemoryPreparation, IsHandedTheWholeRasterBeforeItIsFilled)
{
    const std::vector<std::uint8_t> row{1, 2, 3};
    const Raster raster = repeatedRows(row, 5000);
    EXPECT_EQ(prepared.calls, 1);
    EXPECT_EQ(prepared.data, raster.data());
    EXPECT_EQ(prepared.size, raster.size());
    // The raster has 15000 bytes; the last is at 14999, and 14999 % 3 = 2 picks the row's third
    // byte.
    EXPECT_EQ(raster[raster.size() - 1], 3);
}

TEST_F(FreshMemoryPreparation, IsHandedABufferOnlyWhenItGrows)
{
    Raster buffer;
    resizeForReading(buffer, 1 << 16);
    EXPECT_EQ(prepared.calls, 1);
    EXPECT_EQ(prepared.data, buffer.data());
    EXPECT_EQ(prepared.size, std::size_t{1} << 16);
    resizeForReading(buffer, 1 << 10);  // the memory is no longer fresh
    EXPECT_EQ(prepared.calls, 1);
    setFreshMemoryPreparation(nullptr);
    resizeForReading(buffer, 1 << 20);  // none installed: nothing is asked
    EXPECT_EQ(prepared.calls, 1);
    EXPECT_EQ(buffer.size(), std::size_t{1} << 20);
}

}  // namespace
}  // namespace tessera
