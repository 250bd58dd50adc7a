// What the quantizer and the ordered dither write: the nearest value of a 5- or 6-bit
// field for each 8-bit level, and a pixel's code put into an output row.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>

#include "bitmap/bmp_format.h"
#include "bitmap/pixel_codes.h"

namespace tessera {

// Per 8-bit level: the field value of `bits` bits that reads back nearest to it (a
// field read back by repeating its high bits), the lower one on a tie.
inline std::array<std::uint8_t, 256> nearestFieldLevels(unsigned bits)
{
    std::array<std::uint8_t, 256> levels{};
    for (int v = 0; v < 256; ++v) {
        int best = 0;
        for (int f = 1; f < 1 << bits; ++f)
            if (std::abs(widenField(static_cast<unsigned>(f), bits) - v) <
                std::abs(widenField(static_cast<unsigned>(best), bits) - v))
                best = f;
        levels[static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(best);
    }
    return levels;
}

// The pixel `column` of an output row of `Bits` bits per pixel set to `code`.
template <unsigned Bits>
void putCode(std::uint8_t* out, std::int64_t column, std::uint32_t code)
{
    const auto c = static_cast<std::size_t>(column);
    if constexpr (Bits == 16) {
        store16(out + 2 * c, static_cast<std::uint16_t>(code));
    } else if constexpr (Bits == 8) {
        out[c] = static_cast<std::uint8_t>(code);
    } else {
        putSubByteIndex<Bits>(out, column, code);
    }
}

}  // namespace tessera
