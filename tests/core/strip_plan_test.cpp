// The order and extent of the join's strips: the file's order (the bottom of the
// picture first), never across a row of tiles, column segments where one row passes
// the budget. The bytes a join writes cannot show this order; run-length inputs read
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
    const StripPlan plan(5, {true, 2}, {13, 5, 26, 15}, 4 * 26 * 2);
    EXPECT_EQ(plan.stripRows(), 2);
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
    const StripPlan plan(3, {}, {45, 2, 135, 2}, 4 * 64);
    EXPECT_EQ(plan.segmentWidth(), 64);
    EXPECT_EQ(stripsOf(plan), (std::vector<Seen>{
                                  {1, 2, 0, 64, 0, 2}, {1, 2, 64, 128, 1, 3}, {1, 2, 128, 135, 2, 3},
                                  {0, 1, 0, 64, 0, 2}, {0, 1, 64, 128, 1, 3}, {0, 1, 128, 135, 2, 3},
                              }));
}

TEST(StripPlan, TakesAColumnOfTilesAStripEachWhenTheyAreShort)
{
    // Three 1 x 2 tiles wrapped one to a row: the budget would hold every row at once,
    // but a strip keeps to its row of tiles.
    const StripPlan plan(3, {true, 1}, {1, 2, 1, 6}, 1 << 20);
    EXPECT_EQ(stripsOf(plan), (std::vector<Seen>{{4, 6, 0, 1, 2, 3}, {2, 4, 0, 1, 1, 2}, {0, 2, 0, 1, 0, 1}}));
}

}  // namespace
}  // namespace tessera
