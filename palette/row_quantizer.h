// Turns picture rows of 24-bit colour into an output format of fewer colours, a row
// segment at a time, optionally with error diffusion.
//
// Error diffusion (Floyd and Steinberg's weights) runs in the order the join writes:
// rows in file order, the bottom row of the picture first, and each row from left to
// right. A pixel's error goes 7/16 to its right neighbour and 3/16, 5/16 and 1/16 to
// the pixels left of, above and right of it in the next row up. Since a row reaches the
// quantizer in segments from left to right, one row after the other, everything a pixel
// receives is known when it comes: the result is the same however the picture is cut
// into strips and segments, the same as diffusing over the whole picture at once.
// What passes between segments is a few numbers and the error row (ErrorRow), so the
// memory does not depend on the strip.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "bitmap/bitmap.h"
#include "bitmap/index_search.h"
#include "palette/coarse_nearest.h"
#include "palette/entry_by_colour.h"
#include "palette/reserved_entry.h"
#include "palette/error_row.h"

namespace tessera {

class RowQuantizer {
public:
    static constexpr int kNoErrorLimit = 255;
    // The limit for a table chosen for the picture. Such a table need not reach the
    // picture's most extreme colours; the error such a colour leaves can never be paid
    // off, and carried at full strength it smears across the picture. Measured on the
    // benchmark's photograph (PSNR after a small blur, dB, limit 255 / 48 / 24):
    // 14.26 / 14.50 / 14.46 at 1 bit, 25.44 / 25.73 / 25.41 at 4 bits, 40.40 / 40.63 /
    // 40.51 at 8 bits. A fixed table spans the whole cube and needs no limit.
    static constexpr int kAdaptiveErrorLimit = 48;

    // `format` is Bit1, Bit4 or Bit8 with `table` its colours, or Bit15 or Bit16 (no
    // table). Pixels take the nearest colour the format can show, by squared distance in
    // red, green and blue (a 5- or 6-bit field read back by repeating its high bits).
    // With dithering, the error a pixel receives is taken up to `errorLimit` levels per
    // channel. With `reserved`, that entry of the table is taken only by pixels of
    // exactly its colour (ReservedEntry); such a pixel neither takes nor passes on error.
    // `tableHoldsEveryColour` tells that the pixels' colours are the table's (a table
    // made of the picture's own colours): each is then found by its colour, and the
    // nearest-entry search is made only for one that is not (an input changed since its
    // colours were counted). The indices are the same either way.
    RowQuantizer(PixelFormat format, std::span<const RgbQuad> table, std::int64_t pictureWidth, bool dither,
                 int errorLimit = kNoErrorLimit, std::size_t errorRowMemory = ErrorRow::kMemory,
                 std::optional<std::uint8_t> reserved = std::nullopt, bool tableHoldsEveryColour = false);

    // Converts picture columns [x, x + count) of the current row, stored B, G, R in `bgr`,
    // into the output row `out`, the first of them at its column `outColumn` (bits around
    // them in a shared byte are kept). With dithering, the segments of a row must come from
    // left to right and cover it, and the rows in the order described above.
    void convert(const std::uint8_t* bgr, std::int64_t x, std::int64_t count, std::uint8_t* out,
                 std::int64_t outColumn);

    // Takes columns [x, x + count) of the current row as no part of the picture, as the
    // fill of a sheet's margins and spacing is, which the caller writes itself: with
    // dithering they neither take nor pass on error, in the place of the row's segments
    // they stand for. Nothing without dithering.
    void passOver(std::int64_t x, std::int64_t count);

private:
    struct Choice {
        std::uint32_t code;     // the index, or the 16-bit pixel
        std::array<int, 3> rgb; // the colour it shows
    };
    Choice choose(int r, int g, int b);
    // The search, made on first use: a table that holds every colour may never need it.
    IndexSearch& search();
    [[gnu::noinline]] std::uint8_t nearestOf(std::uint32_t rgb);
    // With two entries only the error along the line through them can ever be paid off;
    // the rest, carried on, would only push pixels the wrong way. Keeps that part (for
    // black and white: the grey part). Measured on the benchmark's 16-colour pixel-art
    // sheet at 1 bit, PSNR after a small blur: 11.13 dB diffusing all of the error.
    void alongAxis(int* error) const;
    void diffuse(const std::uint8_t* bgr, std::int64_t x, std::int64_t count, std::uint8_t* out,
                 std::int64_t outColumn);
    // With `Picture` false every pixel is passed over (passOver), and neither `bgr` nor
    // `out` nor `pick` is used.
    template <unsigned Bits, typename Pick, bool Picture = true>
    void diffuseWith(const std::uint8_t* bgr, std::int64_t x, std::int64_t count, std::uint8_t* out,
                     std::int64_t outColumn, Pick pick);

    PixelFormat format_;
    unsigned bits_;
    std::vector<RgbQuad> table_;  // the entries a pixel may take: a reserved one left out
    std::optional<ReservedEntry> reserved_;
    std::array<std::uint8_t, 256> codeOf_{};  // the output's index of each entry of table_
    // How the nearest entry is found (indexed formats). Without diffusion the search is
    // exact; with it, its latency is the quantizer's speed (IndexSearch::Use). A table
    // that holds all of the picture's colours is never dithered (there is no error).
    std::optional<IndexSearch> search_;
    std::optional<EntryByColour> byColour_;  // 8 bits undithered, of a table that holds every colour
    std::optional<CoarseNearest> coarse_;  // in the place of the search's coarse cells, made on first use
    // Without diffusion, the last segment's pixels and indices while it is at most
    // kRepeatBytes, for a segment that repeats it.
    static constexpr std::size_t kRepeatBytes = std::size_t{64} << 10;
    std::vector<std::uint8_t> lastPixels_, lastIndices_;
    // For the 16-bit formats, per channel value: the nearest field value.
    std::array<std::uint8_t, 256> level5_{}, level6_{};
    std::int64_t width_;
    int limit_;
    std::optional<std::array<int, 3>> axis_;  // from the first entry to the second, for tables of two

    // Error diffusion's state, in sixteenths: the row (incoming for columns not yet
    // reached, outgoing for those passed), and what the next row's two columns at and
    // right of the last pixel have received.
    std::optional<ErrorRow> errorRow_;
    std::vector<std::int16_t> window_;
    // The error owed to the right neighbour is always 7 times pendingHere_.
    std::array<int, 3> pendingLeft_{}, pendingHere_{};
    std::int64_t nextX_ = 0;
};

}  // namespace tessera
