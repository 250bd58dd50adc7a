#include "core/layout_state.h"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tessera {
namespace {

struct Odd {
    std::size_t index;
    const char* width;
    const char* height;
};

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

ViewState view(const char* panel0, const char* panel2, const char* panel4, bool run, bool wrapCount = false,
               bool up = false, bool down = false, bool del = false)
{
    ViewState v;
    v.panel0 = panel0;
    v.panel2 = panel2;
    v.panel4 = panel4;
    v.runEnabled = run;
    v.clearEnabled = std::string(panel2) != "0";
    v.wrapCountEnabled = wrapCount;
    v.upEnabled = up;
    v.downEnabled = down;
    v.deleteEnabled = del;
    return v;
}

const std::string kLoad(status::kLoadImages);
const std::string kMixed(status::kMixedSizes);
constexpr auto kMax = std::numeric_limits<std::int64_t>::max();

TEST(RefreshState, DerivesFieldsTextsAndEnabledCommands)
{
    const Case cases[] = {
        {"empty list", 0, "100", "50", {}, {}, {}, kPrevious, view(kLoad.c_str(), "0", "", false)},
        {"three 100x50, no wrap", 3, "100", "50", {}, {}, {}, {100, 50, 300, 50},
         view("", "3", "w=  300, h=   50", true)},
        {"seven wrapped by 3: 3 x 3 tiles", 7, "100", "50", {}, {true, 3}, {}, {100, 50, 300, 150},
         view("", "7", "w=  300, h=  150", true, true)},
        {"seven, wrap count 7: one row", 7, "100", "50", {}, {true, 7}, {}, {100, 50, 700, 50},
         view("", "7", "w=  700, h=   50", true, true)},
        {"seven, wrap count 999: one row", 7, "100", "50", {}, {true, 999}, {}, {100, 50, 700, 50},
         view("", "7", "w=  700, h=   50", true, true)},
        {"1000 of 10x10 wrapped by 999", 1000, "10", "10", {}, {true, 999}, {}, {10, 10, 9990, 20},
         view("", "1000", "w= 9990, h=   20", true, true)},
        {"wrap count 0 while wrapping is on: no wrap", 7, "100", "50", {}, {true, 0}, {}, {100, 50, 700, 50},
         view("", "7", "w=  700, h=   50", true, true)},
        {"wrapping off keeps the count but ignores it", 7, "100", "50", {}, {false, 3}, {}, {100, 50, 700, 50},
         view("", "7", "w=  700, h=   50", true)},
        {"1920 x 480", 4, "480", "480", {}, {}, {}, {480, 480, 1920, 480},
         view("", "4", "w= 1920, h=  480", true)},
        {"wider numbers printed in full", 1, "123456", "7", {}, {}, {}, {123456, 7, 123456, 7},
         view("", "1", "w=123456, h=    7", true)},
        {"one odd size after the first", 3, "100", "50", {{2, "100", "51"}}, {}, {}, {100, 50, 3, 4},
         view(kMixed.c_str(), "3", "", false)},
        {"the odd size in first place defines the tile", 3, "100", "50", {{0, "99", "50"}}, {}, {},
         {99, 50, 3, 4}, view(kMixed.c_str(), "3", "", false)},
        {"first selected: only down", 3, "100", "50", {}, {}, {0}, {100, 50, 300, 50},
         view("", "3", "w=  300, h=   50", true, false, false, true, true)},
        {"middle selected: both moves", 3, "100", "50", {}, {}, {1}, {100, 50, 300, 50},
         view("", "3", "w=  300, h=   50", true, false, true, true, true)},
        {"last selected: only up", 3, "100", "50", {}, {}, {2}, {100, 50, 300, 50},
         view("", "3", "w=  300, h=   50", true, false, true, false, true)},
        {"a single entry selected: no move", 1, "100", "50", {}, {}, {0}, {100, 50, 100, 50},
         view("", "1", "w=  100, h=   50", true, false, false, false, true)},
        {"two selected: no move, delete", 3, "100", "50", {}, {}, {0, 2}, {100, 50, 300, 50},
         view("", "3", "w=  300, h=   50", true, false, false, false, true)},
        // A size beyond any integer saturates instead of wrapping to a small one.
        {"products saturate", 2, "99999999999999999999", "1", {}, {}, {},
         {std::numeric_limits<long>::max(), 1, kMax, 1},
         view("", "2", "w=9223372036854775807, h=    1", true)},
    };
    for (const auto& c : cases) {
        ImageList list;
        for (std::size_t i = 0; i < c.count; ++i) {
            ImageEntry e{std::to_string(i) + ".bmp", c.width, c.height, "24bit"};
            for (const auto& odd : c.odd)
                if (odd.index == i)
                    e.width = odd.width, e.height = odd.height;
            list.append(e);
        }
        for (auto i : c.selected)
            list.setSelected(i, true);
        LayoutFields fields = kPrevious;
        const ViewState got = RefreshState(list, c.wrap, fields);
        EXPECT_EQ(got, c.view) << c.name << ": panel0 '" << got.panel0 << "' panel4 '" << got.panel4 << "'";
        EXPECT_EQ(fields.tileWidth, c.fields.tileWidth) << c.name;
        EXPECT_EQ(fields.tileHeight, c.fields.tileHeight) << c.name;
        EXPECT_EQ(fields.outputWidth, c.fields.outputWidth) << c.name;
        EXPECT_EQ(fields.outputHeight, c.fields.outputHeight) << c.name;

        // Running it again changes nothing.
        LayoutFields again = fields;
        EXPECT_EQ(RefreshState(list, c.wrap, again), got) << c.name;
        EXPECT_EQ(again.outputWidth, fields.outputWidth) << c.name;
        EXPECT_EQ(again.outputHeight, fields.outputHeight) << c.name;
    }
}

TEST(CellOrigin, PlacesByColumnAndRow)
{
    const LayoutFields fields{100, 50, 0, 0};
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
