// The pieces of one strip converted into it by two threads at once, for strips of
// many small pieces: waking the second thread for each would cost more than it takes
// over. The second thread is woken once a strip and converts pieces as they are read.
// Where the output packs pixels below a byte, two pieces can meet inside one byte, so
// a share is instead a run of the strip's rows across every piece, once all are read.
// Shares go to whichever thread asks first; the owner waits for the last.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <vector>

#include "bitmap/bitmap.h"
#include "core/input_pieces.h"

namespace tessera {

class SharedStripCopy {
public:
    // Copies each piece of `pieces` that was read to its column of `target`, a strip
    // `width` pixels wide. `pieces` are filled by the owner and published as read;
    // they outlive the copy. Shares of rows hold about `sharePixels` pixels of each
    // piece: each copy of a piece's rows first finds its way to convert them, which
    // costs as much as converting thousands of pixels.
    SharedStripCopy(Bitmap& target, std::span<const InputPiece* const> pieces, std::int64_t width,
                    std::int64_t sharePixels);

    // Whether a share is a whole piece, copied as soon as it is published, at the
    // depth of `target`; otherwise every piece must be read before any is copied.
    static bool sharesPieces(const Bitmap& target) { return target.bitCount >= 8; }

    // The first `count` pieces are read (and their cells' fill made): they may be copied.
    void publish(std::size_t count);
    // No more pieces will be read: the shares not yet taken are left, and the threads
    // that ask for one return.
    void abandon();

    // Copies the next free share until none is left, waiting for pieces to be
    // published; rethrows what a copy raised.
    void copyRemainingShares();
    // Blocks until every share has been copied, by whichever thread took it.
    void awaitAll();
    // Where shares are pieces: copies shares until piece `piece` has been copied,
    // by whichever thread took it, so that its buffer can take another.
    void awaitPiece(std::size_t piece);

private:
    static constexpr std::int64_t kAbandoned = -1;
    enum class Step { Copied, NotReady, Finished };
    bool ready(std::int64_t share, std::int64_t published) const;
    // Takes the next free share and copies it, if it is ready.
    Step copyNextShare();
    void copyShare(std::int64_t share);

    Bitmap& target_;
    const std::span<const InputPiece* const> pieces_;
    const bool byPiece_;  // a share is a piece; otherwise a run of rows
    const std::int64_t rowsPerShare_;
    const std::int64_t shares_;
    std::atomic<std::int64_t> published_{0};
    std::atomic<std::int64_t> nextShare_{0};
    std::atomic<std::int64_t> sharesDone_{0};
    std::vector<std::atomic<bool>> pieceDone_;  // where shares are pieces
};

}  // namespace tessera
