// The exact nearest entry of a colour table, without searching the table per pixel.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "bitmap/bitmap.h"
#include "bitmap/entry_candidates.h"
#include "bitmap/pixel_codes.h"

namespace tessera {

// Maps a colour 0xRRGGBB to the index of the table entry nearest to it by squared
// distance in red, green and blue, the lowest index on a tie. Exact for every colour.
//
// RGB space is cut into 64 x 64 x 64 cells of 4 x 4 x 4 colours. A cell is resolved the
// first time a colour falls into it: the entries that may be nearest to some colour of
// the cell are those whose least distance to the cell does not exceed the smallest
// greatest distance of any entry. When that leaves one entry, the cell maps to it;
// otherwise the cell gets 64 answers of its own, found among those few candidates.
// The candidates of a cell come from those of the 16-level box that holds it
// (EntryCandidates), so resolving a cell only looks at a few entries.
class NearestColour {
public:
    explicit NearestColour(std::span<const RgbQuad> table);
    NearestColour(const NearestColour&) = delete;
    NearestColour& operator=(const NearestColour&) = delete;

    // The shared instance for `table`, built on first use and kept. Thread-safe.
    static std::shared_ptr<const NearestColour> forTable(std::span<const RgbQuad> table);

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
    mutable EntryCandidates candidates_;  // used under mutex_
    std::unique_ptr<std::atomic<std::uint32_t>[]> cells_;
    // Stable storage for the cells' own answers: chunks never move once made.
    mutable std::array<std::unique_ptr<SubTable[]>, kCells / kChunkSubTables> chunks_;
    mutable std::uint32_t subTablesUsed_ = 0;
    mutable std::mutex mutex_;
};

// The nearest entry of a table made of black and white only (in that order): by the
// channels' sum alone (monochromeIndexOfSum).
inline bool isMonochromeTable(std::span<const RgbQuad> table)
{
    return table.size() == 2 && table[0] == RgbQuad{0, 0, 0, 0} && table[1] == RgbQuad{255, 255, 255, 0};
}
inline std::uint8_t monochromeIndex(std::uint32_t rgb)
{
    return monochromeIndexOfSum((rgb >> 16 & 0xFF) + (rgb >> 8 & 0xFF) + (rgb & 0xFF));
}

// The nearest entry of a table that holds the whole 6 x 6 x 6 cube of levels 0, 51, ..., 255
// and otherwise only greys, found in a few steps per colour and without a branch:
//  - the nearest cube entry is the nearest level in each channel on its own, since the
//    distance is a sum over channels (levels are 51 apart, so a channel never ties);
//  - among the greys (the cube's six included), the distance to grey v is
//    r^2 + g^2 + b^2 - 2 v (r + g + b) + 3 v^2, so the nearest grey depends on r + g + b
//    alone and is kept for each of its 766 values;
//  - the nearer of the two wins, the lower index on a tie.
class CubeAndGreyIndex {
public:
    // Null when `table` is not of that shape. Built once per table and kept, like NearestColour's.
    static std::shared_ptr<const CubeAndGreyIndex> forTable(std::span<const RgbQuad> table);

    std::uint8_t operator()(std::uint32_t rgb) const { return (*this)(rgb >> 16 & 0xFF, rgb >> 8 & 0xFF, rgb & 0xFF); }

    std::uint8_t operator()(unsigned r, unsigned g, unsigned b) const
    {
        // The three channels' terms added at once (see the tables below).
        const std::uint64_t terms = red_[r] + green_[g] + blue_[b];
        const unsigned cube = cube_[terms & kPositionMask];
        const std::int32_t grey = greys_[terms >> kSumShift];
        // The grey's distance less the cube's, times 256, plus the grey's index (its low
        // byte): below the cube's index exactly when the grey is nearer, or as near with
        // the lower index. So the lesser of the two is the answer, in its low byte, and a
        // minimum needs no branch.
        const std::int32_t key = static_cast<std::int32_t>(static_cast<std::uint32_t>(terms >> kSpreadShift)) + grey;
        return static_cast<std::uint8_t>(std::min(key, static_cast<std::int32_t>(cube)));
    }

private:
    static std::shared_ptr<const CubeAndGreyIndex> make(std::span<const RgbQuad> table);
    // Per channel value v, three fields in one number, so that adding the numbers of r, g
    // and b adds each field, and each is taken out by one shift or mask:
    //  - bits 0-15: the nearest level's part of the cube position (36, 6 or 1 times it);
    //  - bits 16-47: v^2 less the squared distance to v's nearest level, times 256
    //    (summed, at most 3 * 255^2 * 256 < 2^31): the part of the grey's distance less
    //    the cube's that does not depend on the grey;
    //  - bits 48 and up: v (r + g + b is at most 765).
    static constexpr unsigned kSpreadShift = 16;
    static constexpr unsigned kSumShift = 48;
    static constexpr std::uint64_t kPositionMask = 0xFFFF;
    std::array<std::uint64_t, 256> red_{}, green_{}, blue_{};
    std::array<std::uint8_t, 216> cube_{};
    // Per r + g + b: the rest of the nearest grey's distance, 3 v^2 - 2 v (r + g + b), times
    // 256, plus its index (so the low byte is the index).
    std::array<std::int32_t, 766> greys_{};
};

// The nearest entry of a small table for most colours in one look-up: RGB space cut into
// 32 x 32 x 32 boxes of 8 x 8 x 8 colours (the high five bits of each channel), each box
// holding the entry nearest to every colour in it where one entry is (found from the
// few that can be nearest there, entriesNear), the first time a colour falls into it,
// and otherwise sending its colours to the cell search. Over the sixteen colours of the
// 4-bit table most boxes have a single entry. The boxes take 32 KiB and stay in the
// cache, however the colours jump from pixel to pixel: a table of all 2^24 answers did
// not, and took twice the time on noisy pictures. The same answer as NearestColour's
// for every colour.
class SmallTableIndex {
public:
    // Tables of more entries leave too many boxes to more than one; they get none.
    static constexpr std::size_t kMostEntries = 16;

