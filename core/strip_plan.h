// Where the join's strips lie. The output is made a strip at a time: a few rows of
// one band of a row of tiles (or of the margin or spacing between rows of tiles), or,
// where a band is wider than the budget, a column segment of one row of it. A band is the whole row of tiles when its inputs may all
// stay open at once; a longer row is cut at tile borders into bands of at most that
// many tiles, so that each input is opened once for all the strips that show it.
// Strips come in the file's order within a band, the bottom of the picture first, so
// that inputs stored bottom-up (and run-length ones) are read in their own order; the
// segments of a row go from left to right, and so do the bands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "bitmap/bitmap_row_reader.h"
#include "core/layout_state.h"
#include "core/sheet_layout.h"

namespace tessera {

// Consecutive whole tiles of one row of tiles, and the output columns they own.
struct Band {
    std::int64_t left = 0, right = 0;         // output columns [left, right)
    std::size_t firstInput = 0, endInput = 0;  // inputs [firstInput, endInput)

    std::int64_t width() const { return right - left; }
    friend bool operator==(const Band&, const Band&) = default;
};

struct Strip {
    std::int64_t top = 0, bottom = 0;  // output rows [top, bottom)
    std::int64_t left = 0, right = 0;  // output columns [left, right)
    std::int64_t tileTop = 0;          // the first output row of its row of tiles (or gap)
    std::size_t firstInput = 0, endInput = 0;  // reading positions whose cells meet the strip
    // Which stretch of rows it belongs to, counted from the top: even ones are the
    // rows above, between and below the rows of tiles (the margins and spacing), odd
    // ones the rows of tiles.
    std::int64_t section = 0;
    Band band;

    std::int64_t width() const { return right - left; }
    std::int64_t rows() const { return bottom - top; }
    // The last segment of a row of its band.
    bool endsBandRow() const { return right == band.right; }
    // The band's last strip: its inputs are done with.
    bool endsBand() const { return endsBandRow() && top == tileTop; }
};

class StripPlan {
public:
    // Segment starts are multiples of the reader's column groups from a band's left
    // edge, which starts on a byte at the output's depth wherever the budget allows:
    // every segment then starts on a byte of its rows in the file (elsewhere the file
    // shares the byte, StripFile).
    static constexpr std::int64_t kColumnAlignment = BitmapRowReader::kColumnAlignment;

    // `fields` must describe an output of at least one pixel whose sides fit 32 bits.
    // A band holds at most `openInputs` tiles, and ends on a tile border that starts
    // on a byte at the output's `bitCount` where one lies within them.
    StripPlan(const SheetLayout& layout, std::uint64_t stripBytes, std::size_t openInputs, unsigned bitCount);
    // The window's layout: no margin, no spacing, filled by rows.
    StripPlan(std::size_t inputs, const WrapSettings& wrap, const LayoutFields& fields, std::uint64_t stripBytes,
              std::size_t openInputs, unsigned bitCount)
        : StripPlan(SheetLayout(inputs, wrap, fields.tileWidth, fields.tileHeight), stripBytes, openInputs, bitCount)
    {
    }

    // The widest segment and the most rows a strip of `band` takes.
    std::int64_t segmentWidth(const Band& band) const;
    std::int64_t stripRows(const Band& band) const;
    std::int64_t outputWidth() const { return layout_.outputWidth(); }
    std::int64_t outputHeight() const { return layout_.outputHeight(); }
    std::int64_t tileWidth() const { return layout_.tileWidth(); }
    std::int64_t tileHeight() const { return layout_.tileHeight(); }

    Strip first() const;
    std::optional<Strip> next(const Strip& strip) const;

    // The row of tiles that `last`, the last strip of its last band, ends, once more as
    // strips of one row across the whole output width: the bottom row first, each row's
    // segments from left to right. For error diffusion, which goes through a row of
    // tiles composed in bands only once the whole of it is there.
    Strip firstRowAcross(const Strip& last) const;
    std::optional<Strip> nextRowAcross(const Strip& row) const;

    // The columns of `strip` that show no cell, counted from its left edge.
    void gaps(const Strip& strip, std::vector<std::pair<std::int64_t, std::int64_t>>& out) const;

    // The cell at a reading position.
    CellOrigin cell(std::size_t position) const { return layout_.cellAt(position); }
    const SheetLayout& layout() const { return layout_; }

private:
    // The output rows [top, bottom) of a section; empty for a gap of no rows.
    std::int64_t sectionTop(std::int64_t section) const;
    std::int64_t sectionBottom(std::int64_t section) const;
    // The section's first strip: the bottom rows of its first band.
    std::optional<Strip> firstOf(std::int64_t section) const;
    // The row of tiles at `tileTop`: its first band.
    Band firstBand(std::int64_t tileTop) const;
    // The band from `firstInput` on, in the row of tiles of inputs [rowFirst, rowEnd).
    Band bandFrom(std::size_t firstInput, std::size_t rowFirst, std::size_t rowEnd) const;
    bool startsOnAByte(std::size_t input) const;
    Strip make(std::int64_t section, std::int64_t tileTop, std::int64_t bottom, const Band& band,
               std::int64_t left) const;
    // The one-row strip at output row `y` from column `left` of the row of tiles of `strip`.
    Strip rowAcross(const Strip& strip, std::int64_t y, std::int64_t left) const;

    SheetLayout layout_;
    std::size_t inputs_;
    std::int64_t tallestSection_;
    std::int64_t pixels_ = 0;  // output pixels of one strip at most
    std::size_t openInputs_ = 1;
    unsigned bitCount_ = 32;
};

}  // namespace tessera
