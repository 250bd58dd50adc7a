/*
 * Checks the list of images to join and the number parsing its entries' texts rely on. An entry
 * holds its path, width, height and depth as text; the list adds a selection and an optional
 * focused row, both addressed by row index. Tests build a list through small helpers, set
 * selection and focus, run one command, then read the rows back as plain vectors to compare. Since
 * commands reorder or remove rows, much of the checking is that selection and focus end on the
 * right entry, not merely on the same index.
 */
#include "core/image_list.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tessera {
namespace {

// The defaults let a test spell out only the column it is about; width and height are texts, as
// the list stores them.
ImageEntry entry(std::string path, std::string width = "1", std::string height = "1", std::string depth = "24bit")
{
    return {std::move(path), std::move(width), std::move(height), std::move(depth)};
}

// Rows keep the order of the given paths, so a test can use an index into that vector as a row
// number. Repeated paths stay separate rows.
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

// Gives the selected rows in ascending order, whatever order they were selected in, so expected
// values must be written ascending too. Empty when no row is selected.
std::vector<std::size_t> selection(const ImageList& list)
{
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < list.count(); ++i)
        if (list.isSelected(i))
            out.push_back(i);
    return out;
}

// Leading white space is skipped, one sign may follow, and digits are read up to the first other
// character: "12abc" gives 12 and "0x10" stops at the x, giving 0. Text with no digit in that
// place, such as "- 5", gives 0 rather than an error.
TEST(ParseLong, ReadsNumbersTheWayAtolDoes)
{
    // 64 bits on every system, Windows's 32-bit long included.
    constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();
    // Both limits appear twice in the table: once written out exactly, and once as the result of a
    // longer number, which is clamped instead of wrapping round.
    constexpr std::int64_t kInt64Min = std::numeric_limits<std::int64_t>::min();
    const struct {
        const char* text;
        std::int64_t value;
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
        {"99999999999999999999999", kInt64Max},
        {"-99999999999999999999999", kInt64Min},
        {"9223372036854775807", kInt64Max},
        {"-9223372036854775808", kInt64Min},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseLong(c.text), c.value) << '"' << c.text << '"';
}

TEST(ImageList, MovesTheFirstSelectedEntryWithAllItsTextsAndItsSelection)
{
    // Every entry has texts of its own, so an entry that moves without its texts shows.
    const std::vector<ImageEntry> entries{entry("A", "10", "20", " 8bit"), entry("B", "30", "40", "24bit"),
                                          entry("C", "50", "60", "Device"), entry("D", "70", "80", " 1bit")};
    // A move acts on the first selected row alone and leaves it as the only selected one. With
    // rows 1 and 3 selected, moving down takes B from row 1 to row 2, and D on row 3 loses its
    // selection.
    const struct {
        const char* name;
        bool up;
        std::vector<std::size_t> selected;
        std::vector<std::string> order;
        std::vector<std::size_t> selectedAfter;
        std::size_t focusedAfter;  // the focus starts on row 1
    } cases[] = {
        {"up from the second place", true, {1}, {"B", "A", "C", "D"}, {0}, 0},
        {"down from the first place", false, {0}, {"B", "A", "C", "D"}, {1}, 1},
        {"down, the first of two selected", false, {1, 3}, {"A", "C", "B", "D"}, {2}, 2},
        {"up, the first of two selected", true, {2, 3}, {"A", "C", "B", "D"}, {1}, 1},
        // Nothing to move: the list, the selection and the focus stay as they were.
        {"up, nothing selected", true, {}, {"A", "B", "C", "D"}, {}, 1},
        {"down, nothing selected", false, {}, {"A", "B", "C", "D"}, {}, 1},
        {"up from the first place", true, {0}, {"A", "B", "C", "D"}, {0}, 1},
        {"down from the last place", false, {3}, {"A", "B", "C", "D"}, {3}, 1},
    };
    for (const auto& c : cases) {
        ImageList list;
        for (const auto& e : entries)
            list.append(e);
        for (auto i : c.selected)
            list.setSelected(i, true);
        // The focus follows a row that really moves, even if it was elsewhere: in "down, the first
        // of two selected" it goes from 1 to 2. When nothing can move it stays on 1, although row
        // 0 or 3 may be the selected one.
        list.setFocused(1);
        c.up ? list.MoveEntryUp() : list.MoveEntryDown();
        EXPECT_EQ(paths(list), c.order) << c.name;
        // The order was compared by path above; this compares the other texts. Paths are unique in
        // `entries`, so a path finds the entry as it was appended.
        for (std::size_t i = 0; i < list.count(); ++i) {
            const auto original = std::find_if(entries.begin(), entries.end(),
                                               [&](const ImageEntry& e) { return e.path == list.entry(i).path; });
            EXPECT_EQ(list.entry(i), *original) << c.name << ", row " << i;
        }
        EXPECT_EQ(selection(list), c.selectedAfter) << c.name;
        EXPECT_EQ(list.focused(), c.focusedAfter) << c.name;
    }
}

