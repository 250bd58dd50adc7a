#include "palette/colour_census.h"

#include <algorithm>

namespace tessera {

ColourCensus::ColourCensus() : tallies_(std::size_t{1} << 15)
{
    slots_.fill(kEmpty);
}

void ColourCensus::addBgr(const std::uint8_t* bgr, std::size_t count)
{
    pixels_ += count;
    for (std::size_t i = 0; i < count; ++i, bgr += 3) {
        const std::uint32_t b = bgr[0], g = bgr[1], r = bgr[2];
        Tally& t = tallies_[(r >> 3) << 10 | (g >> 3) << 5 | b >> 3];
        ++t.count;
        t.red += r;
        t.green += g;
        t.blue += b;
        if (!overflowed_)
            addExact(r << 16 | g << 8 | b);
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
    for (const Tally& t : tallies_) {
        if (t.count == 0)
            continue;
        const auto n = static_cast<double>(t.count);
        out.push_back({static_cast<double>(t.red) / n, static_cast<double>(t.green) / n,
                       static_cast<double>(t.blue) / n, t.count});
    }
    return out;
}

}  // namespace tessera
