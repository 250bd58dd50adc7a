// One tile's rows converted into the output by two threads at once. Converting pixel
// by pixel costs more than reading the next input, so the join's second thread takes
// a share of the rows once it has read ahead. The first share is set aside for the
// second thread and the second for the owner, so that both convert whenever there is
// more than one share; the rest go to whichever thread asks first.
#pragma once

#include <atomic>
#include <cstdint>

#include "bitmap/bitmap.h"

namespace tessera {

class SharedCopy {
public:
    // Copies `source` to column `x` of `target`, rows of about `sharePixels` pixels a share.
    SharedCopy(Bitmap& target, std::int64_t x, const Bitmap& source, std::int64_t sharePixels);

    void copyWorkersShare() { copyShare(0); }
    void copyOwnersShare() { copyShare(1); }
    // Copies the next free share until none is left.
    void copyRemainingShares();

private:
    void copyShare(std::int64_t share);

    Bitmap& target_;
    const std::int64_t x_;
    const Bitmap& source_;
    const std::int64_t rowsPerShare_;
    std::atomic<std::int64_t> nextShare_{2};
};

}  // namespace tessera
