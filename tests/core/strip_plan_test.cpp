// The order and extent of the join's strips: the file's order (the bottom of the
// picture first), never across a row of tiles or a band of it, column segments where
// one row passes the budget. The bytes a join writes cannot show this order; run-length inputs read
// against it would be decoded again from their start for every strip.
#include "core/strip_plan.h"

#include <ostream>
#include <vector>

#include <gtest/gtest.h>

namespace tessera {
namespace {

struct Seen {
    std::int64_t top, bottom, left, right;
    std::size_t firstInput, endInput;
    friend bool operator==(const Seen&, const Seen&) = default;
    friend std::ostream& operator<<(std::ostream& os, const Seen& s)
    {
        return os << "rows [" << s.top << ", " << s.bottom << ") columns [" << s.left << ", " << s.right
                  << ") inputs [" << s.firstInput << ", " << s.endInput << ")";
    }
};

std::vector<Seen> stripsOf(const StripPlan& plan)
{
    std::vector<Seen> seen;
    for (std::optional<Strip> s = plan.first(); s; s = plan.next(*s))
        seen.push_back({s->top, s->bottom, s->left, s->right, s->firstInput, s->endInput});
    return seen;
}

TEST(StripPlan, GoesBottomFirstWithinEachRowOfTiles)
{
    // Five 13 x 5 tiles, two to a row: 26 x 15 pixels; strips of 2 rows.
    const StripPlan plan(5, {true, 2}, {13, 5, 26, 15}, 4 * 26 * 2, 256, 24);
    EXPECT_EQ(stripsOf(plan), (std::vector<Seen>{
                                  {13, 15, 0, 26, 4, 5}, {11, 13, 0, 26, 4, 5}, {10, 11, 0, 26, 4, 5},
                                  {8, 10, 0, 26, 2, 4},  {6, 8, 0, 26, 2, 4},    {5, 6, 0, 26, 2, 4},
                                  {3, 5, 0, 26, 0, 2},   {1, 3, 0, 26, 0, 2},    {0, 1, 0, 26, 0, 2},
                              }));
}

TEST(StripPlan, CutsRowsWiderThanTheBudgetIntoAlignedSegments)
{
    // Three 45 x 2 tiles in a row: 135 pixels, a budget of 64. The middle tile meets
    // the first two segments, the last tile the last two.
    const StripPlan plan(3, {}, {45, 2, 135, 2}, 4 * 64, 256, 24);
    EXPECT_EQ(stripsOf(plan), (std::vector<Seen>{
                                  {1, 2, 0, 64, 0, 2}, {1, 2, 64, 128, 1, 3}, {1, 2, 128, 135, 2, 3},
                                  {0, 1, 0, 64, 0, 2}, {0, 1, 64, 128, 1, 3}, {0, 1, 128, 135, 2, 3},
                              }));
}

TEST(StripPlan, TakesAColumnOfTilesAStripEachWhenTheyAreShort)
{
    // Three 1 x 2 tiles wrapped one to a row: the budget would hold every row at once,
    // but a strip keeps to its row of tiles.
    const StripPlan plan(3, {true, 1}, {1, 2, 1, 6}, 1 << 20, 256, 24);
    EXPECT_EQ(stripsOf(plan), (std::vector<Seen>{{4, 6, 0, 1, 2, 3}, {2, 4, 0, 1, 1, 2}, {0, 2, 0, 1, 0, 1}}));
}

TEST(StripPlan, CutsARowOfMoreTilesThanMayStayOpenIntoBandsOfWholeTiles)
{
    // Seven 20 x 4 tiles in a row, two may stay open; strips of 2 rows of a band. At 24
    // bits every tile border starts on a byte: bands of two tiles, the last one taking
    // the rest of the row, which is narrow enough for one strip. Each band is done,
    // bottom row first, before the next begins.
    const StripPlan plan(7, {}, {20, 4, 140, 4}, 4 * 40 * 2, 2, 24);
    EXPECT_EQ(stripsOf(plan), (std::vector<Seen>{
                                  {2, 4, 0, 40, 0, 2},    {0, 2, 0, 40, 0, 2},    {2, 4, 40, 80, 2, 4},
                                  {0, 2, 40, 80, 2, 4},   {2, 4, 80, 120, 4, 6},  {0, 2, 80, 120, 4, 6},
                                  {0, 4, 120, 140, 6, 7},
                              }));
}

TEST(StripPlan, EndsBandsOnAByteOfTheOutputWithinTheBudgetAndNeverPastIt)
{
    // Tiles 3 pixels wide: at 1 bit a border starts on a byte every 8 tiles, at 4 bits
    // every 2. A budget of 5 takes fewer tiles to end on a byte where it can, and where
    // no border within it does, as many as it allows (the file then shares a byte).
    const auto bandsOf = [](std::size_t openInputs, unsigned bitCount) {
        const StripPlan plan(20, {}, {3, 1, 60, 1}, 1 << 20, openInputs, bitCount);
        std::vector<std::pair<std::size_t, std::size_t>> bands;
        for (std::optional<Strip> s = plan.first(); s; s = plan.next(*s)) {
            EXPECT_LE(s->band.endInput - s->band.firstInput, openInputs) << "band from input " << s->band.firstInput;
            bands.emplace_back(s->band.firstInput, s->band.endInput);
        }
        return bands;
    };
    using Bands = std::vector<std::pair<std::size_t, std::size_t>>;
    EXPECT_EQ(bandsOf(5, 4), (Bands{{0, 4}, {4, 8}, {8, 12}, {12, 16}, {16, 20}}));
    EXPECT_EQ(bandsOf(5, 1), (Bands{{0, 5}, {5, 8}, {8, 13}, {13, 16}, {16, 20}}));
    EXPECT_EQ(bandsOf(1, 1), (Bands{{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 7}, {7, 8}, {8, 9}, {9, 10},
                                    {10, 11}, {11, 12}, {12, 13}, {13, 14}, {14, 15}, {15, 16}, {16, 17}, {17, 18},
                                    {18, 19}, {19, 20}}));
    EXPECT_EQ(bandsOf(16, 1), (Bands{{0, 16}, {16, 20}}));
    EXPECT_EQ(bandsOf(20, 1), (Bands{{0, 20}}));
}

TEST(StripPlan, GoesOverABandedRowOfTilesAgainARowAtATimeAcrossTheWidth)
{
    // Six 40 x 3 tiles, three to a row, two may stay open: each row of tiles comes in two
    // bands. Taken again from its last strip, the row of tiles comes one output row at
    // a time, the bottom first, across the whole width in segments of 64 pixels.
    const StripPlan plan(6, {true, 3}, {40, 3, 120, 6}, 4 * 64, 2, 24);
    std::vector<Seen> lastOfRows;
    for (std::optional<Strip> s = plan.first(); s; s = plan.next(*s)) {
        if (!s->endsBand() || s->band.right != plan.outputWidth())
            continue;
        std::vector<Seen> rows;
        for (std::optional<Strip> row = plan.firstRowAcross(*s); row; row = plan.nextRowAcross(*row)) {
            EXPECT_EQ(row->tileTop, s->tileTop);
            EXPECT_EQ(row->section, s->section);
            rows.push_back({row->top, row->bottom, row->left, row->right, 0, 0});
        }
        const std::int64_t t = s->tileTop;
        EXPECT_EQ(rows, (std::vector<Seen>{{t + 2, t + 3, 0, 64, 0, 0}, {t + 2, t + 3, 64, 120, 0, 0},
                                           {t + 1, t + 2, 0, 64, 0, 0}, {t + 1, t + 2, 64, 120, 0, 0},
                                           {t, t + 1, 0, 64, 0, 0},     {t, t + 1, 64, 120, 0, 0}}))
            << "the row of tiles at " << t;
        lastOfRows.push_back({s->top, s->bottom, s->left, s->right, 0, 0});
    }
    EXPECT_EQ(lastOfRows.size(), 2u);
}

TEST(StripPlan, CutsABandWiderThanTheBudgetIntoSegmentsFromItsLeftEdge)
{
    // Four 40 x 1 tiles, two may stay open, 64 pixels a strip: the second band starts
    // at column 80 and its segments at 80 and 144.
    const StripPlan plan(4, {}, {40, 1, 160, 1}, 4 * 64, 2, 8);
    EXPECT_EQ(stripsOf(plan), (std::vector<Seen>{
                                  {0, 1, 0, 64, 0, 2},
                                  {0, 1, 64, 80, 1, 2},
                                  {0, 1, 80, 144, 2, 4},
                                  {0, 1, 144, 160, 3, 4},
                              }));
}

}  // namespace
}  // namespace tessera
