// Runs of one colour in a row of 24-bit pixels, as pixel art and flat fills have them:
// found twelve bytes (four pixels) at a time, so that code that does the same for every
// pixel of a run does it once.
#pragma once

#include <cstdint>
#include <cstring>

namespace tessera {

// The colour of the pixel at `p` (B, G, R), as 0xRRGGBB.
inline std::uint32_t colourAt(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[0];
}

// Past the last pixel from `first` on, before `end`, of the colour of the one at `first`.
inline const std::uint8_t* runEnd(const std::uint8_t* first, const std::uint8_t* end)
{
    // Four pixels of the colour are twelve bytes, compared as two overlapping words.
    std::uint8_t four[12];
    for (int k = 0; k < 12; k += 3)
        std::memcpy(four + k, first, 3);
    std::uint64_t low, high;
    std::memcpy(&low, four, 8);
    std::memcpy(&high, four + 4, 8);
    const std::uint8_t* p = first + 3;
    for (; end - p >= 12; p += 12) {
        std::uint64_t a, b;
        std::memcpy(&a, p, 8);
        std::memcpy(&b, p + 4, 8);
        if ((a ^ low) | (b ^ high))
            break;
    }
    while (p != end && p[0] == first[0] && p[1] == first[1] && p[2] == first[2])
        p += 3;
    return p;
}

// Calls `each(colour, firstPixel, pixels)` for every run of one colour in the `count`
// pixels at `bgr`, from left to right. Pixels that differ from their right neighbour,
// as most of a photograph's do, cost one comparison more than a call each.
template <typename Each>
inline void forEachRun(const std::uint8_t* bgr, std::size_t count, Each each)
{
    if (count == 0)
        return;
    const std::uint8_t* const last = bgr + 3 * (count - 1);
    std::size_t first = 0;
    const std::uint8_t* p = bgr;
    std::uint32_t colour = colourAt(p);
    while (p != last) {
        const std::uint32_t next = colourAt(p + 3);
        if (next != colour) {
            each(colour, first, std::size_t{1});
            ++first;
            p += 3;
            colour = next;
            continue;
        }
        const std::uint8_t* const end = runEnd(p, last + 3);
        const auto n = static_cast<std::size_t>(end - p) / 3;
        each(colour, first, n);
        first += n;
        if (end == last + 3)
            return;
        p = end;
        colour = colourAt(p);
    }
    each(colour, first, std::size_t{1});
}

}  // namespace tessera
