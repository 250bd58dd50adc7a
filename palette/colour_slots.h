// A set of at most 256 colours (0xRRGGBB) with a value each, in 512 slots found by open
// addressing: Fibonacci hashing spreads neighbouring colours over them, and an empty
// slot holds a value no colour has. At most half the slots are ever taken, so a probe
// always ends at the colour or at an empty slot.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tessera {

template <typename Value>
class ColourSlots {
public:
    static constexpr std::size_t kMostColours = 256;
    static constexpr std::size_t kSlots = 2 * kMostColours;
    static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;

    ColourSlots() { colours_.fill(kEmpty); }

    // The slot that holds `rgb`, or the empty one where it would go.
    std::size_t find(std::uint32_t rgb) const
    {
        std::size_t slot = (rgb * 0x9E3779B1u) >> 23;  // 9 bits: 512 slots
        while (colours_[slot] != kEmpty && colours_[slot] != rgb)
            slot = (slot + 1) % kSlots;
        return slot;
    }
    bool taken(std::size_t slot) const { return colours_[slot] != kEmpty; }
    std::uint32_t colour(std::size_t slot) const { return colours_[slot]; }
    // Gives the empty `slot` (as find() told it) to `rgb`.
    void take(std::size_t slot, std::uint32_t rgb) { colours_[slot] = rgb; }
    Value& value(std::size_t slot) { return values_[slot]; }
    const Value& value(std::size_t slot) const { return values_[slot]; }

private:
    std::array<std::uint32_t, kSlots> colours_;
    std::array<Value, kSlots> values_{};
};

}  // namespace tessera
