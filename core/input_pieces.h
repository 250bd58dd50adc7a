// What a strip shows of each input, read a piece at a time. While one piece is copied
// into the strip, the next can be read on the second thread: the read ahead is an
// object of its own, handed to that thread, and the only part of the reading it
// touches; the piece it read, or the failure it met, is taken up where the piece
// would have been read in turn.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>

#include "bitmap/bitmap.h"
#include "core/image_list.h"
#include "core/input_readers.h"
#include "core/strip_plan.h"

namespace tessera {

// The part of one input that one strip shows, as read.
struct InputPiece {
    std::size_t input = 0;
    std::int64_t stripTop = 0, stripLeft = 0;  // the strip it was read for
    std::int64_t cellLeft = 0, cellRight = 0;  // the cell's columns in that strip
    bool fillsCell = false;                    // the input covers all of them, every row
    bool read = false;                         // false: the input has nothing to show there
    std::int64_t x = 0;                        // the strip column of the pixels' first column
    Bitmap pixels;                             // in the input's format and row order
};

// Reads pieces through the inputs' readers, on one thread at a time.
class PieceReader {
public:
    PieceReader(const StripPlan& plan, InputReaders& readers) : plan_(plan), readers_(readers) {}
    void read(const Strip& strip, std::size_t input, InputPiece& piece);

private:
    const StripPlan& plan_;
    InputReaders& readers_;
};

// The read of one piece, run by the second thread.
class ReadAhead {
public:
    ReadAhead(PieceReader& reader, const Strip& strip, std::size_t input)
        : reader_(reader), strip_(strip), input_(input)
    {
    }
    // Reads the piece; a failure is kept for whoever takes the piece.
    void run() noexcept;

private:
    friend class InputPieces;
    PieceReader& reader_;
    Strip strip_;
    std::size_t input_;
    InputPiece piece_;
    std::exception_ptr failure_;
    bool done_ = false;
};

class InputPieces {
public:
    InputPieces(const ImageList& list, const StripPlan& plan, InputReaders::Carried carried = {});

    // Opens every input in display order and raises the first failure; those of the
    // first band stay open, and up to `keepMore` others (InputReaders::openEvery).
    // `spareFiles` is what the open-file budget leaves beside those (InputReaders::setSpareFiles).
    void openEvery(const Band& first, std::size_t keepMore, std::size_t spareFiles,
                   const InputReaders::ShapeSeen& seen = {});
    // Closes the inputs of a band that is done.
    void close(const Band& band) { readers_.close(band.firstInput, band.endInput); }

    // The piece of `input` that `strip` shows: the one read ahead, or read now.
    // Raises the failure of reading it.
    InputPiece& take(const Strip& strip, std::size_t input);
    // Reads the piece of `input` that `strip` shows into `piece`, on any thread: several
    // threads may read pieces of different inputs at once, with no piece read ahead.
    void read(const Strip& strip, std::size_t input, InputPiece& piece);

    // The read of the piece after `input` in `strip` in the join's order, for the
    // second thread to run while that piece is used; none after the last.
    ReadAhead* readAheadAfter(const Strip& strip, std::size_t input);

private:
    const StripPlan& plan_;
    InputReaders readers_;
    PieceReader reader_;
    InputPiece current_;
    InputPiece spare_;  // the last piece but one, its buffer kept for the next read ahead
    std::optional<ReadAhead> ahead_;
};

}  // namespace tessera
