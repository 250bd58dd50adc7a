#include "palette/colour_census.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "bitmap/errors.h"
#include "palette/colour_run.h"

namespace tessera {

ColourCensus::ColourCensus() : tallies_(kBins)
{
    slots_.fill(kEmpty);
}

void ColourCensus::addBgr(const std::uint8_t* bgr, std::size_t count)
{
    pixels_ += count;
    Tally* const tallies = tallies_.data();
    const auto tally = [tallies](std::uint32_t rgb, std::uint64_t n) {
        const std::uint32_t r = rgb >> 16, g = rgb >> 8 & 0xFF, b = rgb & 0xFF;
        Tally& t = tallies[(r >> 3) << 10 | (g >> 3) << 5 | b >> 3];
        t.count += n;
        t.red += r * n;
        t.green += g * n;
        t.blue += b * n;
    };
    const std::size_t bytes = 3 * count;
    if (bytes == lastRow_.size() && bytes != 0 && std::memcmp(bgr, lastRow_.data(), bytes) == 0) {
        // The last row again: its colours are known, only counted once more.
        for (const auto& run : lastRuns_)
            tally(run.rgb, run.pixels);
        return;
    }
    // Counted a run of one colour at a time: pixel art and flat fills repeat a colour
    // for many pixels, and a photograph's pixels cost one comparison more.
    std::size_t runs = 0;
    forEachRun(bgr, count, [&](std::uint32_t rgb, std::size_t, std::size_t n) {
        tally(rgb, n);
        if (!overflowed_)
            addExact(rgb);
        ++runs;
    });
    lastRow_.clear();
    lastRuns_.clear();
    if (bytes <= kRepeatBytes && runs * kPixelsPerRun <= count) {
        // Few runs: found again quickly, and kept for a repeat of the row.
        forEachRun(bgr, count, [&](std::uint32_t rgb, std::size_t, std::size_t n) {
            lastRuns_.push_back({rgb, static_cast<std::uint32_t>(n)});
        });
        lastRow_.assign(bgr, bgr + bytes);
    }
}

void ColourCensus::addExact(std::uint32_t rgb)
{
    if (rgb == lastColour_)
        return;
    lastColour_ = rgb;
    // Fibonacci hashing spreads neighbouring colours over the table.
    std::size_t slot = (rgb * 0x9E3779B1u) >> 23;  // 9 bits: 512 slots
    while (slots_[slot] != kEmpty) {
        if (slots_[slot] == rgb)
            return;
        slot = (slot + 1) % slots_.size();
    }
    if (distinct_ == kExactLimit) {
        overflowed_ = true;
        return;
    }
    slots_[slot] = rgb;
    ++distinct_;
}

std::vector<std::uint32_t> ColourCensus::exactColours() const
{
    std::vector<std::uint32_t> colours;
    if (overflowed_)
        return colours;
    for (const auto c : slots_)
        if (c != kEmpty)
            colours.push_back(c);
    std::sort(colours.begin(), colours.end());
    return colours;
}

std::vector<ColourCensus::Bin> ColourCensus::bins() const
{
    std::vector<Bin> out;
    for (const Tally& t : std::span<const Tally>(tallies_.data(), kBins)) {
        if (t.count == 0)
            continue;
        const auto n = static_cast<double>(t.count);
        out.push_back({static_cast<double>(t.red) / n, static_cast<double>(t.green) / n,
                       static_cast<double>(t.blue) / n, t.count});
    }
    return out;
}

}  // namespace tessera
