#include "palette/entry_by_colour.h"

#include <stdexcept>

namespace tessera {

EntryByColour::EntryByColour(std::span<const RgbQuad> table)
{
    if (table.size() > kSlots / 2)
        throw std::logic_error("a table holds at most 256 entries");
    colours_.fill(kEmpty);
    for (std::size_t i = 0; i < table.size(); ++i) {
        const std::uint32_t rgb = static_cast<std::uint32_t>(table[i].red) << 16 |
                                  static_cast<std::uint32_t>(table[i].green) << 8 | table[i].blue;
        std::size_t slot = slotOf(rgb);
        while (colours_[slot] != kEmpty && colours_[slot] != rgb)
            slot = (slot + 1) % kSlots;
        if (colours_[slot] == kEmpty) {
            colours_[slot] = rgb;
            entries_[slot] = static_cast<std::uint8_t>(i);
        }
    }
}

}  // namespace tessera
