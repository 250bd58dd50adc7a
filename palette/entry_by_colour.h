// Each colour's entry in a table made of a picture's own colours: found in a probe or
// two of a small open-addressing set, where the nearest-entry search would first make
// and fill its cells. A colour the table lacks is told apart, for the nearest search
// to answer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "bitmap/bitmap.h"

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
        // At most half the slots are taken, so a probe always ends at an empty one.
        for (std::size_t slot = slotOf(rgb);; slot = (slot + 1) % kSlots) {
            if (colours_[slot] == rgb)
                return entries_[slot];
            if (colours_[slot] == kEmpty)
                return kNone;
        }
    }

private:
    static constexpr std::size_t kSlots = 512;
    static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;  // no colour's value
    // Fibonacci hashing spreads neighbouring colours over the slots.
    static std::size_t slotOf(std::uint32_t rgb) { return (rgb * 0x9E3779B1u) >> 23; }

    std::array<std::uint32_t, kSlots> colours_;
    std::array<std::uint8_t, kSlots> entries_{};
};

}  // namespace tessera
