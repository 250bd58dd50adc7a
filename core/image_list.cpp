#include "core/image_list.h"

#include <algorithm>
#include <limits>
#include <numeric>
#include <utility>

namespace tessera {

std::int64_t parseLong(std::string_view text)
{
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    std::size_t at = 0;
    // White space as the "C" locale's isspace knows it.
    while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r')))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        negative = text[at++] == '-';
    // Accumulate towards the negative side: the least value has no positive counterpart.
    std::int64_t value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        const int digit = text[at] - '0';
        if (value < (kMin + digit) / 10)
            return negative ? kMin : kMax;
        value = value * 10 - digit;
    }
    if (negative)
        return value;
    return value == kMin ? kMax : -value;
}

namespace {

// The comparators of the four columns; each orders two entries, negative when
// the first sorts before the second.
int compareBytes(std::string_view a, std::string_view b)
{
    // char_traits<char> compares as unsigned char, as strcmp does.
    return a.compare(b);
}

int compareNumbers(std::int64_t a, std::int64_t b)
{
    // The sign of a − b, without the subtraction that could overflow.
    return (a > b) - (a < b);
}

int CompareByName(const ImageEntry& a, const ImageEntry& b) { return compareBytes(a.path, b.path); }
int CompareByWidth(const ImageEntry& a, const ImageEntry& b)
{
    return compareNumbers(parseLong(a.width), parseLong(b.width));
}
int CompareByHeight(const ImageEntry& a, const ImageEntry& b)
{
    return compareNumbers(parseLong(a.height), parseLong(b.height));
}
int CompareByDepth(const ImageEntry& a, const ImageEntry& b) { return compareBytes(a.depth, b.depth); }

using Comparator = int (*)(const ImageEntry&, const ImageEntry&);

Comparator comparatorFor(std::string_view caption)
{
    if (caption == columns::kName)
        return CompareByName;
    if (caption == columns::kWidth)
        return CompareByWidth;
    if (caption == columns::kHeight)
        return CompareByHeight;
    if (caption == columns::kDepth)
        return CompareByDepth;
    return nullptr;
}

}  // namespace

std::size_t ImageList::selectedCount() const
{
    return static_cast<std::size_t>(std::count(selected_.begin(), selected_.end(), true));
}

std::optional<std::size_t> ImageList::firstSelected() const
{
    const auto it = std::find(selected_.begin(), selected_.end(), true);
    if (it == selected_.end())
        return std::nullopt;
    return static_cast<std::size_t>(it - selected_.begin());
}

void ImageList::append(ImageEntry entry)
{
    entries_.push_back(std::move(entry));
    selected_.push_back(false);
}

void ImageList::setSelected(std::size_t index, bool selected) { selected_.at(index) = selected; }

void ImageList::clearSelection() { std::fill(selected_.begin(), selected_.end(), false); }

void ImageList::setFocused(std::optional<std::size_t> index)
{
    if (index && *index >= entries_.size())
        index.reset();
    focused_ = index;
}

void ImageList::ClearEntries()
{
    entries_.clear();
    selected_.clear();
    focused_.reset();
}

void ImageList::DeleteSelectedFiles()
{
    // The focus stays on its entry when that survives; when it goes, it passes to
    // the next surviving entry, or to the last one when none follows.
    std::optional<std::size_t> newFocus;
    if (focused_) {
        const auto survivorsBefore = static_cast<std::size_t>(
            std::count(selected_.begin(), selected_.begin() + static_cast<std::ptrdiff_t>(*focused_), false));
        const auto survivors = static_cast<std::size_t>(std::count(selected_.begin(), selected_.end(), false));
        if (survivorsBefore < survivors)
            newFocus = survivorsBefore;
        else if (survivors > 0)
            newFocus = survivors - 1;
    }
    // The survivors moved down in one sweep: erasing entries one at a time would move
    // the rest of the list for each, the count squared for a scattered selection.
    std::size_t kept = 0;
    for (std::size_t n = 0; n < entries_.size(); ++n) {
        if (selected_[n])
            continue;
        if (kept != n)
            entries_[kept] = std::move(entries_[n]);
        ++kept;
    }
    entries_.resize(kept);
    selected_.assign(kept, false);
    focused_ = newFocus;
    ReselectFocused();
}

void ImageList::MoveEntryUp() { moveSelectedEntry(-1); }
void ImageList::MoveEntryDown() { moveSelectedEntry(+1); }

void ImageList::moveSelectedEntry(int direction)
{
    const auto i = firstSelected();
    // The buttons can lag behind the selection: with nothing to move, nothing changes.
    if (!i)
        return;
    if (direction < 0 && *i == 0)
        return;
    if (direction > 0 && *i + 1 >= entries_.size())
        return;
    const std::size_t a = direction < 0 ? *i - 1 : *i + 1;
    std::swap(entries_[*i], entries_[a]);
    clearSelection();
    selected_[a] = true;
    focused_ = a;
}

void ImageList::SortByColumn(std::string_view caption)
{
    const Comparator compare = comparatorFor(caption);
    if (!compare)
        return;
    std::vector<std::size_t> order(entries_.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return compare(entries_[a], entries_[b]) < 0; });

    // Every entry carries its selected and focused state to its new place.
    std::vector<ImageEntry> entries;
    std::vector<bool> selected;
    entries.reserve(order.size());
    selected.reserve(order.size());
    std::optional<std::size_t> focused;
    for (std::size_t place = 0; place < order.size(); ++place) {
        entries.push_back(std::move(entries_[order[place]]));
        selected.push_back(selected_[order[place]]);
        if (focused_ == order[place])
            focused = place;
    }
    entries_ = std::move(entries);
    selected_ = std::move(selected);
    focused_ = focused;
}

void ImageList::ReselectFocused()
{
    if (selectedCount() != 0)
        return;
    clearSelection();
    if (focused_)
        selected_[*focused_] = true;
}

}  // namespace tessera
