#include "core/output_band.h"

#include <algorithm>
#include <cstring>

namespace tessera {

OutputBand::OutputBand(const Bitmap& formatted, std::int32_t width, std::int32_t height) : band_(formatted)
{
    band_.setWidth(width);
    band_.setHeight(height);
    if (band_.hasRaster())
        whiteRow_.assign(band_.row(0), band_.row(0) + band_.rowBytes);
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
