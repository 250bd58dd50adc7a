// Where the join's strips lie. The output is made a strip at a time: a few rows of
// one row of tiles, or, where a single row is wider than the budget, a column segment
// of one row. Strips come in the file's order, the bottom of the picture first, so
// that inputs stored bottom-up (and run-length ones) are read in their own order;
// the segments of a row go from left to right.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "bitmap/bitmap_row_reader.h"
#include "core/layout_state.h"

namespace tessera {

struct Strip {
    std::int64_t top = 0, bottom = 0;  // output rows [top, bottom)
    std::int64_t left = 0, right = 0;  // output columns [left, right)
    std::int64_t tileTop = 0;          // the first output row of its row of tiles
    std::size_t firstInput = 0, endInput = 0;        // inputs whose cells meet the strip
    std::size_t rowFirstInput = 0, rowEndInput = 0;  // inputs of its row of tiles

    std::int64_t width() const { return right - left; }
    std::int64_t rows() const { return bottom - top; }
    bool endsRowOfStrips(std::int64_t outputWidth) const { return right == outputWidth; }
    bool endsRowOfTiles(std::int64_t outputWidth) const { return endsRowOfStrips(outputWidth) && top == tileTop; }
};

class StripPlan {
public:
    // Segment starts are multiples of the reader's column groups, which start on a
    // byte in every depth: every segment but the last is then whole 4-byte words of
    // its rows in the file.
    static constexpr std::int64_t kColumnAlignment = BitmapRowReader::kColumnAlignment;

    // `fields` must describe an output of at least one pixel whose sides fit 32 bits.
    StripPlan(std::size_t inputs, const WrapSettings& wrap, const LayoutFields& fields, std::uint64_t stripBytes);

    std::int64_t segmentWidth() const { return segmentWidth_; }
    std::int64_t stripRows() const { return stripRows_; }  // at most; fewer at a row of tiles' top
    std::int64_t outputWidth() const { return fields_.outputWidth; }
    std::int64_t outputHeight() const { return fields_.outputHeight; }
    std::int64_t tileWidth() const { return fields_.tileWidth; }

    Strip first() const;
    std::optional<Strip> next(const Strip& strip) const;

    CellOrigin cell(std::size_t input) const { return cellOrigin(input, wrap_, fields_); }

private:
    Strip make(std::int64_t tileTop, std::int64_t bottom, std::int64_t left) const;

    std::size_t inputs_;
    WrapSettings wrap_;
    LayoutFields fields_;
    std::int64_t segmentWidth_ = 0;
    std::int64_t stripRows_ = 0;
};

}  // namespace tessera
