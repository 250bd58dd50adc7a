// Ordered dithering (Bayer's 8 x 8 matrix): each pixel's colour is pushed up or down by
// a threshold that depends on its place in the picture alone, then takes the nearest
// colour the output can show; a colour the table holds is shown as it is. Flat areas
// become fixed, regular patterns (as e-paper and thermal printers want them), and
// since nothing passes from pixel to pixel, rows and segments may come in any order:
// the result is the same however the picture is cut, by construction.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "bitmap/bitmap.h"
#include "bitmap/index_search.h"
#include "palette/reserved_entry.h"

namespace tessera {

class OrderedDither {
public:
    // `format` is Bit1, Bit4 or Bit8 with `table` its colours, or Bit15 or Bit16 (no
    // table). With `reserved`, that entry of the table is taken only by pixels of
    // exactly its colour (ReservedEntry).
    OrderedDither(PixelFormat format, std::span<const RgbQuad> table, std::optional<std::uint8_t> reserved = {});

    // Converts picture columns [x, x + count) of picture row `y` (from the top), stored
    // B, G, R in `bgr`, into the output row `out`, the first of them at its column
    // `outColumn` (bits around them in a shared byte are kept).
    void convert(const std::uint8_t* bgr, std::int64_t x, std::int64_t y, std::int64_t count, std::uint8_t* out,
                 std::int64_t outColumn);

    // The threshold at a place, in 128ths from -63 to +63: Bayer's matrix, centred.
    static int threshold(std::int64_t x, std::int64_t y);

private:
    std::uint32_t codeOf(int r, int g, int b, int t);

    PixelFormat format_;
    unsigned bits_;
    std::vector<RgbQuad> searched_;  // the entries a pixel may take
    std::array<std::uint8_t, 256> tableIndex_{};  // of each searched entry
    std::optional<ReservedEntry> reserved_;
    std::optional<IndexSearch> search_;  // exact, in searched_
    bool cells_ = false;                 // through the search's cells
    // How far a threshold of one half moves a colour, per channel: for a table of two,
    // the way from the first entry to the second (only that line can be shown);
    // otherwise the same in every channel, the typical distance between neighbouring
    // entries, so that a pixel between two of them takes both in proportion.
    std::array<int, 3> spread_{};
    // For the 16-bit formats, per channel value: the nearest field value.
    std::array<std::uint8_t, 256> level5_{}, level6_{};
};

}  // namespace tessera
