// The one choice of how a colour's nearest table entry is found, for every unit that
// maps colours to indices: the copy into an indexed raster and the quantizer alike.
//
// Each way gives the exact nearest entry by squared distance in red, green and blue,
// the lowest index on a tie, but for CoarseCells, which is asked for only where the
// error is diffused anyway:
//  - Monochrome: black and white, by the channels' sum (monochromeIndexOfSum);
//  - CubeAndGreys: the 6 x 6 x 6 cube and greys (the fixed 256-colour table), in a few
//    steps without a branch (CubeAndGreyIndex);
//  - FewEntries: at most kFewEntries entries compared one by one, under diffusion, where
//    each pixel waits for the one before it and the search's latency is the speed;
//  - StandardSixteen: the fixed 16-colour table, exact, its dark and bright halves taken
//    apart channel by channel, without a branch (StandardSixteenIndex);
//  - Boxes: a table of at most SmallTableIndex::kMostEntries entries (the fixed
//    16-colour one), exact: most colours answered by their box of 8 x 8 x 8 colours in
//    one load, the others by the cells (SmallTableIndex);
//  - Cells: any other table, through NearestColour's shared cells;
//  - CoarseCells: any other table under diffusion: the nearest entry to the middle of the
//    colour's 4 x 4 x 4 cell, kept per cell in 512 KiB. Measured on three 6000 x 6000
//    tiles at 8 bits: 8.0 s with Cells, whose misses chain from pixel to pixel. Being
//    off by up to two levels per channel matters little where the error is diffused.
//
// A table with an entry kept for one colour alone (a transparent one) would be searched
// here too: its entry left out of the candidates (EntryCandidates' list of all entries,
// the few entries' arrays) and matched only by its exact colour, before the search.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "bitmap/bitmap.h"
#include "bitmap/entry_candidates.h"
#include "bitmap/nearest_colour.h"
#include "bitmap/pixel_codes.h"

namespace tessera {

class IndexSearch {
public:
    enum class Kind { Monochrome, CubeAndGreys, FewEntries, StandardSixteen, Boxes, Cells, CoarseCells };
    // Exact: every colour gets its nearest entry. Diffused: the search is on the path
    // from pixel to pixel, and CoarseCells' approximation is welcome.
    enum class Use { Exact, Diffused };
    static constexpr std::size_t kFewEntries = 16;

    // `table` holds 1 to 256 entries.
    IndexSearch(std::span<const RgbQuad> table, Use use);

    Kind kind() const { return kind_; }
    std::span<const RgbQuad> table() const { return table_; }

    // The entry for (r, g, b) by whichever way was chosen. Loops that run long switch on
    // kind() once and call the way's own search instead.
    std::uint8_t operator()(int r, int g, int b)
    {
        switch (kind_) {
        case Kind::Monochrome: return monochromeIndexOfSum(static_cast<unsigned>(r + g + b));
        case Kind::CubeAndGreys: return cubeAndGreys()(static_cast<unsigned>(r), static_cast<unsigned>(g), static_cast<unsigned>(b));
        case Kind::FewEntries: return fewEntries<kFewEntries>(r, g, b);
        case Kind::CoarseCells: return coarseCell(r, g, b);
        case Kind::StandardSixteen:
            return standardSixteen()(static_cast<unsigned>(r), static_cast<unsigned>(g), static_cast<unsigned>(b));
        case Kind::Boxes: return boxes()(static_cast<unsigned>(r), static_cast<unsigned>(g), static_cast<unsigned>(b));
        case Kind::Cells: break;
        }
        return cells()(static_cast<std::uint32_t>(r) << 16 | static_cast<std::uint32_t>(g) << 8 |
                       static_cast<std::uint32_t>(b));
    }

    const CubeAndGreyIndex& cubeAndGreys() const { return *cubeAndGreys_; }
    const NearestColour& cells() const { return *cells_; }
    const SmallTableIndex& boxes() const { return *boxes_; }
    const StandardSixteenIndex& standardSixteen() const { return *standardSixteen_; }

    // The nearest of the first `Entries` entries (FewEntries only; 2 for a table of two).
    // Always `Entries` compared, the unused ones out of reach, so the loop has one shape.
    template <std::size_t Entries>
    std::uint8_t fewEntries(int r, int g, int b) const
    {
        static_assert(Entries <= kFewEntries);
        std::uint32_t best = 0xFFFFFFFFu;
        for (std::size_t i = 0; i < Entries; ++i) {
            const int dr = r - few_.red[i], dg = g - few_.green[i], db = b - few_.blue[i];
            best = std::min(best, static_cast<std::uint32_t>(dr * dr + dg * dg + db * db) << 8 |
                                      static_cast<std::uint32_t>(i));
        }
        return static_cast<std::uint8_t>(best);
    }

    std::uint8_t coarseCell(int r, int g, int b)
    {
        const std::size_t cell = static_cast<std::size_t>(r >> 2) << 12 | static_cast<std::size_t>(g >> 2) << 6 |
                                 static_cast<std::size_t>(b >> 2);
        if (coarse_[cell] == kUnknown) {
            // Once per cell: the few entries that can be nearest anywhere near it,
            // compared one by one, cost less than making NearestColour's cells.
            coarse_[cell] = nearestAmong(table_, candidates_->near(r, g, b), r | 2, g | 2, b | 2);
        }
        return static_cast<std::uint8_t>(coarse_[cell]);
    }

private:
    static constexpr std::uint16_t kUnknown = 0xFFFF;

    Kind kind_ = Kind::Cells;
    std::vector<RgbQuad> table_;
    std::shared_ptr<const NearestColour> cells_;
    std::shared_ptr<const CubeAndGreyIndex> cubeAndGreys_;
    std::shared_ptr<const SmallTableIndex> boxes_;
    std::shared_ptr<const StandardSixteenIndex> standardSixteen_;
    struct {
        std::array<int, kFewEntries> red, green, blue;
    } few_{};
    std::vector<std::uint16_t> coarse_;          // per 4 x 4 x 4 cell: the entry, or kUnknown
    std::optional<EntryCandidates> candidates_;  // for filling coarse_
};

}  // namespace tessera
