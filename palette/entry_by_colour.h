// Each colour's entry in a table made of a picture's own colours: found in a probe or
// two of a small set (ColourSlots), where the nearest-entry search would first make
// and fill its cells. A colour the table lacks is told apart, for the nearest search
// to answer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "bitmap/bitmap.h"
#include "palette/colour_slots.h"

namespace tessera {

class EntryByColour {
public:
    static constexpr int kNone = -1;

    // `table` holds at most 256 entries; the first of entries of one colour is its entry,
    // as the nearest search answers.
    explicit EntryByColour(std::span<const RgbQuad> table);

    // The entry of exactly `rgb` (0xRRGGBB), or kNone.
    int operator()(std::uint32_t rgb) const
    {
        const std::size_t slot = slots_.find(rgb);
        return slots_.taken(slot) ? slots_.value(slot) : kNone;
    }

private:
    ColourSlots<std::uint8_t> slots_;
};

}  // namespace tessera
