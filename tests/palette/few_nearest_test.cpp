// The nearest of a few entries, sixteen distances at once, against the search's own
// entry-by-entry comparison.
#include "palette/few_nearest.h"

#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "bitmap/index_search.h"
#include "bitmap/palettes.h"

namespace tessera {
namespace {

// Tables of 3 to 16 entries, some of few levels (ties, entries listed twice) and the
// fixed 16-colour one; every colour of a lattice of 2 levels a step, and the corners.
TEST(FewNearest, AnswersAsTheSearchsFewEntries)
{
    std::mt19937 random(5);
    std::vector<std::vector<RgbQuad>> tables{{standardPalette16().begin(), standardPalette16().end()}};
    for (const std::size_t entries : {3u, 7u, 15u, 16u})
        for (const int levels : {3, 256}) {
            std::uniform_int_distribution<int> level(0, levels - 1);
            const auto channel = [&] { return static_cast<std::uint8_t>(level(random) * 255 / (levels - 1)); };
            std::vector<RgbQuad> table(entries);
            for (auto& q : table)
                q = RgbQuad{channel(), channel(), channel(), 0};
            tables.push_back(table);
        }
    for (const auto& table : tables) {
        const IndexSearch search(table, IndexSearch::Use::Diffused);
        ASSERT_EQ(search.kind(), IndexSearch::Kind::FewEntries);
        const FewNearest few(table);
        for (int r = 0; r <= 256; r += 2)
            for (int g = 0; g <= 256; g += 2)
                for (int b = 0; b <= 256; b += 2) {
                    const int cr = std::min(r, 255), cg = std::min(g, 255), cb = std::min(b, 255);
                    ASSERT_EQ(few(cr, cg, cb), search.fewEntries<IndexSearch::kFewEntries>(cr, cg, cb))
                        << table.size() << " entries at " << cr << ", " << cg << ", " << cb;
                }
    }
}

}  // namespace
}  // namespace tessera
