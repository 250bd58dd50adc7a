// Where each tile of a sheet goes: columns and rows of cells, the margin around them
// and the spacing between them, filled row by row or column by column. The join
// composes the sheet in reading order (rows from the top, each from the left), so the
// layout also tells which input each reading position shows.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/layout_state.h"

namespace tessera {

enum class FillOrder {
    Rows,     // left to right, then the next row down
    Columns,  // top to bottom, then the next column to the right
};

// What a sheet adds around and between its cells. None gives the window's layout.
struct SheetSpacing {
    std::int64_t margin = 0;   // pixels around the cells on every side
    std::int64_t spacing = 0;  // pixels between neighbouring cells
    FillOrder order = FillOrder::Rows;
};

class SheetLayout {
public:
    // `count` tiles of `tileWidth` x `tileHeight`, at most `wrap.count` to a row when
    // wrapping (as RefreshState counts it). Filled by columns, the sheet has as many
    // rows as filling by rows would give, and as many columns as those rows need.
    SheetLayout(std::size_t count, const WrapSettings& wrap, std::int64_t tileWidth, std::int64_t tileHeight,
                const SheetSpacing& spacing = {});

    std::size_t count() const { return count_; }
    std::int64_t tileWidth() const { return tileWidth_; }
    std::int64_t tileHeight() const { return tileHeight_; }
    std::int64_t margin() const { return spacing_.margin; }
    std::int64_t spacing() const { return spacing_.spacing; }
    std::int64_t columns() const { return columns_; }
    std::int64_t rows() const { return rows_; }
    // Saturated at the largest 64-bit value rather than wrapped: the join refuses such sizes.
    std::int64_t outputWidth() const { return outputWidth_; }
    std::int64_t outputHeight() const { return outputHeight_; }

    // The top output row of the cells of row `row`.
    std::int64_t rowTop(std::int64_t row) const;
    // The cell at reading position `position` (0 the top-left cell).
    CellOrigin cellAt(std::size_t position) const;
    // The input shown at reading position `position`, and the other way round.
    std::size_t inputAt(std::size_t position) const;
    std::size_t positionOf(std::size_t input) const;
    CellOrigin cellOf(std::size_t input) const { return cellAt(positionOf(input)); }
    // Whether reading position and input order are one.
    bool readsInOrder() const { return spacing_.order == FillOrder::Rows || columns_ == 1 || rows_ == 1; }

    // The layout's fields as the join takes them.
    LayoutFields fields() const { return {tileWidth_, tileHeight_, outputWidth_, outputHeight_}; }

private:
    std::size_t count_;
    std::int64_t tileWidth_, tileHeight_;
    SheetSpacing spacing_;
    std::int64_t columns_ = 0, rows_ = 0;
    // Filled by columns, the first `fullRows_` rows hold `columns_` cells and the
    // others one fewer; filled by rows, every row but the last is full.
    std::int64_t fullRows_ = 0;
    std::int64_t outputWidth_ = 0, outputHeight_ = 0;
};

}  // namespace tessera
