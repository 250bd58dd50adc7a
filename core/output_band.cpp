#include "core/output_band.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include "bitmap/errors.h"

namespace tessera {

namespace {

// Fresh memory costs a page fault per 4 KiB page on first touch, which for a band
// of many megabytes takes longer than the join's own work: huge pages cut the
// count 512-fold, and populating the range at once saves the fault per page.
// Only advice: where the system declines, nothing changes.
void adviseHugePages(std::uint8_t* data, std::size_t size)
{
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + page - 1) / page * page;
    const auto end = reinterpret_cast<std::uintptr_t>(data) + size;
    if (end <= begin)
        return;
    (void)madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#ifdef MADV_POPULATE_WRITE
    // Faulting the pages in with one call costs far less than a fault per page.
    (void)madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#endif
}

}  // namespace

OutputBand::OutputBand(const Bitmap& formatted, std::int32_t width, std::int32_t height) : band_(formatted)
{
    // The output bitmap makes one white row in the band's format and stride; the
    // band is that row repeated, in memory asked for before it is first touched.
    band_.setWidth(width);
    band_.setHeight(1);
    if (!band_.hasRaster())
        return;
    whiteRow_.assign(band_.row(0), band_.row(0) + band_.rowBytes);
    if (height <= 1)
        return;
    const std::size_t size = band_.rowBytes * static_cast<std::size_t>(height);
    std::vector<std::uint8_t> raster;
    try {
        raster.reserve(size);
        adviseHugePages(raster.data(), size);
        raster.resize(size);
    } catch (const std::bad_alloc&) {
        throw EOutOfResources(std::string(messages::kOutOfResources));
    }
    for (std::size_t at = 0; at < size; at += band_.rowBytes)
        std::memcpy(raster.data() + at, whiteRow_.data(), band_.rowBytes);
    band_.raster = std::move(raster);
    band_.height = height;
}

void OutputBand::whiten(std::int64_t x0, std::int64_t x1)
{
    x0 = std::clamp<std::int64_t>(x0, 0, band_.width);
    x1 = std::clamp<std::int64_t>(x1, 0, band_.width);
    if (x0 >= x1 || !band_.hasRaster())
        return;
    // Pixels are packed from the high bits of each byte down, so bit offset k of a
    // row is bit 7 - k % 8 of byte k / 8.
    const auto bit0 = static_cast<std::uint64_t>(x0) * band_.bitCount;
    const auto bit1 = static_cast<std::uint64_t>(x1) * band_.bitCount;
    const std::size_t first = bit0 / 8;
    const std::size_t last = (bit1 - 1) / 8;
    const auto headMask = static_cast<std::uint8_t>(0xFF >> (bit0 % 8));
    const auto tailMask = static_cast<std::uint8_t>(0xFF << (7 - (bit1 - 1) % 8));
    const std::uint8_t* white = whiteRow_.data();
    const auto merge = [white](std::uint8_t* row, std::size_t at, std::uint8_t mask) {
        row[at] = static_cast<std::uint8_t>((row[at] & ~mask) | (white[at] & mask));
    };
    for (std::int32_t y = 0; y < band_.height; ++y) {
        std::uint8_t* row = band_.row(y);
        if (first == last) {
            merge(row, first, headMask & tailMask);
            continue;
        }
        merge(row, first, headMask);
        std::memcpy(row + first + 1, white + first + 1, last - first - 1);
        merge(row, last, tailMask);
    }
}

}  // namespace tessera
