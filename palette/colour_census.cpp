/*
 * Counts a picture's pixels by colour as its rows arrive, in one of two stores chosen by
 * overflowed_. Up to 256 distinct colours sit in a small hash set with a count each; the next new
 * one moves those counts into 32,768 bins of channel sums, and the census stays with the bins from
 * then on. Each run checks the flag afresh, so the change may come mid-row. exactColours() and
 * bins() only read, so they may be called between rows.
 */
#include "palette/colour_census.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "bitmap/errors.h"
#include "palette/colour_run.h"

namespace tessera {

ColourCensus::ColourCensus() = default;

bool ColourCensus::addBgr(const std::uint8_t* bgr, std::size_t count)
{
    pixels_ += count;
    const std::size_t bytes = 3 * count;
    // An empty lastRow_ means that no row is kept; without the test for zero bytes an empty row
    // would pass for its repeat.
    if (bytes == lastRow_.size() && bytes != 0 && std::memcmp(bgr, lastRow_.data(), bytes) == 0) {
        // The last row again: its colours are known, only counted once more.
        for (const auto& run : lastRuns_)
            add(run.rgb, run.pixels);
        return true;
    }
    // Counted a run of one colour at a time: pixel art and flat fills repeat a colour
    // for many pixels, and a photograph's pixels cost one comparison more.
    std::size_t runs = 0;
    forEachRun(bgr, count, [&](std::uint32_t rgb, std::size_t, std::size_t n) {
        add(rgb, n);
        ++runs;
    });
    lastRow_.clear();
    lastRuns_.clear();
    // With 100 pixels, 25 runs are kept (25 * 4 = 100) and 26 are not.
    if (bytes <= kRepeatBytes && runs * kPixelsPerRun <= count) {
        // Few runs: found again quickly, and kept for a repeat of the row.
        forEachRun(bgr, count, [&](std::uint32_t rgb, std::size_t, std::size_t n) {
            lastRuns_.push_back({rgb, static_cast<std::uint32_t>(n)});
        });
        lastRow_.assign(bgr, bgr + bytes);
    }
    return false;
}

void ColourCensus::addExact(std::uint32_t rgb, std::uint64_t n)
{
    // lastColour_ starts as kEmpty, which no 24-bit colour equals, and taken slots never move, so
    // lastSlot_ stays right.
    if (rgb == lastColour_) {
        exact_.value(lastSlot_) += n;
        return;
    }
    const std::size_t slot = exact_.find(rgb);
    if (!exact_.taken(slot)) {
        // The 257th colour never enters the set: tallies_ must be made first, then its pixels go
        // straight to a bin.
        if (distinct_ == kExactLimit) {
            startTallies();
            tally(rgb, n);
            return;
        }
        exact_.take(slot, rgb);
        ++distinct_;
    }
    exact_.value(slot) += n;
    lastColour_ = rgb;
    lastSlot_ = slot;
}

void ColourCensus::startTallies()
{
    overflowed_ = true;
    tallies_.assign(kBins, Tally{});
    for (std::size_t slot = 0; slot < ExactColours::kSlots; ++slot)
        if (exact_.taken(slot))
            tally(exact_.colour(slot), exact_.value(slot));
}

std::vector<std::uint32_t> ColourCensus::exactColours() const
{
    std::vector<std::uint32_t> colours;
    // After the change the set still holds the first 256 colours, which would be an incomplete
    // answer.
    if (overflowed_)
        return colours;
    for (std::size_t slot = 0; slot < ExactColours::kSlots; ++slot)
        if (exact_.taken(slot))
            colours.push_back(exact_.colour(slot));
    std::sort(colours.begin(), colours.end());
    return colours;
}

std::vector<ColourCensus::Bin> ColourCensus::bins() const
{
    // Without the tallies, the exact colours are summed into theirs, in the bins' order.
    std::vector<std::pair<std::size_t, Tally>> few;
    if (!overflowed_) {
        for (std::size_t slot = 0; slot < ExactColours::kSlots; ++slot) {
            if (!exact_.taken(slot))
                continue;
            const std::uint32_t rgb = exact_.colour(slot);
            const std::uint64_t n = exact_.value(slot);
            // Three pixels of 0x102030 give bin 2182 and sums of 48, 96 and 144.
            few.push_back({binOf(rgb), {n, (rgb >> 16) * n, (rgb >> 8 & 0xFF) * n, (rgb & 0xFF) * n}});
        }
        // Sorting puts equal bins side by side, so one pass can merge them in place: 0x000000 and
        // 0x070707 both fall in bin 0.
        std::sort(few.begin(), few.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::size_t merged = 0;
        for (std::size_t k = 0; k < few.size(); ++k) {
            if (merged > 0 && few[merged - 1].first == few[k].first) {
                Tally& t = few[merged - 1].second;
                t.count += few[k].second.count;
                t.red += few[k].second.red;
                t.green += few[k].second.green;
                t.blue += few[k].second.blue;
            } else {
                few[merged++] = few[k];
            }
        }
        few.resize(merged);
    }
    std::vector<Bin> out;
    const auto put = [&out](const Tally& t) {
        // An empty bin has no mean; its division would be zero by zero.
        if (t.count == 0)
            return;
        const auto n = static_cast<double>(t.count);
        out.push_back({static_cast<double>(t.red) / n, static_cast<double>(t.green) / n,
                       static_cast<double>(t.blue) / n, t.count});
    };
    if (overflowed_) {
        for (const Tally& t : tallies_)
            put(t);
    } else {
        for (const auto& bin : few)
            put(bin.second);
    }
    return out;
}

}  // namespace tessera
