/*
 * Reads one bitmap file whole and then again in strips, and reports the first difference as a
 * gtest assertion result. Failures are compared first, then the shape, then the pixels of each
 * strip. An access order is a function from the whole bitmap to a list of strip requests, so each
 * plan fits the picture's size and row order. Every plan runs twice, through readRows and through
 * readRowsInFileOrder, each time on a newly opened reader, so its strips meet only the state that
 * the plan's own earlier strips left behind.
 */
#include "tests/bitmap/row_reader_agreement.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <random>
#include <vector>

#include "bitmap/bitmap_row_reader.h"
#include "bitmap/bmp_reader.h"
#include "files/file_source.h"
#include "files/load_bitmap_file.h"
#include "tests/testkit/failure.h"
#include "tests/testkit/pixels.h"

namespace tessera {
namespace {

using testkit::failureOfCall;

// Rows count from the top of the picture whatever order the file stores them in. Columns run from
// x0 up to but not including x1, and the plans here start x0 on a multiple of the column
// alignment.
struct StripRequest {
    std::int32_t firstRow;
    std::int32_t count;
    std::int64_t x0;
    std::int64_t x1;
};

using Plan = std::vector<StripRequest>;

// Strips of `rows` rows over the whole width, from the top down or from the bottom up.
Plan strips(const Bitmap& picture, std::int32_t rows, bool fromTheTop)
{
    Plan plan;
    // The last strip takes what is left. Seven rows in strips of 3 start at rows 0, 3 and 6 from
    // the top, or at 4, 1 and 0 from the bottom, with counts 3, 3 and 1 either way. A height of 0
    // gives an empty plan.
    for (std::int32_t done = 0; done < picture.height; done += rows) {
        const std::int32_t count = std::min(rows, picture.height - done);
        plan.push_back({fromTheTop ? done : picture.height - done - count, count, 0, picture.width});
    }
    return plan;
}

// Column ranges: from 0, 32 and 64 (where the picture reaches them) to the right edge
// and to a few odd ends before it.
std::vector<std::pair<std::int64_t, std::int64_t>> columnRanges(std::int64_t width)
{
    std::vector<std::pair<std::int64_t, std::int64_t>> ranges;
    // A width of 40 gives 0 to 40, 1, 13 and 33, then 32 to 40 and 33; ends past the edge are
    // dropped. A width that equals one of the odd ends yields the same range twice, which merely
    // reads it again.
    for (std::int64_t x0 = 0; x0 <= 64 && x0 < width; x0 += BitmapRowReader::kColumnAlignment)
        for (std::int64_t x1 : {width, x0 + 1, x0 + 13, x0 + 33, x0 + 45})
            if (x1 <= width)
                ranges.emplace_back(x0, x1);
    return ranges;
}

const struct {
    const char* name;
    std::function<Plan(const Bitmap&)> plan;
} kAccessOrders[] = {
    {"file order, strips of 3", [](const Bitmap& b) { return strips(b, 3, b.topDown); }},
    {"against file order, strips of 2", [](const Bitmap& b) { return strips(b, 2, !b.topDown); }},
    {"the whole picture at once", [](const Bitmap& b) { return Plan{{0, b.height, 0, b.width}}; }},
    {"random strips and columns",
     [](const Bitmap& b) {
         // The fixed seed gives a picture of a given size the same strips on every run, so a
         // failure can be repeated.
         std::mt19937 random(7);
         Plan plan;
         for (int i = 0; i < 16; ++i) {
             // Needs a height and width of at least 1, because the remainders below would
             // otherwise divide by zero.
             const auto count = static_cast<std::int32_t>(1 + random() % std::min(b.height, 5));
             const auto first = static_cast<std::int32_t>(random() % (b.height - count + 1));
             // The number of column groups is rounded up, so every start lies inside the picture:
             // a width of 70 allows 0, 32 and 64. From 64, the end then falls between 65 and 70.
             const auto x0 = static_cast<std::int64_t>(random() % ((b.width + 31) / 32)) * 32;
             const auto x1 = x0 + 1 + static_cast<std::int64_t>(random() % (b.width - x0));
             plan.push_back({first, count, x0, x1});
         }
         return plan;
     }},
    {"each row in file order, several column ranges in turn",
     [](const Bitmap& b) {
         Plan plan;
         // All ranges of a row come before the next row, so the reader has to go back to the left
         // within a row it has already read.
         for (const auto& strip : strips(b, 1, b.topDown))
             for (const auto& [x0, x1] : columnRanges(b.width))
                 plan.push_back({strip.firstRow, 1, x0, x1});
         return plan;
     }},
    {"each row in file order, in segments left to right, each from the group holding the last one's end",
     [](const Bitmap& b) {
         Plan plan;
         // Each segment ends 19 columns further on but starts at the group boundary at or before
         // the last end, so neighbours overlap. A width of 50 gives 0 to 19, 0 to 38 and 32 to 50.
         for (const auto& strip : strips(b, 1, b.topDown))
             for (std::int64_t x0 = 0, x1 = 0; x1 < b.width; x0 = x1 / 32 * 32) {
                 x1 = std::min<std::int64_t>(b.width, x1 + 19);
                 plan.push_back({strip.firstRow, 1, x0, x1});
             }
         return plan;
     }},
};

::testing::AssertionResult sameShape(const Bitmap& expected, const Bitmap& actual)
{
    // Pixels are left out here; stripAgrees compares them strip by strip.
    if (actual.width != expected.width || actual.height != expected.height || actual.topDown != expected.topDown ||
        actual.bitCount != expected.bitCount || actual.compression != expected.compression ||
        actual.kind != expected.kind || actual.pixelFormat != expected.pixelFormat ||
        actual.colourTable != expected.colourTable || actual.masks != expected.masks ||
        actual.rowBytes != expected.rowBytes)
        return ::testing::AssertionFailure() << "the shape differs from the whole read's bitmap";
    return ::testing::AssertionSuccess();
}

// `topDown`: the row order the strip was asked for.
::testing::AssertionResult stripAgrees(const Bitmap& full, const StripRequest& r, const Bitmap& strip, bool topDown)
{
    const auto width = static_cast<std::int32_t>(r.x1 - r.x0);
    // The row length must be the stride of the strip's own width, not of the whole picture's.
    // Checking the sizes first means the pixels are compared only in a strip of the expected
    // dimensions.
    if (strip.topDown != topDown || strip.width != width || strip.height != r.count ||
        strip.rowBytes != stride(static_cast<std::uint64_t>(width), full.bitCount) ||
        strip.raster.size() != strip.rowBytes * static_cast<std::size_t>(r.count) ||
        strip.pixelFormat != full.pixelFormat || strip.colourTable != full.colourTable)
        return ::testing::AssertionFailure() << "the strip is not a bitmap of the rows asked for, "
                                             << (topDown ? "top-down" : "bottom-up");
    return testkit::samePixels(
        testkit::window(testkit::storedPixels(full), static_cast<std::int32_t>(r.x0), r.firstRow, width, r.count),
        testkit::storedPixels(strip));
}

}  // namespace

::testing::AssertionResult rowReaderAgreesWithFullRead(const std::string& path)
{
    Bitmap full;
    const auto expected = failureOfCall([&] { LoadBitmapFile(path, full); });
    std::optional<BitmapRowReader> reader;
    // Two reads that both succeed also compare equal here, so this returns only when one fails
    // alone or they fail differently.
    if (const auto got = failureOfCall([&] { reader.emplace(openFileSource(path)); }); got != expected)
        return ::testing::AssertionFailure() << "the row reader raised " << ::testing::PrintToString(got)
                                             << ", the whole read " << ::testing::PrintToString(expected);
    // Empty only if the constructor raised, and the check above has shown that the whole read
    // raised the same failure. There is no picture left to compare.
    if (!reader)
        return ::testing::AssertionSuccess();
    if (auto same = sameShape(full, reader->shape()); !same)
        return same;
    for (const bool fileOrder : {false, true})
        for (const auto& order : kAccessOrders) {
            // The random plan takes remainders by the height, so it cannot run on a picture
            // without rows. The shape has already been compared.
            if (full.height == 0)
                break;
            BitmapRowReader fresh(openFileSource(path));
            // Shared by all strips of a plan, so each read must replace the size and bytes left by
            // the one before.
            Bitmap strip;
            for (const auto& r : order.plan(full)) {
                if (fileOrder)
                    fresh.readRowsInFileOrder(r.firstRow, r.count, r.x0, r.x1, strip);
                else
                    fresh.readRows(r.firstRow, r.count, r.x0, r.x1, strip);
                // readRows is expected to give top-down strips whatever the file's order; the
                // other call keeps the file's order, so it gives bottom-up strips for a bottom-up
                // file.
                if (auto same = stripAgrees(full, r, strip, !fileOrder || full.topDown); !same)
                    return same << " (" << order.name << (fileOrder ? ", in file order" : "") << ": rows "
                                << r.firstRow << " + " << r.count << ", columns " << r.x0 << " to " << r.x1 << ")";
            }
        }
    return ::testing::AssertionSuccess();
}

}  // namespace tessera
