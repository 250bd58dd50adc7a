// Headers at the limits: whatever a header claims, the probe, the whole-file reader
// and the row reader give one verdict, and the row reader reads strips of the largest
// pictures in a few MiB.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <optional>
#include <vector>


#include <gtest/gtest.h>

#include "bitmap/bitmap_row_reader.h"
#include "bitmap/bmp_reader.h"
#include "files/file_source.h"
#include "files/load_bitmap_file.h"
#include "tests/testkit/address_limit.h"
#include "tests/testkit/bmp_builder.h"
#include "tests/testkit/failure.h"
#include "tests/testkit/limit_headers.h"
#include "tests/testkit/pixels.h"
#include "tests/testkit/temp_dir.h"

namespace tessera {
namespace {

using testkit::failureOfCall;

// Whole reads are made only of rasters up to this size.
constexpr std::uint64_t kLargestWholeRead = 64u << 20;

// A strip at most this wide: 16 KiB a row at 32 bits.
constexpr std::int64_t kStripColumns = 4096;

struct StripRequest {
    std::int32_t firstRow, count;
    std::int64_t x0, x1;
};

// Up to four rows at the top, in the middle and at the bottom; columns from the left
// edge, from the middle and up to the right edge.
std::vector<StripRequest> fewStrips(const Bitmap& shape)
{
    constexpr auto kAlignment = BitmapRowReader::kColumnAlignment;
    const auto align = [](std::int64_t x) { return x / kAlignment * kAlignment; };
    const std::int64_t width = shape.width;
    const std::int64_t lastColumns = align(std::max<std::int64_t>(0, width - kStripColumns));
    const std::int32_t count = std::min(4, shape.height);
    const struct {
        std::int32_t firstRow;
        std::int64_t x0;
    } at[] = {{0, 0}, {(shape.height - count) / 2, align(width / 2)}, {shape.height - count, lastColumns}};
    std::vector<StripRequest> strips;
    for (const auto& a : at)
        strips.push_back({a.firstRow, count, a.x0, std::min(width, a.x0 + kStripColumns)});
    return strips;
}

#if !defined(__SANITIZE_ADDRESS__)  // the sanitizer needs address space beyond any useful ceiling
// What the row reader may take beyond what the process already holds.
constexpr std::uint64_t kRowReaderHeadroom = 32u << 20;

// Reads the strips of `path` in a child whose address space may grow by the headroom
// only: "read", "out of memory" or the failure's message.
std::string readStripsUnderCeiling(const std::string& path)
{
    const auto [report, death] = testkit::underAddressLimit(kRowReaderHeadroom, [&]() -> std::string {
        try {
            BitmapRowReader reader(openFileSource(path));
            Bitmap strip;
            for (const auto& s : fewStrips(reader.shape()))
                reader.readRows(s.firstRow, s.count, s.x0, s.x1, strip);
        } catch (const std::bad_alloc&) {
            return "out of memory";
        } catch (const EOutOfMemory&) {
            return "out of memory";
        } catch (const Exception& e) {
            return e.what();
        }
        return "read";
    });
    return report + death;
}
#endif

TEST(HeaderLimits, EveryReaderGivesTheVerdictAndStripsFitInAFewMiB)
{
    testkit::TempDir dir;
    for (const auto& row : testkit::headersNearTheLimits()) {
        SCOPED_TRACE(row.name);
        const auto path = dir.file("limit.bmp");
        testkit::writeFile(path, row.bytes);

        BitmapHeader probed;
        EXPECT_EQ(failureOfCall([&] { probed = probeBitmapFile(path); }), row.failure);
        std::optional<BitmapRowReader> reader;
        EXPECT_EQ(failureOfCall([&] { reader.emplace(openFileSource(path)); }), row.failure);
        if (!row.read)
            continue;
        EXPECT_EQ(probed, *row.read);
        ASSERT_TRUE(reader);
        const Bitmap& shape = reader->shape();
        EXPECT_EQ((BitmapHeader{shape.width, shape.height, shape.pixelFormat}), *row.read);

        std::optional<Bitmap> whole;
        if (row.rasterBytes <= kLargestWholeRead) {
            whole.emplace();
            LoadBitmapFile(path, *whole);
        }
        Bitmap strip;
        for (const auto& s : fewStrips(shape)) {
            reader->readRows(s.firstRow, s.count, s.x0, s.x1, strip);
            ASSERT_EQ(strip.width, s.x1 - s.x0);
            ASSERT_EQ(strip.height, s.count);
            if (whole) {
                EXPECT_TRUE(testkit::samePixels(
                    testkit::window(testkit::storedPixels(*whole), static_cast<std::int32_t>(s.x0), s.firstRow,
                                    strip.width, s.count),
                    testkit::storedPixels(strip)));
            }
        }
#if !defined(__SANITIZE_ADDRESS__)
        EXPECT_EQ(readStripsUnderCeiling(path), "read");
#endif
    }
}

}  // namespace
}  // namespace tessera
