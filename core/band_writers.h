// Bands of cells read one after another, a few ahead, while a few writer threads (the
// calling thread among them) make the cells' files, each cell by one writer, taken in
// the cells' order: the split's tiles where the file system makes files faster side
// by side. Nobody waits for a band's end: a writer waits only for the band of its cell
// to be read, which the writer that frees a slot does. A failure comes out as the
// first in the cells' order: every cell before it is done, and of those after it only
// the few begun by then may be.
#pragma once

#include <cstddef>
#include <functional>

namespace tessera {

// What a writer's cell may ask of the run.
class CellTurn {
public:
    // The cell no longer reads its band's slot (said once; the run says it for a cell
    // that returns or raises first).
    virtual void slotDone() = 0;
    // Whether a cell before this one failed: one about to do what cannot be undone
    // (naming its file) gives up instead, since one writer alone would not have begun it.
    virtual bool earlierFailed() const = 0;

protected:
    ~CellTurn() = default;
};

struct BandWork {
    static constexpr std::size_t kSlots = 4;

    std::size_t writers = 2;  // the threads, the caller's among them
    std::size_t bands = 0;
    // The first cell of band `b`, bands in order; firstCell(bands) is the cells' count.
    std::function<std::size_t(std::size_t b)> firstCell;
    // The band of cell `i`.
    std::function<std::size_t(std::size_t i)> bandOf;
    // Reads band `b` into slot `slot` (below kSlots), on any of the threads but on one
    // at a time, bands in order; a failure there counts as one right before the band's
    // first cell.
    std::function<void(std::size_t b, std::size_t slot)> read;
    // Does cell `i`, whose band is in slot `slot`, on a writer.
    std::function<void(std::size_t i, std::size_t slot, CellTurn& turn)> write;
};

// Runs it all; returns once every writer has ended, rethrowing the first failure.
void writeBands(const BandWork& work);

}  // namespace tessera
