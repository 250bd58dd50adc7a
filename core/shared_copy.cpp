/*
 * Cuts a tile's rows into shares and hands out those past the first two through an atomic counter.
 */
#include "core/shared_copy.h"

#include <algorithm>

#include "bitmap/pixel_copy.h"

namespace tessera {

SharedCopy::SharedCopy(Bitmap& target, std::int64_t x, const Bitmap& source, std::int64_t sharePixels)
    : target_(target),
      x_(x),
      source_(source),
      rowsPerShare_(std::max<std::int64_t>(1, sharePixels / std::max(source.width, 1)))
{
}

void SharedCopy::copyRemainingShares()
{
    // Rounds up: 10 rows at 4 a share make 3 shares, the last of 2 rows.
    const std::int64_t shares = (source_.height + rowsPerShare_ - 1) / rowsPerShare_;
    // Each fetch_add yields a different index, so no two threads copy the same share here.
    for (std::int64_t share; (share = nextShare_.fetch_add(1)) < shares;)
        copyShare(share);
}

void SharedCopy::copyShare(std::int64_t share)
{
    // Rows of one share touch bytes of no other share, whatever the depth.
    const std::int64_t first = share * rowsPerShare_;
    copyPictureRows(target_, x_, 0, source_, first, std::min<std::int64_t>(first + rowsPerShare_, source_.height));
}

}  // namespace tessera
