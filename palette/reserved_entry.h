// A table with one entry held back, such as the transparent colour of a sprite sheet:
// only a pixel of exactly that entry's colour takes it, and no pixel of another colour
// ever does, however near the entry lies. The nearest-entry searches run over the
// table without it, and their answers are mapped back to the table's own indices.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "bitmap/bitmap.h"

namespace tessera {

class ReservedEntry {
public:
    // `index` lies in `table`, which holds at least one other entry.
    ReservedEntry(std::span<const RgbQuad> table, std::uint8_t index);

    std::uint8_t index() const { return index_; }
    // The entries a search may choose: all but the reserved one, in the table's order.
    std::span<const RgbQuad> searched() const { return searched_; }
    // The table's index of entry `i` of searched().
    const std::array<std::uint8_t, 256>& tableIndexOf() const { return tableIndexOf_; }
    // Whether a pixel is exactly the reserved entry's colour.
    bool takes(int red, int green, int blue) const
    {
        return red == colour_.red && green == colour_.green && blue == colour_.blue;
    }

private:
    std::uint8_t index_;
    RgbQuad colour_;
    std::vector<RgbQuad> searched_;
    std::array<std::uint8_t, 256> tableIndexOf_{};
};

}  // namespace tessera
