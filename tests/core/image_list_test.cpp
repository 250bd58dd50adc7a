#include "core/image_list.h"

#include <climits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tessera {
namespace {

ImageEntry entry(std::string path, std::string width = "1", std::string height = "1", std::string depth = "24bit")
{
    return {std::move(path), std::move(width), std::move(height), std::move(depth)};
}

ImageList listOf(const std::vector<std::string>& paths)
{
    ImageList list;
    for (const auto& p : paths)
        list.append(entry(p));
    return list;
}

std::vector<std::string> paths(const ImageList& list)
{
    std::vector<std::string> out;
    for (std::size_t i = 0; i < list.count(); ++i)
        out.push_back(list.entry(i).path);
    return out;
}

std::vector<std::size_t> selection(const ImageList& list)
{
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < list.count(); ++i)
        if (list.isSelected(i))
            out.push_back(i);
    return out;
}

TEST(ParseLong, ReadsNumbersTheWayAtolDoes)
{
    const struct {
        const char* text;
        long value;
    } cases[] = {
        {"640", 640},
        {"0", 0},
        {"  12", 12},
        {"\t\n\v\f\r 3", 3},
        {"-5", -5},
        {"+7", 7},
        {"12abc", 12},
        {"abc", 0},
        {"", 0},
        {"- 5", 0},
        {"0x10", 0},
        {"007", 7},
        {"99999999999999999999999", LONG_MAX},
        {"-99999999999999999999999", LONG_MIN},
        {"9223372036854775807", LONG_MAX},
        {"-9223372036854775808", LONG_MIN},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseLong(c.text), c.value) << '"' << c.text << '"';
}

TEST(ImageList, MoveUpFromTheSecondPlaceSwapsAllFourTextsAndFollowsWithTheSelection)
{
    ImageList list;
    list.append(entry("A", "10", "20", " 8bit"));
    list.append(entry("B", "30", "40", "24bit"));
    list.append(entry("C"));
    list.setSelected(1, true);
    list.setFocused(2);

    list.MoveEntryUp();

    EXPECT_EQ(list.entry(0), entry("B", "30", "40", "24bit"));
    EXPECT_EQ(list.entry(1), entry("A", "10", "20", " 8bit"));
    EXPECT_EQ(list.entry(2).path, "C");
    EXPECT_EQ(selection(list), std::vector<std::size_t>{0});
    EXPECT_EQ(list.focused(), 0u);
}

TEST(ImageList, MoveDownSelectsAndFocusesThePartner)
{
    auto list = listOf({"A", "B", "C"});
    list.setSelected(0, true);
    list.MoveEntryDown();
    EXPECT_EQ(paths(list), (std::vector<std::string>{"B", "A", "C"}));
    EXPECT_EQ(selection(list), std::vector<std::size_t>{1});
    EXPECT_EQ(list.focused(), 1u);
}

TEST(ImageList, MovesWithNothingToMoveLeaveTheListUnchanged)
{
    const struct {
        const char* name;
        std::vector<std::size_t> selected;
        bool up;
    } cases[] = {
        {"up, nothing selected", {}, true},
        {"down, nothing selected", {}, false},
        {"up from the first place", {0}, true},
        {"down from the last place", {2}, false},
    };
    for (const auto& c : cases) {
        auto list = listOf({"A", "B", "C"});
        for (auto i : c.selected)
            list.setSelected(i, true);
        list.setFocused(1);
        c.up ? list.MoveEntryUp() : list.MoveEntryDown();
        EXPECT_EQ(paths(list), (std::vector<std::string>{"A", "B", "C"})) << c.name;
        EXPECT_EQ(selection(list), c.selected) << c.name;
        EXPECT_EQ(list.focused(), 1u) << c.name;
    }
}

TEST(ImageList, MoveTakesTheFirstOfSeveralSelectedEntries)
{
    auto list = listOf({"A", "B", "C", "D"});
    list.setSelected(1, true);
    list.setSelected(3, true);
    list.MoveEntryDown();
    EXPECT_EQ(paths(list), (std::vector<std::string>{"A", "C", "B", "D"}));
    EXPECT_EQ(selection(list), std::vector<std::size_t>{2});
}

