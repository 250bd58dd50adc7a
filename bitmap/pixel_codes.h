// What a pixel's bits mean in the BMP layouts, in one place for every unit that makes or
// reads them: the copy, the writer and the quantizer. Colours are 0x00RRGGBB.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tessera {

// --- 16-bit pixels: x1r5g5b5 without masks, r5g6b5 with the common masks.

constexpr std::uint16_t code555(unsigned red5, unsigned green5, unsigned blue5)
{
    return static_cast<std::uint16_t>(red5 << 10 | green5 << 5 | blue5);
}
constexpr std::uint16_t code565(unsigned red5, unsigned green6, unsigned blue5)
{
    return static_cast<std::uint16_t>(red5 << 11 | green6 << 5 | blue5);
}
// A colour cut to the high bits of each channel, the plain conversion with no search.
constexpr std::uint16_t pack555(std::uint32_t rgb) { return code555(rgb >> 19 & 0x1F, rgb >> 11 & 0x1F, rgb >> 3 & 0x1F); }
constexpr std::uint16_t pack565(std::uint32_t rgb) { return code565(rgb >> 19 & 0x1F, rgb >> 10 & 0x3F, rgb >> 3 & 0x1F); }

// A field of `bits` bits (1 to 8) read back as 8 bits: its bits repeated below it until
// the byte is full, the usual way readers widen 5- and 6-bit fields (and exact for 8).
constexpr std::uint8_t widenField(unsigned field, unsigned bits)
{
    // From 4 bits on, once repeated fills the byte: the usual fields in one step.
    if (bits >= 4)
        return static_cast<std::uint8_t>(field << (8 - bits) | field >> (2 * bits - 8));
    unsigned out = 0, filled = 0;
    while (filled < 8) {
        out = out << bits | field;
        filled += bits;
    }
    return static_cast<std::uint8_t>(out >> (filled - 8));
}

// --- The bits that carry no colour: the top bit of a 15-bit pixel, the fourth byte of
// a plain 32-bit one. Written as zero, since readers differ in what they make of them.

inline constexpr std::uint16_t kColourBits555 = 0x7FFF;
inline constexpr std::uint32_t kColourBits32 = 0x00FFFFFF;

// --- Indices of 1 and 4 bits, packed in a byte from the high bits down: the leftmost
// pixel is the byte's highest bits.

template <unsigned Bits>
constexpr unsigned subByteShift(std::int64_t column)
{
    static_assert(Bits == 1 || Bits == 2 || Bits == 4);
    return 8 - Bits - static_cast<unsigned>(column % (8 / Bits)) * Bits;
}
template <unsigned Bits>
std::uint8_t subByteIndex(const std::uint8_t* row, std::int64_t column)
{
    return static_cast<std::uint8_t>(row[column / (8 / Bits)] >> subByteShift<Bits>(column) & ((1u << Bits) - 1));
}
// The pixel's bits replaced, its byte's other pixels kept.
template <unsigned Bits>
void putSubByteIndex(std::uint8_t* row, std::int64_t column, unsigned index)
{
    constexpr unsigned kMask = (1u << Bits) - 1;
    const unsigned shift = subByteShift<Bits>(column);
    auto& byte = row[column / (8 / Bits)];
    byte = static_cast<std::uint8_t>((byte & ~(kMask << shift)) | (index & kMask) << shift);
}

// --- The nearest entry of a black-and-white table (black first): white exactly when
// r + g + b >= 383, since |c - white|^2 < |c|^2  <=>  510 (r + g + b) > 3 * 255^2, and
// 3 * 255^2 / 510 = 382.5. No sum ties, so no index rule is needed.

inline constexpr unsigned kWhiteFromSum = 383;
constexpr std::uint8_t monochromeIndexOfSum(unsigned sum) { return sum >= kWhiteFromSum; }

}  // namespace tessera
