/*
 * Works out a sheet's rows, columns and size once, in the constructor, then converts between input
 * number, reading position and pixel origin by arithmetic alone. In column order the lower rows
 * may be one cell shorter, so the conversions treat them apart from the full rows. inputAt and
 * positionOf undo each other for numbers below the count.
 */
#include "core/sheet_layout.h"

#include <algorithm>
#include <limits>

namespace tessera {
namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

std::int64_t saturated(__int128 value)
{
    return value > kMax ? kMax : static_cast<std::int64_t>(value);
}

// n cells of `cell` pixels with `gap` between them and `margin` on both sides.
std::int64_t extent(std::int64_t n, std::int64_t cell, std::int64_t gap, std::int64_t margin)
{
    if (n == 0)
        return 0;
    // Worked in 128 bits, so that the products cannot overflow before they are capped. Three cells
    // of 100 with gap 10 and margin 5 give 330.
    return saturated(static_cast<__int128>(n) * cell + static_cast<__int128>(n - 1) * gap +
                     2 * static_cast<__int128>(margin));
}

}  // namespace

SheetLayout::SheetLayout(std::size_t count, const WrapSettings& wrap, std::int64_t tileWidth,
                         std::int64_t tileHeight, const SheetSpacing& spacing)
    : count_(count), tileWidth_(tileWidth), tileHeight_(tileHeight), spacing_(spacing)
{
    if (count == 0)
        return;
    const auto n = static_cast<std::int64_t>(std::min<std::size_t>(count, kMax));
    // A wrap count below 1 means no wrapping, which also keeps the divisor perRow at 1 or more.
    const std::int64_t perRow = wrap.enabled && wrap.count >= 1 ? std::min<std::int64_t>(wrap.count, n) : n;
    rows_ = (n - 1) / perRow + 1;
    if (spacing.order == FillOrder::Columns) {
        // Ten tiles, at most 4 to a row, need 3 rows and so 4 columns. The last column holds 1
        // tile: fullRows_ is 1, and the rows hold 4, 3 and 3.
        columns_ = (n - 1) / rows_ + 1;
        fullRows_ = n - (columns_ - 1) * rows_;
    } else {
        columns_ = perRow;
        fullRows_ = n / perRow;
    }
    outputWidth_ = extent(columns_, tileWidth, spacing.spacing, spacing.margin);
    outputHeight_ = extent(rows_, tileHeight, spacing.spacing, spacing.margin);
}

std::int64_t SheetLayout::rowTop(std::int64_t row) const
{
    return saturated(spacing_.margin + static_cast<__int128>(row) * (tileHeight_ + spacing_.spacing));
}

CellOrigin SheetLayout::cellAt(std::size_t position) const
{
    const auto k = static_cast<std::int64_t>(position);
    std::int64_t row = 0, column = 0;
    const std::int64_t inFullRows = fullRows_ * columns_;
    if (spacing_.order == FillOrder::Rows || k < inFullRows) {
        row = k / columns_;
        column = k % columns_;
    } else {
        // The divisor is not zero here: with a single column every row is full, so each valid
        // position took the branch above.
        row = fullRows_ + (k - inFullRows) / (columns_ - 1);
        column = (k - inFullRows) % (columns_ - 1);
    }
    return {saturated(spacing_.margin + static_cast<__int128>(column) * (tileWidth_ + spacing_.spacing)),
            rowTop(row)};
}

std::size_t SheetLayout::inputAt(std::size_t position) const
{
    if (readsInOrder())
        return position;
    const auto k = static_cast<std::int64_t>(position);
    const std::int64_t inFullRows = fullRows_ * columns_;
    std::int64_t row = 0, column = 0;
    if (k < inFullRows) {
        row = k / columns_;
        column = k % columns_;
    } else {
        row = fullRows_ + (k - inFullRows) / (columns_ - 1);
        column = (k - inFullRows) % (columns_ - 1);
    }
    // In the sheet of ten, position 5 is row 1, column 1 and shows input 1 * 3 + 1 = 4.
    return static_cast<std::size_t>(column * rows_ + row);
}

std::size_t SheetLayout::positionOf(std::size_t input) const
{
    if (readsInOrder())
        return input;
    const auto i = static_cast<std::int64_t>(input);
    const std::int64_t row = i % rows_, column = i / rows_;
    const std::int64_t position =
        row < fullRows_ ? row * columns_ + column : fullRows_ * columns_ + (row - fullRows_) * (columns_ - 1) + column;
    return static_cast<std::size_t>(position);
}

}  // namespace tessera
