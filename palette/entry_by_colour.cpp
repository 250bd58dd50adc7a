/*
 * Fills a small hash set, once at construction, with each table colour's index.
 */
#include "palette/entry_by_colour.h"

#include <stdexcept>

namespace tessera {

EntryByColour::EntryByColour(std::span<const RgbQuad> table)
{
    // Indices are stored in one byte, so 255 is the last that fits.
    if (table.size() > ColourSlots<std::uint8_t>::kMostColours)
        throw std::logic_error("a table holds at most 256 entries");
    for (std::size_t i = 0; i < table.size(); ++i) {
        const std::uint32_t rgb = static_cast<std::uint32_t>(table[i].red) << 16 |
                                  static_cast<std::uint32_t>(table[i].green) << 8 | table[i].blue;
        const std::size_t slot = slots_.find(rgb);
        // Colours A, B, A leave A at 0, not 2.
        if (!slots_.taken(slot)) {
            slots_.take(slot, rgb);
            slots_.value(slot) = static_cast<std::uint8_t>(i);
        }
    }
}

}  // namespace tessera
