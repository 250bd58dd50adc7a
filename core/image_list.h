// The ordered list of input files: the one store of image entries. The window
// mirrors it into its list view; the join reads it in display order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessera {

// The four texts of one row, exactly as the list shows them.
struct ImageEntry {
    std::string path;
    std::string width;   // decimal text
    std::string height;  // decimal text
    std::string depth;   // depth label
    friend bool operator==(const ImageEntry&, const ImageEntry&) = default;
};

// The column captions; a header click passes one of them to SortByColumn.
namespace columns {
inline constexpr std::string_view kName = "ファイル名";
inline constexpr std::string_view kWidth = "Ｗｉｄｔｈ";
inline constexpr std::string_view kHeight = "Ｈｅｉｇｈｔ";
inline constexpr std::string_view kDepth = "パレット";
}  // namespace columns

// Parses a number the way C's atol does: leading white space, an optional sign,
// digits; no digits gives 0. Saturates instead of overflowing, at 64 bits on every
// system (Windows's long has 32, which would cap sizes and sort orders there).
std::int64_t parseLong(std::string_view text);

class ImageList {
public:
    // Queries.
    std::size_t count() const { return entries_.size(); }
    const ImageEntry& entry(std::size_t index) const { return entries_.at(index); }
    std::size_t selectedCount() const;
    bool isSelected(std::size_t index) const { return selected_.at(index); }
    std::optional<std::size_t> focused() const { return focused_; }
    std::optional<std::size_t> firstSelected() const;

    // Plain edits, used by the probe and by the window when it mirrors its view.
    void append(ImageEntry entry);
    void setSelected(std::size_t index, bool selected);
    void clearSelection();
    void setFocused(std::optional<std::size_t> index);

    // The operations of the list commands.
    void ClearEntries();
    void DeleteSelectedFiles();
    void MoveEntryUp();
    void MoveEntryDown();
    void SortByColumn(std::string_view caption);
    void ReselectFocused();

private:
    void moveSelectedEntry(int direction);

    std::vector<ImageEntry> entries_;
    std::vector<bool> selected_;
    std::optional<std::size_t> focused_;
};

}  // namespace tessera
