// For each region of the colour cube, the few entries of a colour table that can be
// nearest to some colour in it, so that finding a colour's nearest entry looks at those
// few instead of the whole table.
//
// An entry can be nearest to a colour of a box only if its least distance to the box is
// at most the smallest greatest distance of any entry to the box. The cube is cut into
// boxes of 32 levels a side, whose candidates come from the whole table, and those into
// boxes of 16 levels a side, whose candidates come from their larger box's. Each box's
// list is made the first time a colour falls into it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "bitmap/bitmap.h"

namespace tessera {

class EntryCandidates {
public:
    explicit EntryCandidates(std::span<const RgbQuad> table);

    // The entries (indices into the table, ascending) that can be nearest to some colour
    // of the 16-level box that holds (r, g, b); every entry nearest to (r, g, b), ties
    // included, is among them.
    const std::vector<std::uint16_t>& near(int r, int g, int b);

private:
    std::vector<RgbQuad> table_;
    std::vector<std::uint16_t> all_;
    std::vector<std::vector<std::uint16_t>> large_, small_;
    std::vector<bool> largeMade_, smallMade_;
};

}  // namespace tessera
