// For each region of the colour cube, the few entries of a colour table that can be
// nearest to some colour in it, so that finding a colour's nearest entry looks at those
// few instead of the whole table. The one pruning every nearest-entry search uses.
//
// An entry can be nearest to a colour of a box only if its least distance to the box is
// at most the smallest greatest distance of any entry to the box. The cube is cut into
// boxes of 32 levels a side, whose candidates come from the whole table, and those into
// boxes of 16 levels a side, whose candidates come from their larger box's. Each box's
// list is made the first time a colour falls into it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "bitmap/bitmap.h"

namespace tessera {

// The colours [lo, hi] in each of red, green and blue.
struct ColourBox {
    int lo[3];
    int hi[3];
};

// The entries among `from` (ascending indices into `table`) that can be nearest, or tie
// for nearest, to some colour of `box`, still ascending, so that a search over them
// still prefers the lowest index.
std::vector<std::uint8_t> entriesNear(std::span<const RgbQuad> table, std::span<const std::uint8_t> from,
                                      const ColourBox& box);

// The nearest of `candidates` to (r, g, b), the lowest index on a tie: distance and
// index in one key, whose minimum needs no branch, as the winner changes from colour to
// colour. `candidates` is not empty.
inline std::uint8_t nearestAmong(std::span<const RgbQuad> table, std::span<const std::uint8_t> candidates, int r,
                                 int g, int b)
{
    std::uint32_t best = 0xFFFFFFFFu;
    for (const auto i : candidates) {
        const int dr = r - table[i].red, dg = g - table[i].green, db = b - table[i].blue;
        best = std::min(best, static_cast<std::uint32_t>(dr * dr + dg * dg + db * db) << 8 | i);
    }
    return static_cast<std::uint8_t>(best);
}

// A table of at most 256 entries. Not shared between threads.
class EntryCandidates {
public:
    explicit EntryCandidates(std::span<const RgbQuad> table);

    // The entries (ascending) that can be nearest to some colour of the 16-level box that
    // holds (r, g, b); every entry nearest to (r, g, b), ties included, is among them.
    const std::vector<std::uint8_t>& near(int r, int g, int b);

private:
    std::vector<RgbQuad> table_;
    std::vector<std::uint8_t> all_;
    std::vector<std::vector<std::uint8_t>> large_, small_;
    std::vector<bool> largeMade_, smallMade_;
};

}  // namespace tessera