TEST(ImageList, SortsByEachColumnAscending)
{
    const struct {
        std::string_view caption;
        std::vector<ImageEntry> given;
        std::vector<std::string> sortedPaths;
    } cases[] = {
        // Numbers, not texts: "1024" < "128" < "64" as texts.
        {columns::kWidth,
         {entry("w1024", "1024"), entry("w64", "64"), entry("w128", "128")},
         {"w64", "w128", "w1024"}},
        {columns::kHeight,
         {entry("h480", "1", "480"), entry("h-3", "1", "-3"), entry("h50", "1", "50")},
         {"h-3", "h50", "h480"}},
        // The whole path, byte by byte: directories count, upper case before lower
        // case, and multi-byte characters after every ASCII byte.
        {columns::kName,
         {entry("/b/a.bmp"), entry("/a/z.bmp"), entry("/a/画像.bmp"), entry("/a/a.bmp"), entry("/a/A.bmp")},
         {"/a/A.bmp", "/a/a.bmp", "/a/z.bmp", "/a/画像.bmp", "/b/a.bmp"}},
        // The leading space of the short labels makes byte order depth order.
        {columns::kDepth,
         {entry("dev", "1", "1", "Device"), entry("c", "1", "1", "Custom"), entry("32", "1", "1", "32bit"),
          entry("8", "1", "1", " 8bit"), entry("15", "1", "1", "15bit"), entry("1", "1", "1", " 1bit"),
          entry("24", "1", "1", "24bit"), entry("16", "1", "1", "16bit"), entry("4", "1", "1", " 4bit")},
         {"1", "4", "8", "15", "16", "24", "32", "c", "dev"}},
        // Not a caption: nothing happens.
        {"Width", {entry("w1024", "1024"), entry("w64", "64")}, {"w1024", "w64"}},
    };
    for (const auto& c : cases) {
        ImageList list;
        for (const auto& e : c.given)
            list.append(e);
        list.SortByColumn(c.caption);
        EXPECT_EQ(paths(list), c.sortedPaths) << c.caption;
        list.SortByColumn(c.caption);  // a second click sorts ascending again
        EXPECT_EQ(paths(list), c.sortedPaths) << c.caption << ", again";
    }
}

TEST(ImageList, SortKeepsEachEntrysSelectionAndFocus)
{
    auto list = listOf({"c", "a", "d", "b"});
    list.setSelected(0, true);  // c
    list.setSelected(3, true);  // b
    list.setFocused(2);         // d
    list.SortByColumn(columns::kName);
    EXPECT_EQ(paths(list), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(selection(list), (std::vector<std::size_t>{1, 2}));
    EXPECT_EQ(list.focused(), 3u);
}

TEST(ImageList, DeletesRowsOneAndThreeOfFive)
{
    auto list = listOf({"r0", "r1", "r2", "r3", "r4"});
    list.setSelected(1, true);
    list.setSelected(3, true);
    list.setFocused(0);
    list.DeleteSelectedFiles();
    EXPECT_EQ(paths(list), (std::vector<std::string>{"r0", "r2", "r4"}));
    // Nothing selected is left, so the focused row is selected again.
    EXPECT_EQ(selection(list), std::vector<std::size_t>{0});
    EXPECT_EQ(list.focused(), 0u);
}

TEST(ImageList, DeletingTheFocusedRowPassesFocusAndSelectionOn)
{
    const struct {
        const char* name;
        std::size_t deleted;
        std::optional<std::size_t> focusBefore;
        std::optional<std::size_t> focusAfter;  // also the one selected row, if any
    } cases[] = {
        {"middle row, focused: the next row takes its place", 1, 1, 1},
        {"last row, focused: the new last row", 2, 2, 1},
        {"another row focused: it keeps the focus", 0, 2, 1},
        {"no row focused: nothing is selected", 1, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        auto list = listOf({"A", "B", "C"});
        list.setSelected(c.deleted, true);
        list.setFocused(c.focusBefore);
        list.DeleteSelectedFiles();
        EXPECT_EQ(list.count(), 2u) << c.name;
        EXPECT_EQ(list.focused(), c.focusAfter) << c.name;
        const auto expected = c.focusAfter ? std::vector<std::size_t>{*c.focusAfter} : std::vector<std::size_t>{};
        EXPECT_EQ(selection(list), expected) << c.name;
    }
}

TEST(ImageList, DeletingEveryRowLeavesNoFocus)
{
    auto list = listOf({"A", "B"});
    list.setSelected(0, true);
    list.setSelected(1, true);
    list.setFocused(1);
    list.DeleteSelectedFiles();
    EXPECT_EQ(list.count(), 0u);
    EXPECT_EQ(list.focused(), std::nullopt);
}

TEST(ImageList, ReselectFocusedActsOnlyWhenNothingIsSelected)
{
    auto list = listOf({"A", "B", "C"});
    list.setFocused(2);
    list.setSelected(0, true);
    list.ReselectFocused();
    EXPECT_EQ(selection(list), std::vector<std::size_t>{0});

    list.clearSelection();
    list.ReselectFocused();
    EXPECT_EQ(selection(list), std::vector<std::size_t>{2});
}

TEST(ImageList, ClearEntriesEmptiesListSelectionAndFocus)
{
    auto list = listOf({"A", "A"});  // duplicates are allowed
    list.setSelected(1, true);
    list.setFocused(1);
    list.ClearEntries();
    EXPECT_EQ(list.count(), 0u);
    EXPECT_EQ(list.selectedCount(), 0u);
    EXPECT_EQ(list.focused(), std::nullopt);
}

}  // namespace
}  // namespace tessera
