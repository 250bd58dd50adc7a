/*
 * Prunes the table in two nested levels, each cached on first use: near() filters the large box's
 * list into the small box's. Nothing is lost, since an entry that is nowhere nearest in a large
 * box is nowhere nearest in a small box inside it. The caches are filled without a lock, so
 * threads sharing an object must take turns.
 */
#include "palette/entry_candidates.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>

namespace tessera {
namespace {

constexpr int kLargeBits = 5;
constexpr int kSmallBits = 4;

std::size_t boxOf(int r, int g, int b, int bits)
{
    const int side = 8 - bits;
    // With 4 bits, (200, 100, 50) lies in box 12, 6, 3: 12 * 256 + 6 * 16 + 3 = 3171.
    return static_cast<std::size_t>((r >> bits) << 2 * side | (g >> bits) << side | b >> bits);
}

// The entries of `from` that can be nearest to some colour of the box of 2^bits levels
// a side that holds (r, g, b).
std::vector<std::uint16_t> candidatesOf(std::span<const RgbQuad> table, const std::vector<std::uint16_t>& from, int r,
                                        int g, int b, int bits)
{
    const int span = (1 << bits) - 1;
    const int low[3] = {r >> bits << bits, g >> bits << bits, b >> bits << bits};
    const auto channels = [&](std::uint16_t i) {
        return std::array<int, 3>{table[i].red, table[i].green, table[i].blue};
    };
    int smallestGreatest = std::numeric_limits<int>::max();
    for (const auto i : from) {
        const auto v = channels(i);
        int greatest = 0;
        for (std::size_t c = 0; c < 3; ++c) {
            // To the farther face: for 100 against levels 64 to 95, max(36, 5) = 36.
            const int far = std::max(std::abs(v[c] - low[c]), std::abs(v[c] - low[c] - span));
            greatest += far * far;
        }
        smallestGreatest = std::min(smallestGreatest, greatest);
    }
    std::vector<std::uint16_t> kept;
    for (const auto i : from) {
        const auto v = channels(i);
        int least = 0;
        for (std::size_t c = 0; c < 3; ++c) {
            const int outside = std::max({low[c] - v[c], v[c] - (low[c] + span), 0});
            least += outside * outside;
        }
        // Equality keeps ties, and the entry that set the bound passes too, so a non-empty list
        // stays non-empty.
        if (least <= smallestGreatest)
            kept.push_back(i);
    }
    return kept;
}

}  // namespace

EntryCandidates::EntryCandidates(std::span<const RgbQuad> table)
    : table_(table.begin(), table.end()),
      large_(std::size_t{1} << 3 * (8 - kLargeBits)),
      small_(std::size_t{1} << 3 * (8 - kSmallBits)),
      largeMade_(large_.size()),
      smallMade_(small_.size())
{
    for (std::size_t i = 0; i < table_.size(); ++i)
        all_.push_back(static_cast<std::uint16_t>(i));
}

const std::vector<std::uint16_t>& EntryCandidates::near(int r, int g, int b)
{
    const std::size_t small = boxOf(r, g, b, kSmallBits);
    if (!smallMade_[small]) {
        const std::size_t large = boxOf(r, g, b, kLargeBits);
        if (!largeMade_[large]) {
            large_[large] = candidatesOf(table_, all_, r, g, b, kLargeBits);
            largeMade_[large] = true;
        }
        small_[small] = candidatesOf(table_, large_[large], r, g, b, kSmallBits);
        smallMade_[small] = true;
    }
    // Later calls leave this reference valid: small_ is never resized and each list is made once.
    return small_[small];
}

}  // namespace tessera
