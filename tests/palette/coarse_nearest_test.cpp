// The diffusion's coarse cells of one byte, answer for answer against the search's own.
#include "palette/coarse_nearest.h"

#include <algorithm>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "bitmap/index_search.h"

namespace tessera {
namespace {

// Entries of `levels` levels a channel: few levels make ties, and entries listed twice.
std::vector<RgbQuad> randomTable(std::size_t entries, int levels, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> level(0, levels - 1);
    const auto channel = [&] { return static_cast<std::uint8_t>(level(random) * 255 / (levels - 1)); };
    std::vector<RgbQuad> table(entries);
    for (auto& q : table)
        q = RgbQuad{channel(), channel(), channel(), 0};
    return table;
}

// Every cell, at a colour of its own, in a random order so that cells are settled in
// any order, and a second pass that finds them settled.
TEST(CoarseNearest, AnswersAsTheSearchsCoarseCells)
{
    for (const auto& table : {randomTable(17, 256, 1), randomTable(200, 256, 2), randomTable(256, 256, 3),
                              randomTable(256, 5, 4)}) {
        IndexSearch search(table, IndexSearch::Use::Diffused);
        ASSERT_EQ(search.kind(), IndexSearch::Kind::CoarseCells);
        CoarseNearest coarse(table);
        std::mt19937 random(static_cast<unsigned>(table.size()));
        std::uniform_int_distribution<int> within(0, 3);
        std::vector<std::uint32_t> cells(std::size_t{1} << 18);
        for (std::size_t k = 0; k < cells.size(); ++k)
            cells[k] = static_cast<std::uint32_t>(k);
        std::shuffle(cells.begin(), cells.end(), random);
        for (int pass = 0; pass < 2; ++pass)
            for (const auto cell : cells) {
                const int r = static_cast<int>(cell >> 12) * 4 + within(random),
                          g = static_cast<int>(cell >> 6 & 63) * 4 + within(random),
                          b = static_cast<int>(cell & 63) * 4 + within(random);
                ASSERT_EQ(coarse(r, g, b), search.coarseCell(r, g, b)) << table.size() << " entries at " << r << ", " << g << ", " << b;
            }
    }
}

}  // namespace
}  // namespace tessera
