#include "bitmap/entry_candidates.h"

#include <algorithm>
#include <limits>

namespace tessera {
namespace {

constexpr int kLargeBits = 5;
constexpr int kSmallBits = 4;

std::size_t boxIndex(int r, int g, int b, int bits)
{
    const int side = 8 - bits;
    return static_cast<std::size_t>((r >> bits) << 2 * side | (g >> bits) << side | b >> bits);
}

// The box of 2^bits levels a side that holds (r, g, b).
ColourBox boxAround(int r, int g, int b, int bits)
{
    const int span = (1 << bits) - 1;
    const int lr = r >> bits << bits, lg = g >> bits << bits, lb = b >> bits << bits;
    return {{lr, lg, lb}, {lr + span, lg + span, lb + span}};
}

// Squared distances from an entry to the nearest and the farthest colour of a box, added
// up channel by channel. The farthest colour lies at whichever end of each side is farther,
// which, as lo <= hi, is the larger of v - lo and hi - v. Without a branch: whether an
// entry lies inside a side is a coin toss from entry to entry.
std::uint32_t leastDistance(const RgbQuad& q, const ColourBox& box)
{
    const auto outside = [](int v, int lo, int hi) {
        const int d = std::max({lo - v, v - hi, 0});
        return static_cast<std::uint32_t>(d * d);
    };
    return outside(q.red, box.lo[0], box.hi[0]) + outside(q.green, box.lo[1], box.hi[1]) +
           outside(q.blue, box.lo[2], box.hi[2]);
}

std::uint32_t greatestDistance(const RgbQuad& q, const ColourBox& box)
{
    const auto farthest = [](int v, int lo, int hi) {
        const int d = std::max(v - lo, hi - v);
        return static_cast<std::uint32_t>(d * d);
    };
    return farthest(q.red, box.lo[0], box.hi[0]) + farthest(q.green, box.lo[1], box.hi[1]) +
           farthest(q.blue, box.lo[2], box.hi[2]);
}

}  // namespace

std::vector<std::uint8_t> entriesNear(std::span<const RgbQuad> table, std::span<const std::uint8_t> from,
                                      const ColourBox& box)
{
    std::uint32_t bound = std::numeric_limits<std::uint32_t>::max();
    for (const auto i : from)
        bound = std::min(bound, greatestDistance(table[i], box));
    // Every entry written, the count moved on only past those kept: no branch either.
    std::vector<std::uint8_t> out(from.size());
    std::size_t kept = 0;
    for (const auto i : from) {
        out[kept] = i;
        kept += leastDistance(table[i], box) <= bound;
    }
    out.resize(kept);
    return out;
}

EntryCandidates::EntryCandidates(std::span<const RgbQuad> table)
    : table_(table.begin(), table.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(table.size(), 256))),
      large_(std::size_t{1} << 3 * (8 - kLargeBits)),
      small_(std::size_t{1} << 3 * (8 - kSmallBits)),
      largeMade_(large_.size()),
      smallMade_(small_.size())
{
    for (std::size_t i = 0; i < table_.size(); ++i)
        all_.push_back(static_cast<std::uint8_t>(i));
}

const std::vector<std::uint8_t>& EntryCandidates::near(int r, int g, int b)
{
    const std::size_t small = boxIndex(r, g, b, kSmallBits);
    if (!smallMade_[small]) {
        const std::size_t large = boxIndex(r, g, b, kLargeBits);
        if (!largeMade_[large]) {
            large_[large] = entriesNear(table_, all_, boxAround(r, g, b, kLargeBits));
            largeMade_[large] = true;
        }
        small_[small] = entriesNear(table_, large_[large], boxAround(r, g, b, kSmallBits));
        smallMade_[small] = true;
    }
    return small_[small];
}

}  // namespace tessera
