// The join's pixels, a strip at a time. Every input is opened in display order first;
// then each strip of the output is composed from the rows and columns of the inputs it
// shows and written at its place in a temporary file, which replaces the target only
// when everything succeeded. Memory stays near one strip and two inputs' parts of it,
// whatever the tiles, their count or the output's size; what the user sees is what
// composing the whole output in memory and saving it would show: the same bytes, the
// same failure first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <vector>

#include "bitmap/bitmap.h"
#include "bitmap/bmp_writer.h"
#include "core/color_census.h"
#include "core/input_readers.h"
#include "core/join.h"
#include "core/output_strip.h"
#include "core/pending_output.h"
#include "core/strip_plan.h"
#include "core/strip_quantizer.h"
#include "core/worker_thread.h"

namespace tessera {

class StripJoin {
public:
    // `formatted` is the empty output bitmap with its format set (or never set). Raises
    // EOutOfResources, before anything is read or written, for an output whose file
    // would not fit a BMP's 32-bit sizes. The request's output size must be at least
    // one pixel. `replace` tells whether the output may take the place of a file.
    StripJoin(const JoinRequest& request, JoinHost& host, const Bitmap& formatted, AtomicFile::Replace replace);

    void run();

private:
    // The part of one input that one strip shows, as read.
    struct InputPiece {
        std::size_t input = 0;
        std::int64_t stripTop = 0, stripLeft = 0;  // the strip it was read for
        std::int64_t cellLeft = 0, cellRight = 0;  // the cell's columns in that strip
        bool fillsCell = false;                    // the input covers all of them, every row
        bool read = false;                         // false: the input has nothing to show there
        std::int64_t x = 0;                        // the strip column of the pixels' first column
        Bitmap pixels;                             // top-down, in the input's format
    };
    struct PieceAt {
        Strip strip;
        std::size_t input;
    };

    void makeStrips();
    void countColors();
    void composeAll();
    void compose(const Strip& strip);
    const InputPiece& take(const Strip& strip, std::size_t input);
    void read(const Strip& strip, std::size_t input, InputPiece& piece);
    void readAhead(const PieceAt& next);
    void copy(OutputStrip& target, const InputPiece& piece, const Strip& strip);
    std::optional<PieceAt> pieceAfter(const Strip& strip, std::size_t input) const;
    OutputStrip& stripFor(const Strip& strip);
    void write(const Strip& strip, const OutputStrip& composed);
    void reportProgress(const Strip& strip);

    const JoinRequest& request_;
    JoinHost& host_;
    AtomicFile::Replace replace_;
    const Bitmap formatted_;
    // Below 24 bits, with a table chosen for the picture or with error diffusion, the
    // strips are composed at 24 bits and then quantized into the output's format; an
    // adaptive table comes from a first pass over the inputs that only counts colours.
    const bool quantized_;
    const bool countsColors_;
    const Bitmap composed_;  // the format strips are composed in
    Bitmap shape_;  // the output's size and format, without a raster; its table once chosen
    TableLength tableLength_ = TableLength::Full;
    std::vector<std::uint8_t> header_;
    const StripPlan plan_;
    InputReaders readers_;
    PendingOutput output_;

    // Made by the second thread while the first opens the inputs.
    std::optional<OutputStrip> strip_;
    std::optional<OutputStrip> lastSegment_;  // when the last segment of a row is narrower
    std::optional<StripQuantizer> quantizer_;
    std::optional<ColorCensus> census_;       // while the first pass counts colours
    std::vector<std::uint8_t> fileBytes_;     // the writer's bytes of strips that need its care
    std::int32_t fileChunkRows_ = 0;

    InputPiece current_;
    // Read by the second thread while a piece is converted: the next piece, or the
    // failure reading it met, taken up where it would have been read in turn.
    InputPiece ahead_;
    bool aheadRead_ = false;
    std::exception_ptr aheadFailure_;

    std::int64_t rowsDone_ = 0;
    int passes_ = 1;
    WorkerThread worker_;  // last, so that its task has ended before the rest goes
};

}  // namespace tessera
