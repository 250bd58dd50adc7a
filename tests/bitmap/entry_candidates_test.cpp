// The entries that may be nearest within a region of the colour cube.
#include "bitmap/entry_candidates.h"

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tessera {
namespace {

struct Case {
    std::string name;
    std::vector<RgbQuad> table;
};
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

RgbQuad quad(int r, int g, int b)
{
    return RgbQuad{static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(r), 0};
}

std::vector<Case> cases()
{
    std::mt19937 random(7);
    std::uniform_int_distribution<int> channel(0, 255), dark(0, 40);
    Case spread{"Spread", {}}, corner{"Corner", {}}, twins{"Twins", {}};
    for (int i = 0; i < 256; ++i)
        spread.table.push_back(quad(channel(random), channel(random), channel(random)));
    // Everything dark: most of the cube is far from every entry, and the boxes there
    // must still keep every entry that can win.
    for (int i = 0; i < 200; ++i)
        corner.table.push_back(quad(dark(random), dark(random), dark(random)));
    // Equal entries and entries equally far from many colours: every tied entry must be
    // kept, so that the lowest index can win.
    for (int i = 0; i < 16; ++i) {
        twins.table.push_back(quad(16 * i, 128, 255 - 16 * i));
        twins.table.push_back(quad(16 * i, 128, 255 - 16 * i));
        twins.table.push_back(quad(16 * i + 8, 128, 255 - 16 * i));
    }
    return {spread, corner, twins, {"Two", {quad(0, 0, 0), quad(255, 255, 255)}}, {"One", {quad(90, 10, 200)}}};
}

class EntryCandidatesTest : public testing::TestWithParam<Case> {};

TEST_P(EntryCandidatesTest, HoldEveryNearestEntryInAscendingOrder)
{
    const auto& table = GetParam().table;
    EntryCandidates candidates(table);
    // Each box's corners and middle.
    std::vector<int> levels;
    for (int low = 0; low < 256; low += 16)
        levels.insert(levels.end(), {low, low + 7, low + 15});
    for (const int r : levels)
        for (const int g : levels)
            for (const int b : levels) {
                const auto& near = candidates.near(r, g, b);
                ASSERT_TRUE(std::is_sorted(near.begin(), near.end()));
                int best = 1 << 30;
                std::vector<std::uint8_t> nearest;
                for (std::size_t i = 0; i < table.size(); ++i) {
                    const int dr = r - table[i].red, dg = g - table[i].green, db = b - table[i].blue;
                    const int d = dr * dr + dg * dg + db * db;
                    if (d < best)
                        best = d, nearest.clear();
                    if (d == best)
                        nearest.push_back(static_cast<std::uint8_t>(i));
                }
                for (const auto i : nearest)
                    ASSERT_TRUE(std::binary_search(near.begin(), near.end(), i))
                        << "entry " << i << " is nearest to " << r << ", " << g << ", " << b;
            }
}

TEST(EntryCandidates, LeaveOutMostOfASpreadTable)
{
    // A short list is the point: where 256 entries spread over the cube, each box keeps
    // those around it, not the table.
    const auto table = cases().front().table;
    EntryCandidates candidates(table);
    std::size_t most = 0;
    for (int r = 8; r < 256; r += 16)
        for (int g = 8; g < 256; g += 16)
            for (int b = 8; b < 256; b += 16)
                most = std::max(most, candidates.near(r, g, b).size());
    EXPECT_LT(most, table.size() / 4);
}

INSTANTIATE_TEST_SUITE_P(, EntryCandidatesTest, testing::ValuesIn(cases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tessera
