// The nearest entry of a colour table to the middle of a colour's 4 x 4 x 4 cell, for
// error diffusion over a table the other searches do not fit (IndexSearch's CoarseCells,
// answer for answer). Under diffusion each pixel waits for the one before it, so what
// counts is how soon the answer comes: the cells keep their entries in one byte each,
// 256 KiB that stay in the processor's second-level cache, with one bit each in 32 KiB
// to say whether a cell is known yet. A photograph's noise sends pixels all over them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "bitmap/bitmap.h"
#include "bitmap/entry_candidates.h"

namespace tessera {

class CoarseNearest {
public:
    // `table` holds 1 to 256 entries.
    explicit CoarseNearest(std::span<const RgbQuad> table);

    // The look-up with the cells' addresses held by value: a loop that stores bytes, which
    // may alias anything, would otherwise load them again for every pixel.
    class Lookup {
    public:
        explicit Lookup(CoarseNearest& owner) : owner_(&owner), entries_(owner.entries_.get()), known_(owner.known_.data()) {}
        std::uint8_t operator()(int r, int g, int b) const
        {
            const std::size_t cell = static_cast<std::size_t>(r >> 2) << 12 | static_cast<std::size_t>(g >> 2) << 6 |
                                     static_cast<std::size_t>(b >> 2);
            const std::uint8_t entry = entries_[cell];
            if (known_[cell >> 6] >> (cell & 63) & 1)
                return entry;
            return owner_->settle(cell, r, g, b);
        }

    private:
        CoarseNearest* owner_;
        const std::uint8_t* entries_;
        const std::uint64_t* known_;
    };
    Lookup lookup() { return Lookup(*this); }

    std::uint8_t operator()(int r, int g, int b) { return lookup()(r, g, b); }

private:
    static constexpr std::size_t kCells = std::size_t{1} << 18;
    std::uint8_t settle(std::size_t cell, int r, int g, int b);

    std::vector<RgbQuad> table_;
    EntryCandidates candidates_;
    std::unique_ptr<std::uint8_t[]> entries_;
    std::vector<std::uint64_t> known_;
};

}  // namespace tessera