    // The shared index of `table`, null when it has more than kMostEntries entries.
    // Built once per table and kept, like NearestColour's. Thread-safe.
    static std::shared_ptr<const SmallTableIndex> forTable(std::span<const RgbQuad> table);

    explicit SmallTableIndex(std::span<const RgbQuad> table);

    // The look-up with the table's addresses held by value: a loop that stores bytes,
    // which may alias anything, would otherwise load them again for every pixel.
    class Lookup {
    public:
        explicit Lookup(const SmallTableIndex& index) : index_(&index), boxes_(index.boxes_.get()) {}
        std::uint8_t operator()(unsigned r, unsigned g, unsigned b) const
        {
            const unsigned box = (r >> 3) << 10 | (g >> 3) << 5 | b >> 3;
            const std::uint8_t entry = boxes_[box].load(std::memory_order_relaxed);
            if (entry < kMixed)
                return entry;
            return index_->settle(box, r << 16 | g << 8 | b);
        }
        std::uint8_t operator()(std::uint32_t rgb) const { return (*this)(rgb >> 16 & 0xFF, rgb >> 8 & 0xFF, rgb & 0xFF); }

    private:
        const SmallTableIndex* index_;
        const std::atomic<std::uint8_t>* boxes_;
    };
    Lookup lookup() const { return Lookup(*this); }

    std::uint8_t operator()(unsigned r, unsigned g, unsigned b) const { return lookup()(r, g, b); }
    std::uint8_t operator()(std::uint32_t rgb) const { return lookup()(rgb); }

private:
    // A box not yet looked at, and one whose colours have different nearest entries.
    static constexpr std::uint8_t kUnknown = 0xFF;
    static constexpr std::uint8_t kMixed = 0xFE;
    static constexpr std::size_t kBoxes = 32 * 32 * 32;

    // Resolves `box` if it is unknown (threads that meet it at once each find the same
    // answer, so none waits for another), then answers for `rgb`.
    std::uint8_t settle(unsigned box, std::uint32_t rgb) const;

    std::vector<RgbQuad> table_;
    std::vector<std::uint8_t> all_;  // every index of the table
    std::shared_ptr<const NearestColour> cells_;
    std::unique_ptr<std::atomic<std::uint8_t>[]> boxes_;
};

// The nearest entry of the fixed 16-colour table (standardPalette16: the eight colours
// of levels 0 and 128, light grey 192, and the seven of levels 0 and 255 but black), in
// a few steps per colour and without a branch. The distance is a sum over channels, so
// the nearest of the eight dark colours is the nearer of 0 and 128 in each channel on
// its own, and the same for 0 and 255 among the bright ones; the nearest of those two
// and the grey wins, the lower index on a tie (dark 0-7, grey 8, bright 9-15, bright
// black being index 0). Within the dark ones a tie (64, halfway) takes 0, which gives
// the lower index whatever the other channels; 0 and 255 never tie.
class StandardSixteenIndex {
public:
    // Null unless `table` is that table, entry for entry.
    static std::shared_ptr<const StandardSixteenIndex> forTable(std::span<const RgbQuad> table);

    StandardSixteenIndex();

    std::uint8_t operator()(unsigned r, unsigned g, unsigned b) const
    {
        // The three channels' fields added at once (see parts_): three keys.
        const std::uint64_t sum = parts_[0][r] + parts_[1][g] + parts_[2][b];
        const std::uint64_t dark = sum & kDarkMask, bright = sum >> kBrightShift & kBrightMask,
                            grey = sum >> kGreyShift;
        return static_cast<std::uint8_t>(std::min({dark, bright, grey}) & 15);
    }
    std::uint8_t operator()(std::uint32_t rgb) const { return (*this)(rgb >> 16 & 0xFF, rgb >> 8 & 0xFF, rgb & 0xFF); }

private:
    // Per channel value v, three keys in one number, so that adding the numbers of r, g
    // and b adds each: a key is the squared distance times 16 plus the entry's index,
    // the channel's part of either. Dark (bits 0-19): the least of v^2 and (v - 128)^2,
    // and the channel's bit of the index (red 1, green 2, blue 4) where 128 is nearer.
    // Bright (20-39): the same for 0 and 255, red's part adding 8. Grey (40 and up):
    // (v - 192)^2, red's part adding 8. Summed, the dark and bright keys stay below
    // 3 * 127^2 * 16 + 16 < 2^20 and the grey one below 2^21. The bright key of black
    // (index 8 + 0) is never the least: the dark key holds black's distance or less.
    static constexpr unsigned kBrightShift = 20, kGreyShift = 40;
    static constexpr std::uint64_t kDarkMask = (1u << 20) - 1, kBrightMask = (1u << 20) - 1;
    std::array<std::array<std::uint64_t, 256>, 3> parts_{};
};

}  // namespace tessera
