// The k-means rounds' search for a point's nearest two entries, against a plain look at
// every entry.
#include "palette/nearest_pair.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace tessera {
namespace {

// Every entry looked at: the least distance, the first of equals in the order of a
// walk outwards from r (red at least r ascending, then the rest descending), and the
// second least counting equals.
NearestPair::Found everyEntry(const std::vector<RgbQuad>& table, double r, double g, double b)
{
    std::vector<std::size_t> byRed(table.size());
    std::iota(byRed.begin(), byRed.end(), std::size_t{0});
    std::sort(byRed.begin(), byRed.end(), [&](std::size_t x, std::size_t y) { return table[x].red < table[y].red; });
    std::vector<std::size_t> walk;
    for (const auto i : byRed)
        if (table[i].red >= r)
            walk.push_back(i);
    for (auto it = byRed.rbegin(); it != byRed.rend(); ++it)
        if (table[*it].red < r)
            walk.push_back(*it);
    double best = std::numeric_limits<double>::infinity(), second = best;
    std::size_t chosen = 0;
    for (const auto i : walk) {
        const double dr = r - table[i].red, dg = g - table[i].green, db = b - table[i].blue;
        const double d = dr * dr + dg * dg + db * db;
        if (d < best) {
            second = best;
            best = d;
            chosen = i;
        } else if (d < second) {
            second = d;
        }
    }
    return {chosen, std::sqrt(best), std::sqrt(second)};
}

struct Case {
    const char* name;
    std::size_t entries;
    int levels;    // entries' channels drawn from this many levels over 0-255: few make ties
    bool wholePoints;  // points on whole levels (ties) rather than anywhere
};

class NearestPairCase : public testing::TestWithParam<Case> {};

TEST_P(NearestPairCase, AgreesWithALookAtEveryEntry)
{
    const Case c = GetParam();
    std::mt19937 random(static_cast<unsigned>(c.entries * 31 + static_cast<std::size_t>(c.levels)));
    std::uniform_int_distribution<int> level(0, c.levels - 1);
    const auto channel = [&] { return static_cast<std::uint8_t>(level(random) * 255 / std::max(c.levels - 1, 1)); };
    std::uniform_real_distribution<double> anywhere(0, 255);
    std::uniform_int_distribution<int> whole(0, 255);
    NearestPair search;
    for (int tableRound = 0; tableRound < 20; ++tableRound) {
        std::vector<RgbQuad> table(c.entries);
        for (auto& q : table)
            q = RgbQuad{channel(), channel(), channel(), 0};
        search.reset(table);
        for (int k = 0; k < 500; ++k) {
            double p[3];
            for (auto& v : p)
                v = c.wholePoints ? whole(random) : anywhere(random);
            if (k < 4)  // the ends of red, below and above every entry
                p[0] = k % 2 ? 255.0 : 0.0;
            const auto found = search(p[0], p[1], p[2]);
            const auto expected = everyEntry(table, p[0], p[1], p[2]);
            ASSERT_EQ(found.best, expected.best) << c.name << " at " << p[0] << ", " << p[1] << ", " << p[2];
            ASSERT_EQ(found.distance, expected.distance);
            ASSERT_EQ(found.second, expected.second);
            // A bound on the second distance, however tight, only stops the walk sooner.
            for (const double bound : {expected.second, expected.second + 0.5, expected.second * 2}) {
                const auto bounded = search(p[0], p[1], p[2], bound);
                ASSERT_EQ(bounded.best, expected.best) << c.name << " with the bound " << bound;
                ASSERT_EQ(bounded.distance, expected.distance);
                ASSERT_EQ(bounded.second, expected.second);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Tables, NearestPairCase,
    testing::Values(Case{"one entry", 1, 256, false}, Case{"two entries", 2, 256, false},
                    Case{"three, few levels", 3, 3, true}, Case{"five", 5, 256, false},
                    Case{"sixteen, ties", 16, 5, true}, Case{"sixteen", 16, 256, false},
                    Case{"255, ties", 255, 6, true}, Case{"256", 256, 256, false},
                    Case{"256, whole points", 256, 256, true}, Case{"256 of few levels", 256, 4, false}),
    [](const testing::TestParamInfo<Case>& info) {
        std::string name = info.param.name;
        std::replace_if(name.begin(), name.end(), [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); }, '_');
        return name;
    });

}  // namespace
}  // namespace tessera
