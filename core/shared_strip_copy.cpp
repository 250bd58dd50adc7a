/*
 * Lets two threads convert one strip by claiming numbered shares from a common counter. The owner
 * raises published_ as pieces are read; copyNextShare takes a share only when it is ready and then
 * marks it done. Release stores paired with acquire loads make the pieces' data visible to the
 * copying thread, and the finished copies visible to the waiting one.
 */
#include "core/shared_strip_copy.h"

#include <algorithm>

#include "bitmap/pixel_copy.h"

namespace tessera {

// A piece averages width / pieces columns, so rowsPerShare_ rows of it hold about sharePixels:
// 16384 pixels with 100 pieces in a width of 5000 give 327 rows, and a strip 1000 high then makes
// 4 shares.
SharedStripCopy::SharedStripCopy(Bitmap& target, std::span<const InputPiece* const> pieces, std::int64_t width,
                                 std::int64_t sharePixels)
    : target_(target),
      pieces_(pieces),
      byPiece_(sharesPieces(target)),
      rowsPerShare_(std::max<std::int64_t>(
          1, sharePixels * static_cast<std::int64_t>(pieces.size()) / std::max<std::int64_t>(width, 1))),
      shares_(byPiece_ ? static_cast<std::int64_t>(pieces.size())
                       : (std::int64_t{target.height} + rowsPerShare_ - 1) / rowsPerShare_),
      pieceDone_(byPiece_ ? pieces.size() : 0)
{
}

void SharedStripCopy::publish(std::size_t count)
{
    published_.store(static_cast<std::int64_t>(count), std::memory_order_release);
    published_.notify_all();
}

// Only shares that were taken are counted done, so awaitAll would not return after this while a
// share is left untaken.
void SharedStripCopy::abandon()
{
    published_.store(kAbandoned, std::memory_order_release);
    published_.notify_all();
}

bool SharedStripCopy::ready(std::int64_t share, std::int64_t published) const
{
    return byPiece_ ? share < published : published == static_cast<std::int64_t>(pieces_.size());
}

SharedStripCopy::Step SharedStripCopy::copyNextShare()
{
    for (std::int64_t share = nextShare_.load(std::memory_order_relaxed);;) {
        if (share >= shares_)
            return Step::Finished;
        const std::int64_t published = published_.load(std::memory_order_acquire);
        if (published == kAbandoned)
            return Step::Finished;
        if (!ready(share, published))
            return Step::NotReady;
        // Relaxed order is enough, as the counter only hands out numbers; published_ orders the
        // pixels. A spurious failure just repeats the checks.
        if (!nextShare_.compare_exchange_weak(share, share + 1, std::memory_order_relaxed))
            continue;  // taken by the other thread: `share` now holds the next free one
        // Counted done even when the copy fails, so that no wait for it hangs; the
        // failure itself goes back with the thread that met it.
        struct Done {
            SharedStripCopy& copy;
            std::int64_t share;
            ~Done()
            {
                if (copy.byPiece_) {
                    std::atomic<bool>& piece = copy.pieceDone_[static_cast<std::size_t>(share)];
                    piece.store(true, std::memory_order_release);
                    piece.notify_all();
                }
                if (copy.sharesDone_.fetch_add(1, std::memory_order_acq_rel) + 1 == copy.shares_)
                    copy.sharesDone_.notify_all();
            }
        } done{*this, share};
        copyShare(share);
        return Step::Copied;
    }
}

void SharedStripCopy::copyRemainingShares()
{
    for (;;) {
        // Read before looking, so that a piece published meanwhile ends the wait.
        const std::int64_t published = published_.load(std::memory_order_acquire);
        switch (copyNextShare()) {
        case Step::Copied:
            break;
        case Step::NotReady:
            published_.wait(published, std::memory_order_acquire);
            break;
        case Step::Finished:
            return;
        }
    }
}

void SharedStripCopy::awaitAll()
{
    for (std::int64_t done; (done = sharesDone_.load(std::memory_order_acquire)) < shares_;)
        sharesDone_.wait(done, std::memory_order_acquire);
}

void SharedStripCopy::awaitPiece(std::size_t piece)
{
    std::atomic<bool>& done = pieceDone_[piece];
    // The piece must be published and the copy not abandoned. Shares go out in order, so finding
    // nothing to copy then means that the other thread has taken this piece and will set its flag.
    while (!done.load(std::memory_order_acquire))
        if (copyNextShare() != Step::Copied)
            done.wait(false, std::memory_order_acquire);
}

void SharedStripCopy::copyShare(std::int64_t share)
{
    if (byPiece_) {
        const InputPiece& piece = *pieces_[static_cast<std::size_t>(share)];
        // A piece that was not read leaves its columns as they are; its share still counts as
        // done.
        if (piece.read)
            copyPicture(target_, piece.x, 0, piece.pixels);
        return;
    }
    const std::int64_t first = share * rowsPerShare_;
    const std::int64_t end = first + rowsPerShare_;
    for (const InputPiece* piece : pieces_)
        if (piece->read && first < piece->pixels.height)
            copyPictureRows(target_, piece->x, 0, piece->pixels, first,
                            std::min<std::int64_t>(end, piece->pixels.height));
}

}  // namespace tessera
