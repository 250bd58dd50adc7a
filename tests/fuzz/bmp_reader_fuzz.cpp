// Fuzzes the BMP reader, the header probe and the row reader on the same bytes. Beyond
// crashes, out of bounds accesses and undefined behaviour, it checks that the probe
// gives the full reader's verdict, that a failed read leaves the bitmap as it was, and
// that the row reader fails alike or gives the full reader's pixels in every strip.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <typeinfo>

#include "bitmap/bitmap_row_reader.h"
#include "bitmap/bmp_layout.h"
#include "bitmap/bmp_reader.h"
#include "bitmap/errors.h"

namespace {

using namespace tessera;

// The full read makes the raster the header announces, however little data follows;
// larger announcements are left to the probe so that runs stay fast and within the
// fuzzer's memory limit. 4 bytes a pixel bounds the raster of every format.
constexpr std::uint64_t kLargestFullRead = 16u << 20;

// The row reader reads a picture three times over: it is checked on rasters up to this
// size, which show every path it has while keeping runs fast.
constexpr std::size_t kLargestRowCheck = 1u << 20;

// Strips taken against the file's order restart run-length decoding each time: at
// most this many of them keep the work per input bounded.
constexpr std::int32_t kStripsAgainstFileOrder = 8;

struct Verdict {
    std::string failure;  // reason, class and message; empty when read
    BitmapHeader header;
};

template <typename Action>
Verdict verdictOf(Action action)
{
    try {
        return {"", action()};
    } catch (const Exception& e) {
        return {std::string(reasonName(e.reason())) + ", " + typeid(e).name() + ": " + e.what(), {}};
    }
}

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "bmp_reader_fuzz: %s\n", what);
    std::abort();
}

// Whether the first `bits` bits of two rows agree (bits past them are no pixel's).
bool sameBits(const std::uint8_t* a, const std::uint8_t* b, std::uint64_t bits)
{
    const auto whole = static_cast<std::size_t>(bits / 8);
    const auto rest = static_cast<unsigned>(bits % 8);
    return std::equal(a, a + whole, b) && (rest == 0 || ((a[whole] ^ b[whole]) >> (8 - rest)) == 0);
}

// Reads rows [first, first + count) and columns [x0, x1) with `reader` and compares them
// with the whole read.
void checkStrip(BitmapRowReader& reader, const Bitmap& full, std::int32_t first, std::int32_t count,
                std::int64_t x0, std::int64_t x1, Bitmap& strip)
{
    reader.readRows(first, count, x0, x1, strip);
    if (!strip.topDown || strip.width != x1 - x0 || strip.height != count)
        fail("the row reader's strip has the wrong size");
    for (std::int32_t k = 0; k < count; ++k) {
        const std::uint8_t* whole = full.row(first + k) + x0 * full.bitCount / 8;
        if (!sameBits(whole, strip.row(k), static_cast<std::uint64_t>(x1 - x0) * full.bitCount))
            fail("the row reader and the full reader disagree on a row");
    }
}

void checkRowReader(std::span<const std::uint8_t> bytes, const Verdict& read, const Bitmap& full)
{
    std::optional<BitmapRowReader> reader;
    const auto opened = verdictOf([&] {
        reader.emplace(bytes);
        return BitmapHeader{reader->shape().width, reader->shape().height, reader->shape().pixelFormat};
    });
    if (opened.failure != read.failure || opened.header != read.header)
        fail("the row reader and the full reader disagree on the file");
    if (!reader || full.height == 0 || full.raster.size() > kLargestRowCheck)
        return;
    const Bitmap& shape = reader->shape();
    if (shape.topDown != full.topDown || shape.bitCount != full.bitCount || shape.colourTable != full.colourTable ||
        shape.masks != full.masks || shape.kind != full.kind || shape.compression != full.compression)
        fail("the row reader's shape is not the full reader's bitmap");

    Bitmap strip;
    const std::int32_t height = full.height;
    const std::int32_t width = full.width;
    // The file's own order, in strips whose height the input decides.
    const auto rows = static_cast<std::int32_t>(1 + bytes.size() % 7);
    for (std::int32_t done = 0; done < height; done += rows) {
        const auto count = std::min(rows, height - done);
        checkStrip(*reader, full, full.topDown ? done : height - done - count, count, 0, width, strip);
    }
    // The other order, in a few strips.
    const auto against = std::max(1, (height + kStripsAgainstFileOrder - 1) / kStripsAgainstFileOrder);
    for (std::int32_t done = 0; done < height; done += against) {
        const auto count = std::min(against, height - done);
        checkStrip(*reader, full, full.topDown ? height - done - count : done, count, 0, width, strip);
    }
    // Each row in file order, from column 32 to the end and then to an odd end before it.
    if (width > 32) {
        BitmapRowReader columns(bytes);
        for (std::int32_t k = 0; k < height; ++k) {
            const auto y = full.topDown ? k : height - 1 - k;
            checkStrip(columns, full, y, 1, 32, width, strip);
            checkStrip(columns, full, y, 1, 32, 33 + (width - 33) / 2, strip);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);
    const auto probed = verdictOf([&] {
        const auto layout = parseLayout(bytes.first(std::min(size, kProbeBytes)), size);  // the probe's verdict
        return BitmapHeader{layout.width, layout.height, layout.pixelFormat};
    });
    if (probed.failure.empty() &&
        std::uint64_t(probed.header.width) * std::uint64_t(probed.header.height) * 4 > kLargestFullRead)
        return 0;

    // A bitmap holding an earlier image, to see that a failed read keeps it.
    static const std::uint8_t kEarlier[] = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                            40, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 24, 0,
                                            0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                            0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 0};
    Bitmap bitmap;
    readBitmap(kEarlier, bitmap);
    const auto read = verdictOf([&] {
        readBitmap(bytes, bitmap);
        return BitmapHeader{bitmap.width, bitmap.height, bitmap.pixelFormat};
    });
    if (read.failure != probed.failure || read.header != probed.header)
        fail("the probe and the full reader disagree");
    if (!read.failure.empty()) {
        if (bitmap.width != 1 || bitmap.height != 1 || bitmap.raster.size() != 4 || bitmap.raster[0] != 1)
            fail("a failed read changed the bitmap");
    } else if (bitmap.raster.size() != bitmap.rowBytes * static_cast<std::size_t>(bitmap.height)) {
        fail("the raster does not match its size");
    }
    static const Bitmap kNone;
    checkRowReader(bytes, read, read.failure.empty() ? bitmap : kNone);
    return 0;
}
