#include "core/input_pieces.h"

#include <algorithm>
#include <cassert>
#include <utility>

namespace tessera {

void PieceReader::read(const Strip& strip, std::size_t input, InputPiece& piece)
{
    const CellOrigin cell = plan_.cell(input);
    const std::int64_t shownLeft = std::max(cell.x, strip.left);
    const std::int64_t shownRight = cell.x + std::min(plan_.tileWidth(), strip.right - cell.x);
    piece.input = input;
    piece.stripTop = strip.top;
    piece.stripLeft = strip.left;
    piece.cellLeft = shownLeft - strip.left;
    piece.cellRight = shownRight - strip.left;

    // The tile's columns and rows that the strip shows, as far as the input holds them.
    BitmapRowReader& reader = readers_.reader(input);
    const Bitmap& shape = reader.shape();
    const std::int64_t firstColumn = shownLeft - cell.x;
    const std::int64_t endColumn = std::min<std::int64_t>(shownRight - cell.x, shape.width);
    const std::int64_t firstRow = strip.top - strip.tileTop;
    const std::int64_t endRow = std::min<std::int64_t>(strip.bottom - strip.tileTop, shape.height);
    piece.fillsCell = endColumn == shownRight - cell.x && endRow == strip.bottom - strip.tileTop;
    piece.read = firstColumn < endColumn && firstRow < endRow;
    if (!piece.read)
        return;
    // Read from the column group that holds the first column; what lies left of it
    // falls outside the strip and is clipped by the copy.
    const std::int64_t groupColumn =
        firstColumn / BitmapRowReader::kColumnAlignment * BitmapRowReader::kColumnAlignment;
    // In the file's row order: the copy takes rows through row(), in either order,
    // and turning a bottom-up piece over first would be a pass over it for nothing.
    reader.readRowsInFileOrder(static_cast<std::int32_t>(firstRow), static_cast<std::int32_t>(endRow - firstRow),
                               groupColumn, endColumn, piece.pixels);
    piece.x = cell.x + groupColumn - strip.left;
}

void ReadAhead::run() noexcept
{
    try {
        reader_.read(strip_, input_, piece_);
    } catch (...) {
        failure_ = std::current_exception();
    }
    // Set after a failure too, so that take raises it instead of reading again.
    done_ = true;
}

InputPieces::InputPieces(const ImageList& list, const StripPlan& plan, InputReaders::Carried carried)
    : plan_(plan), readers_(list, std::move(carried)), reader_(plan, readers_)
{
}

void InputPieces::openEvery(const Band& first, std::size_t keepMore, std::size_t spareFiles,
                            const InputReaders::ShapeSeen& seen)
{
    readers_.setSpareFiles(spareFiles);
    readers_.openEvery(first.firstInput, first.endInput, keepMore, seen);
}

InputPiece& InputPieces::take(const Strip& strip, std::size_t input)
{
    if (!ahead_ || !ahead_->done_) {
        ahead_.reset();
        reader_.read(strip, input, current_);
        return current_;
    }
    assert(ahead_->input_ == input && ahead_->strip_.top == strip.top && ahead_->strip_.left == strip.left);
    if (ahead_->failure_) {
        // Copied first, because the reset destroys the object that holds it.
        const std::exception_ptr failure = ahead_->failure_;
        ahead_.reset();
        std::rethrow_exception(failure);
    }
    // The pieces trade their pixels, so that both buffers are kept for reuse.
    std::swap(current_, ahead_->piece_);
    spare_ = std::move(ahead_->piece_);
    ahead_.reset();
    return current_;
}

void InputPieces::read(const Strip& strip, std::size_t input, InputPiece& piece)
{
    assert(!ahead_ && "a piece read ahead must be taken first");
    reader_.read(strip, input, piece);
}

ReadAhead* InputPieces::readAheadAfter(const Strip& strip, std::size_t input)
{
    std::optional<Strip> next = strip;
    std::size_t nextInput = input + 1;
    // Past a strip's last input the search moves to the next strip, stepping over strips without
    // inputs.
    while (next && nextInput >= next->endInput) {
        next = plan_.next(*next);
        if (next)
            nextInput = next->firstInput;
    }
    if (!next)
        return nullptr;
    ahead_.emplace(reader_, *next, nextInput);
    ahead_->piece_ = std::move(spare_);
    return &*ahead_;
}

}  // namespace tessera
