// Fuzzes the BMP reader and the header probe on the same bytes. Beyond crashes, out
// of bounds accesses and undefined behaviour, it checks that the probe gives the full
// reader's verdict and that a failed read leaves the bitmap as it was.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <typeinfo>

#include "bitmap/bmp_reader.h"
#include "bitmap/errors.h"

namespace {

using namespace tessera;

// The full read makes the raster the header announces, however little data follows;
// larger announcements are left to the probe so that runs stay fast and within the
// fuzzer's memory limit. 4 bytes a pixel bounds the raster of every format.
constexpr std::uint64_t kLargestFullRead = 16u << 20;

struct Verdict {
    std::string failure;  // class and message; empty when read
    BitmapHeader header;
};

template <typename Action>
Verdict verdictOf(Action action)
{
    try {
        return {"", action()};
    } catch (const Exception& e) {
        return {std::string(typeid(e).name()) + ": " + e.what(), {}};
    }
}

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "bmp_reader_fuzz: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);
    const auto probed = verdictOf([&] { return probeBitmap(bytes.first(std::min(size, kProbeBytes)), size); });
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
    return 0;
}
