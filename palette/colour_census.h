// What a picture's colours are, gathered row by row in bounded memory: the exact set
// while it stays small enough for an indexed file to hold it, and a histogram fine
// enough to choose a table from when it does not.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "palette/colour_slots.h"

namespace tessera {

class ColourCensus {
public:
    // Past this many distinct colours the exact set is no longer kept: no indexed
    // file could hold the picture as it is.
    static constexpr std::size_t kExactLimit = 256;

    ColourCensus();

    // Counts `count` pixels stored B, G, R, as a 24-bit row stores them. True where they
    // are the same as the last row's, byte for byte, and were counted as such.
    bool addBgr(const std::uint8_t* bgr, std::size_t count);

    // Whether the picture has at most kExactLimit colours; then exactColours() holds
    // them all, each as 0xRRGGBB, in ascending order.
    bool exact() const { return !overflowed_; }
    std::vector<std::uint32_t> exactColours() const;

    // The histogram: the picture's colours in bins of 8 x 8 x 8, each bin as the
    // mean of the colours counted in it and how many pixels it holds. Bins without
    // pixels are left out.
    struct Bin {
        double red = 0, green = 0, blue = 0;
        std::uint64_t count = 0;
    };
    std::vector<Bin> bins() const;

    std::uint64_t pixels() const { return pixels_; }

private:
    // Counts `n` pixels of `rgb`: by colour while the exact set holds, then in the bins.
    void add(std::uint32_t rgb, std::uint64_t n)
    {
        if (overflowed_)
            tally(rgb, n);
        else
            addExact(rgb, n);
    }
    void addExact(std::uint32_t rgb, std::uint64_t n);
    // The bins take over from the exact set: its colours' counts go into them first.
    void startTallies();

    // The last row, while it is at most kRepeatBytes and has at most one run for every
    // kPixelsPerRun pixels, and its runs: pixel art drawn at a scale repeats each row,
    // and a repeat is counted from the runs without reading its pixels.
    static constexpr std::size_t kRepeatBytes = std::size_t{64} << 10;
    static constexpr std::size_t kPixelsPerRun = 4;
    struct ColourSpan {
        std::uint32_t rgb;
        std::uint32_t pixels;
    };
    std::vector<std::uint8_t> lastRow_;
    std::vector<ColourSpan> lastRuns_;

    // 32^3 bins of 32 bytes: 1 MiB, small enough to stay in the processor's cache while
    // a photograph's pixels land all over it. The sums cannot overflow: a BMP holds
    // fewer than 2^35 pixels, each adding at most 255. Made only once the exact set
    // overflows: until then the colours' own counts give the bins, and a picture of
    // few colours (pixel art) never pays for the memory.
    struct Tally {
        std::uint64_t count = 0, red = 0, green = 0, blue = 0;
    };
    static constexpr std::size_t kBins = std::size_t{1} << 15;
    static std::size_t binOf(std::uint32_t rgb)
    {
        return (rgb >> 19 & 0x1F) << 10 | (rgb >> 11 & 0x1F) << 5 | (rgb >> 3 & 0x1F);
    }
    void tally(std::uint32_t rgb, std::uint64_t n)
    {
        Tally& t = tallies_[binOf(rgb)];
        t.count += n;
        t.red += (rgb >> 16) * n;
        t.green += (rgb >> 8 & 0xFF) * n;
        t.blue += (rgb & 0xFF) * n;
    }
    std::vector<Tally> tallies_;
    // The exact colours, each with its count of pixels.
    using ExactColours = ColourSlots<std::uint64_t>;
    static_assert(ExactColours::kMostColours == kExactLimit);
    ExactColours exact_;
    std::size_t distinct_ = 0;
    bool overflowed_ = false;
    std::uint32_t lastColour_ = ExactColours::kEmpty;  // and its slot
    std::size_t lastSlot_ = 0;
    std::uint64_t pixels_ = 0;
};

}  // namespace tessera