TEST(ImageList, SortsByEachColumnAscending)
{
    // The height rows also tell numbers from texts: -3, 50, 480 as numbers, but "-3", "480", "50"
    // as texts.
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
    // Sorting takes c from row 0 to 2, b from 3 to 1 and d from 2 to 3, so the selected rows
    // become 1 and 2 and the focus 3.
    auto list = listOf({"c", "a", "d", "b"});
    list.setSelected(0, true);  // c
    list.setSelected(3, true);  // b
    list.setFocused(2);         // d
    list.SortByColumn(columns::kName);
    EXPECT_EQ(paths(list), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(selection(list), (std::vector<std::size_t>{1, 2}));
    EXPECT_EQ(list.focused(), 3u);
}

TEST(ImageList, DeletingPassesFocusAndSelectionOnToASurvivor)
{
    // A surviving focused entry keeps the focus at its new index: with row 0 deleted, r2 goes from
    // row 2 to row 1. If the focused row itself goes, its index is kept but limited to the new
    // last row, so 2 becomes 1 when two rows are left.
    const struct {
        const char* name;
        std::size_t rows;
        std::vector<std::size_t> deleted;
        std::optional<std::size_t> focusBefore;
        std::vector<std::string> left;
        std::optional<std::size_t> focusAfter;  // also the one selected row, if any
    } cases[] = {
        {"rows 1 and 3 of 5, row 0 focused: it keeps the focus", 5, {1, 3}, 0, {"r0", "r2", "r4"}, 0},
        {"the focused middle row: the next row takes its place", 3, {1}, 1, {"r0", "r2"}, 1},
        {"the focused last row: the new last row", 3, {2}, 2, {"r0", "r1"}, 1},
        {"another row focused: it keeps the focus", 3, {0}, 2, {"r1", "r2"}, 1},
        {"no row focused: nothing is selected", 3, {1}, std::nullopt, {"r0", "r2"}, std::nullopt},
        {"every row: no focus is left", 2, {0, 1}, 1, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        ImageList list;
        // Paths are "r" and one digit, which limits a case to ten rows.
        for (std::size_t i = 0; i < c.rows; ++i)
            list.append(entry({'r', static_cast<char>('0' + i)}));
        for (auto i : c.deleted)
            list.setSelected(i, true);
        list.setFocused(c.focusBefore);
        list.DeleteSelectedFiles();
        EXPECT_EQ(paths(list), c.left) << c.name;
        EXPECT_EQ(list.focused(), c.focusAfter) << c.name;
        // Nothing selected is left, so the focused row is selected again.
        const auto expected = c.focusAfter ? std::vector<std::size_t>{*c.focusAfter} : std::vector<std::size_t>{};
        EXPECT_EQ(selection(list), expected) << c.name;
    }
}

TEST(ImageList, ReselectFocusedActsOnlyWhenNothingIsSelected)
{
    auto list = listOf({"A", "B", "C"});
    // Focusing a row does not select it, which is why the selection below is row 0 alone.
    list.setFocused(2);
    list.setSelected(0, true);
    list.ReselectFocused();
    EXPECT_EQ(selection(list), std::vector<std::size_t>{0});

    // Clearing the selection leaves the focus on row 2, so the next call has a row to select.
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
    // No focus is an empty optional, distinct from row 0.
    EXPECT_EQ(list.focused(), std::nullopt);
}

}  // namespace
}  // namespace tessera
