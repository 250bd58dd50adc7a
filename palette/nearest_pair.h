// The nearest entry of a colour table to a point of RGB space (a histogram bin's mean,
// not a whole colour) and the distances to it and to the next nearest, as the k-means
// rounds of an adaptive table need them: the second distance bounds how far the entries
// may move before the point must be searched again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "bitmap/bitmap.h"

namespace tessera {

class NearestPair {
public:
    struct Found {
        std::size_t best;       // the entry's index in the table
        double distance;        // to it, not squared
        double second;          // to the next nearest (the same when two tie); infinite for a table of one
    };

    // Takes the table's entries as they stand; call again whenever they move. The table is
    // not kept.
    void reset(const std::vector<RgbQuad>& table);

    // The squared distances are summed red, green, blue in doubles, so that the bounds
    // built on them stay as they were. Of entries at the same least distance the one
    // taken is the first of the walk outwards from r: those of red at least r in
    // ascending order of red, then the others in descending order, equal reds in the
    // order std::sort gave them. At least one entry.
    //
    // `secondAtMost`, when known, is at least the distance to the next nearest entry (a
    // bound the caller has kept): the walk stops as soon as nothing nearer can come,
    // with the same result.
    Found operator()(double r, double g, double b, double secondAtMost = kUnknown) const;
    static constexpr double kUnknown = 1e300;

private:
    // The entries sorted by red, four infinite ones on either side so that whole groups
    // of four can be read past both ends.
    static constexpr std::size_t kPad = 4;
    std::vector<double> red_, green_, blue_;
    std::vector<std::uint8_t> index_;       // sorted position -> table index
    std::vector<std::uint16_t> firstFrom_;  // red level v -> first sorted position of red >= v (257 levels)
    std::size_t count_ = 0;
};

}  // namespace tessera
