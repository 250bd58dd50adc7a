#include "palette/coarse_nearest.h"

namespace tessera {

CoarseNearest::CoarseNearest(std::span<const RgbQuad> table)
    : table_(table.begin(), table.end()),
      candidates_(table_),
      entries_(std::make_unique<std::uint8_t[]>(kCells)),
      known_(kCells / 64)
{
}

[[gnu::noinline]] std::uint8_t CoarseNearest::settle(std::size_t cell, int r, int g, int b)
{
    // Once per cell: the few entries that can be nearest anywhere near it, compared one
    // by one with its middle.
    const std::uint8_t entry = nearestAmong(table_, candidates_.near(r, g, b), r | 2, g | 2, b | 2);
    entries_[cell] = entry;
    known_[cell >> 6] |= std::uint64_t{1} << (cell & 63);
    return entry;
}

}  // namespace tessera
