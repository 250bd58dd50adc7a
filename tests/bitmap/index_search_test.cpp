// The choice of search per table and use, and that each way gives the entry a plain
// search over the whole table gives (CoarseCells: the one nearest its cell's middle).
#include "bitmap/index_search.h"

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bitmap/palettes.h"

namespace tessera {
namespace {

// Runs each table and use in a fixed list through a fresh IndexSearch, first checking which kind
// of search it picked, then comparing its answers with a brute-force scan over a grid of colours.
// The case list pairs the same tables with both uses, since the use alone can change the expected
// kind. The kind then decides which comparison applies: CoarseCells is held to the middle of each
// cell, the others to the exact colour.
RgbQuad quad(int r, int g, int b)
{
    return RgbQuad{static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(r), 0};
}

std::uint8_t plainNearest(const std::vector<RgbQuad>& table, int r, int g, int b)
{
    // Above the largest possible distance, 3 * 255^2 = 195075, so the first entry always replaces
    // it; an empty table would give 0.
    int best = 1 << 30;
    std::uint8_t at = 0;
    for (std::size_t i = 0; i < table.size(); ++i) {
        const int dr = r - table[i].red, dg = g - table[i].green, db = b - table[i].blue;
        // Strictly less, so a later entry at the same distance never displaces an earlier one.
        if (const int d = dr * dr + dg * dg + db * db; d < best)
            best = d, at = static_cast<std::uint8_t>(i);
    }
    return at;
}

std::vector<RgbQuad> randomTable(std::size_t entries, unsigned seed)
{
    // A fixed seed repeats the table from run to run; both 200-entry cases use seed 3, so they
    // differ in use alone.
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> channel(0, 255);
    std::vector<RgbQuad> table;
    for (std::size_t i = 0; i < entries; ++i)
        table.push_back(quad(channel(random), channel(random), channel(random)));
    // With 200 entries, index 200 repeats index 100, making 201 in all, still within a byte index.
    table.push_back(table[entries / 2]);  // a twin: the lower index must win
    return table;
}

struct Case {
    // Becomes the test's name, so it must be unique and hold only letters, digits and underscores.
    std::string name;
    std::vector<RgbQuad> table;
    IndexSearch::Use use;
    IndexSearch::Kind kind;
};
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

std::vector<Case> cases()
{
    using U = IndexSearch::Use;
    using K = IndexSearch::Kind;
    const auto span = [](auto p) { return std::vector<RgbQuad>(p.begin(), p.end()); };
    return {
        {"MonochromeExact", span(monochromePalette()), U::Exact, K::Monochrome},
        {"MonochromeDiffused", span(monochromePalette()), U::Diffused, K::FewEntries},
        {"HalftoneExact", span(halftonePalette256()), U::Exact, K::CubeAndGreys},
        {"HalftoneDiffused", span(halftonePalette256()), U::Diffused, K::CubeAndGreys},
        {"SixteenExact", span(standardPalette16()), U::Exact, K::StandardSixteen},
        {"SixteenDiffused", span(standardPalette16()), U::Diffused, K::FewEntries},
        {"ReversedPairDiffused", {quad(255, 255, 255), quad(0, 0, 0)}, U::Diffused, K::FewEntries},
        {"ReversedPairExact", {quad(255, 255, 255), quad(0, 0, 0)}, U::Exact, K::Boxes},
        {"FewSpreadExact", randomTable(12, 5), U::Exact, K::Boxes},
        {"SpreadExact", randomTable(200, 3), U::Exact, K::Cells},
        {"SpreadDiffused", randomTable(200, 3), U::Diffused, K::CoarseCells},
    };
}

class IndexSearchTest : public testing::TestWithParam<Case> {};

TEST_P(IndexSearchTest, ChoosesItsWayAndFindsTheNearestEntry)
{
    const auto& c = GetParam();
    IndexSearch search(c.table, c.use);
    ASSERT_EQ(search.kind(), c.kind);
    if (c.kind == IndexSearch::Kind::CoarseCells) {
        // A cell keeps the answer for the first colour that reaches it: entered at its
        // lowest corner, the entry nearest its middle, for every colour of the cell.
        for (int r = 0; r < 256; r += 12)
            for (int g = 4; g < 256; g += 28)
                for (int b = 8; b < 256; b += 20) {
                    // Each start is a multiple of 4, so + 2 is the middle of a cell 4 wide.
                    const auto expected = plainNearest(c.table, r + 2, g + 2, b + 2);
                    // 0 must come first to enter at the corner; 3 then gives offsets (3, 1, 1),
                    // still inside the cell.
                    for (const int k : {0, 3, 1, 2})
                        ASSERT_EQ(search(r + k, g + k % 2, b + k / 3), expected) << r << ", " << g << ", " << b;
                }
        return;
    }
    for (int r = 0; r < 256; r += 3)
        for (int g = 1; g < 256; g += 7)
            for (int b = 2; b < 256; b += 5)
                ASSERT_EQ(search(r, g, b), plainNearest(c.table, r, g, b)) << r << ", " << g << ", " << b;
}

INSTANTIATE_TEST_SUITE_P(Tables, IndexSearchTest, testing::ValuesIn(cases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tessera
