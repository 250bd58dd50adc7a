/*
 * Lays the table out by channel, four entries to a vector: entry 6 goes to lane 2 of vector 1.
 */
#include "palette/few_nearest.h"

#include <algorithm>

namespace tessera {

FewNearest::FewNearest(std::span<const RgbQuad> table)
{
    for (std::size_t i = 0; i < kMostEntries; ++i) {
        const bool inTable = i < table.size();
        red_[i / 4][i % 4] = inTable ? table[i].red : 1024.0f;
        green_[i / 4][i % 4] = inTable ? table[i].green : 1024.0f;
        blue_[i / 4][i % 4] = inTable ? table[i].blue : 1024.0f;
    }
}

}  // namespace tessera
