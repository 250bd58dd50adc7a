/*
 * Checks two functions of the tile layout against tables of cases. RefreshState derives tile and
 * output sizes, panel texts and enabled commands from an image list and wrap settings, and
 * cellOrigin turns a tile's index into pixel coordinates. Each refresh case builds its own list,
 * seeds the fields with known leftovers, compares the returned view and the four fields with its
 * row, then refreshes again from the result. The view() helper expands a short Shown into a full
 * ViewState, so a row names little beyond what differs from the defaults.
 */
#include "core/layout_state.h"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tessera {
namespace {

// Replaces the size of the one entry at `index`. An index at or past the case's count matches no
// entry and has no effect.
struct Odd {
    std::size_t index;
    const char* width;
    const char* height;
};

// Rows are filled by position, so a field added or moved here shifts the values of every row. A {}
// in place of a width or height would give a null pointer, not the default text.
struct Case {
    const char* name;
    std::size_t count;
    const char* width = "100";
    const char* height = "50";
    std::vector<Odd> odd = {};
    WrapSettings wrap = {};
    std::vector<std::size_t> selected = {};
    // Expected.
    LayoutFields fields;
    ViewState view;
};

// The fields as a previous refresh left them: a mixed or empty list must keep them.
constexpr LayoutFields kPrevious{1, 2, 3, 4};

// What the window shows, by name: the three panels, then the commands enabled
// (Clear follows from the count shown in panel 2).
struct Shown {
    // Rows use designated initialisers, which must follow the order of declaration here.
    std::string panel0, panel2, panel4;
    bool run = false, wrapCount = false, up = false, down = false, del = false;
};

ViewState view(const Shown& shown)
{
    ViewState v;
    v.panel0 = shown.panel0;
    v.panel2 = shown.panel2;
    v.panel4 = shown.panel4;
    v.runEnabled = shown.run;
    // Compares the text itself: only exactly "0" turns Clear off, so a row for an empty list must
    // state panel2 as "0" rather than leave it blank.
    v.clearEnabled = shown.panel2 != "0";
    v.wrapCountEnabled = shown.wrapCount;
    v.upEnabled = shown.up;
    v.downEnabled = shown.down;
    v.deleteEnabled = shown.del;
    return v;
}

const std::string kLoad(status::kLoadImages);
const std::string kMixed(status::kMixedSizes);
constexpr auto kMax = std::numeric_limits<std::int64_t>::max();

TEST(RefreshState, DerivesFieldsTextsAndEnabledCommands)
{
    // Seven tiles wrapped by 3 need three rows, the last holding one tile: 3 x 100 = 300 wide, 3 x
    // 50 = 150 high. A wrap count above the number of tiles does not widen the output: 7 x 100 =
    // 700 even for 999. With mixed sizes the tile fields take the first entry's size, and only the
    // output fields keep their old 3 and 4.
    const Case cases[] = {
        {"empty list", 0, "100", "50", {}, {}, {}, kPrevious, view({.panel0 = kLoad, .panel2 = "0", .panel4 = ""})},
        {"three 100x50, no wrap", 3, "100", "50", {}, {}, {}, {100, 50, 300, 50},
         view({.panel0 = "", .panel2 = "3", .panel4 = "w=  300, h=   50", .run = true})},
        {"seven wrapped by 3: 3 x 3 tiles", 7, "100", "50", {}, {true, 3}, {}, {100, 50, 300, 150},
         view({.panel0 = "", .panel2 = "7", .panel4 = "w=  300, h=  150", .run = true, .wrapCount = true})},
        {"seven, wrap count 7: one row", 7, "100", "50", {}, {true, 7}, {}, {100, 50, 700, 50},
         view({.panel0 = "", .panel2 = "7", .panel4 = "w=  700, h=   50", .run = true, .wrapCount = true})},
        {"seven, wrap count 999: one row", 7, "100", "50", {}, {true, 999}, {}, {100, 50, 700, 50},
         view({.panel0 = "", .panel2 = "7", .panel4 = "w=  700, h=   50", .run = true, .wrapCount = true})},
        {"1000 of 10x10 wrapped by 999", 1000, "10", "10", {}, {true, 999}, {}, {10, 10, 9990, 20},
         view({.panel0 = "", .panel2 = "1000", .panel4 = "w= 9990, h=   20", .run = true, .wrapCount = true})},
        {"wrap count 0 while wrapping is on: no wrap", 7, "100", "50", {}, {true, 0}, {}, {100, 50, 700, 50},
         view({.panel0 = "", .panel2 = "7", .panel4 = "w=  700, h=   50", .run = true, .wrapCount = true})},
        {"wrapping off keeps the count but ignores it", 7, "100", "50", {}, {false, 3}, {}, {100, 50, 700, 50},
         view({.panel0 = "", .panel2 = "7", .panel4 = "w=  700, h=   50", .run = true})},
        {"1920 x 480", 4, "480", "480", {}, {}, {}, {480, 480, 1920, 480},
         view({.panel0 = "", .panel2 = "4", .panel4 = "w= 1920, h=  480", .run = true})},
        {"wider numbers printed in full", 1, "123456", "7", {}, {}, {}, {123456, 7, 123456, 7},
         view({.panel0 = "", .panel2 = "1", .panel4 = "w=123456, h=    7", .run = true})},
        {"one odd size after the first", 3, "100", "50", {{2, "100", "51"}}, {}, {}, {100, 50, 3, 4},
         view({.panel0 = kMixed, .panel2 = "3", .panel4 = ""})},
        {"the odd size in first place defines the tile", 3, "100", "50", {{0, "99", "50"}}, {}, {},
         {99, 50, 3, 4}, view({.panel0 = kMixed, .panel2 = "3", .panel4 = ""})},
        {"first selected: only down", 3, "100", "50", {}, {}, {0}, {100, 50, 300, 50},
         view({.panel0 = "", .panel2 = "3", .panel4 = "w=  300, h=   50", .run = true, .down = true, .del = true})},
        {"middle selected: both moves", 3, "100", "50", {}, {}, {1}, {100, 50, 300, 50},
         view({.panel0 = "", .panel2 = "3", .panel4 = "w=  300, h=   50", .run = true, .up = true, .down = true,
               .del = true})},
        {"last selected: only up", 3, "100", "50", {}, {}, {2}, {100, 50, 300, 50},
         view({.panel0 = "", .panel2 = "3", .panel4 = "w=  300, h=   50", .run = true, .up = true, .del = true})},
        {"a single entry selected: no move", 1, "100", "50", {}, {}, {0}, {100, 50, 100, 50},
         view({.panel0 = "", .panel2 = "1", .panel4 = "w=  100, h=   50", .run = true, .del = true})},
        {"two selected: no move, delete", 3, "100", "50", {}, {}, {0, 2}, {100, 50, 300, 50},
         view({.panel0 = "", .panel2 = "3", .panel4 = "w=  300, h=   50", .run = true, .del = true})},
        // A size beyond any integer saturates instead of wrapping to a small one.
        {"products saturate", 2, "99999999999999999999", "1", {}, {}, {},
         {std::numeric_limits<std::int64_t>::max(), 1, kMax, 1},
         view({.panel0 = "", .panel2 = "2", .panel4 = "w=9223372036854775807, h=    1", .run = true})},
    };
    for (const auto& c : cases) {
        ImageList list;
        for (std::size_t i = 0; i < c.count; ++i) {
            ImageEntry e{std::to_string(i) + ".bmp", c.width, c.height, "24bit"};
            // The override comes before the append, so the list receives the entry with its final
            // size.
            for (const auto& odd : c.odd)
                if (odd.index == i)
                    e.width = odd.width, e.height = odd.height;
            list.append(e);
        }
        // Selection waits until the list is complete, since the indices are positions in it.
        for (auto i : c.selected)
            list.setSelected(i, true);
        // Distinct nonzero leftovers tell a field that was kept from one that was recomputed or
        // cleared.
        LayoutFields fields = kPrevious;
        const ViewState got = RefreshState(list, c.wrap, fields);
        EXPECT_EQ(got, c.view) << c.name << ": panel0 '" << got.panel0 << "' panel4 '" << got.panel4 << "'";
        EXPECT_EQ(fields.tileWidth, c.fields.tileWidth) << c.name;
        EXPECT_EQ(fields.tileHeight, c.fields.tileHeight) << c.name;
        EXPECT_EQ(fields.outputWidth, c.fields.outputWidth) << c.name;
        EXPECT_EQ(fields.outputHeight, c.fields.outputHeight) << c.name;

        // Running it again changes nothing.
        LayoutFields again = fields;
        // This pass starts from the first one's results instead of kPrevious, so a size added onto
        // its old value would show up here.
        EXPECT_EQ(RefreshState(list, c.wrap, again), got) << c.name;
        EXPECT_EQ(again.outputWidth, fields.outputWidth) << c.name;
        EXPECT_EQ(again.outputHeight, fields.outputHeight) << c.name;
    }
}

TEST(CellOrigin, PlacesByColumnAndRow)
{
    // The expected positions follow from the tile size alone, so the output size stays 0.
    const LayoutFields fields{100, 50, 0, 0};
    // With a wrap count of 3, index 4 lies in column 4 % 3 = 1 and row 4 / 3 = 1, hence (100, 50).
    // With wrapping off, or on with a count of 0, there is a single row, so index 6 lies at x =
    // 600; the 0 must never become a divisor.
    const struct {
        WrapSettings wrap;
        std::size_t index;
        std::int64_t x, y;
    } cases[] = {
        {{true, 3}, 0, 0, 0},     {{true, 3}, 2, 200, 0},   {{true, 3}, 4, 100, 50},
        {{true, 3}, 6, 0, 100},   {{false, 3}, 6, 600, 0},  {{true, 0}, 6, 600, 0},
        {{true, 999}, 6, 600, 0}, {{true, 1}, 2, 0, 100},
    };
    for (const auto& c : cases) {
        const auto origin = cellOrigin(c.index, c.wrap, fields);
        EXPECT_EQ(origin.x, c.x) << "index " << c.index << " wrap " << c.wrap.enabled << "/" << c.wrap.count;
        EXPECT_EQ(origin.y, c.y) << "index " << c.index << " wrap " << c.wrap.enabled << "/" << c.wrap.count;
    }
}

}  // namespace
}  // namespace tessera
