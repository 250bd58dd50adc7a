// The exact nearest entry of a colour table, without searching the table per pixel.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "bitmap/bitmap.h"

namespace tessera {

// Maps a colour 0xRRGGBB to the index of the table entry nearest to it by squared
// distance in red, green and blue, the lowest index on a tie. Exact for every colour.
//
// RGB space is cut into 64 x 64 x 64 cells of 4 x 4 x 4 colours. A cell is resolved the
// first time a colour falls into it: the entries that may be nearest to some colour of
// the cell are those whose least distance to the cell does not exceed the smallest
// greatest distance of any entry. When that leaves one entry, the cell maps to it;
// otherwise the cell gets 64 answers of its own, found among those few candidates.
// The candidates of a cell come from the same test on 8 x 8 x 8 coarse blocks, done
// for all blocks up front, so resolving a cell never walks the whole table either.
class NearestColor {
public:
    explicit NearestColor(std::span<const RgbQuad> table);
    NearestColor(const NearestColor&) = delete;
    NearestColor& operator=(const NearestColor&) = delete;

    // The shared instance for `table`, built on first use (the output formats' tables
    // are few, so they are kept for the life of the program). Thread-safe.
    static std::shared_ptr<const NearestColor> forTable(std::span<const RgbQuad> table);

    std::uint8_t operator()(std::uint32_t rgb) const
    {
        const std::uint32_t cell = (rgb >> 6 & 0x3F000) | (rgb >> 4 & 0xFC0) | (rgb >> 2 & 0x3F);
        const std::uint32_t entry = cells_[cell].load(std::memory_order_acquire);
        if (entry & kDirect)
            return static_cast<std::uint8_t>(entry);
        const std::uint32_t local = (rgb >> 12 & 0x30) | (rgb >> 6 & 0xC) | (rgb & 0x3);
        if (entry != 0)
            return subTable(entry - 1)[local];
        return resolve(cell, local);
    }

    // Search of the whole table, for checking the fast path.
    std::uint8_t search(std::uint32_t rgb) const;

    const std::vector<RgbQuad>& table() const { return table_; }

private:
    static constexpr std::uint32_t kDirect = 0x80000000u;
    static constexpr std::size_t kCells = 64 * 64 * 64;
    static constexpr std::size_t kChunkSubTables = 4096;
    using SubTable = std::array<std::uint8_t, 64>;

    const std::uint8_t* subTable(std::uint32_t id) const
    {
        return chunks_[id / kChunkSubTables][id % kChunkSubTables].data();
    }
    // Fills `cell` and answers for the colour at `local` within it.
    std::uint8_t resolve(std::uint32_t cell, std::uint32_t local) const;

    std::vector<RgbQuad> table_;
    std::vector<std::vector<std::uint8_t>> blockCandidates_;  // per 32 x 32 x 32 block
    std::unique_ptr<std::atomic<std::uint32_t>[]> cells_;
    // Stable storage for the cells' own answers: chunks never move once made.
    mutable std::array<std::unique_ptr<SubTable[]>, kCells / kChunkSubTables> chunks_;
    mutable std::uint32_t subTablesUsed_ = 0;
    mutable std::mutex mutex_;
};

}  // namespace tessera
