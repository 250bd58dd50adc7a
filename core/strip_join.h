// The join's pixels, a strip at a time. Every input is opened in display order first;
// then each strip of the output is composed from the pieces of the inputs it shows
// (InputPieces reads them, the next one ahead on the second thread), each piece
// converted to the output's format as it is copied in, and the strip is written at its
// place in the output file (StripFile), which replaces the target only when everything
// succeeded. Memory stays near one strip and two inputs' parts of it, whatever the
// tiles, their count or the output's size; what the user sees is what composing the
// whole output in memory and saving it would show: the same bytes, the same failure
// first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <vector>

#include "bitmap/bitmap.h"
#include "core/input_pieces.h"
#include "core/join_request.h"
#include "core/output_strip.h"
#include "core/strip_file.h"
#include "core/strip_plan.h"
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
    // The strips the output is composed in, kept for reuse: a band has strips of at
    // most two widths, its segments and its last one, and the bands of a row mostly
    // have the same. The first is made by the second thread while the first opens the
    // inputs.
    class Strips {
    public:
        Strips(const Bitmap& formatted, const StripPlan& plan) : formatted_(formatted), plan_(plan) {}
        OutputStrip& forStrip(const Strip& strip);

    private:
        const Bitmap& formatted_;
        const StripPlan& plan_;
        std::vector<OutputStrip> made_;  // of the shapes last used
    };

    void compose(const Strip& strip);
    // Copies `piece` into `target`, the next piece read meanwhile where the copy takes long.
    void copy(OutputStrip& target, const InputPiece& piece, const Strip& strip);
    void reportProgress(const Strip& strip);

    const JoinRequest& request_;
    JoinHost& host_;
    AtomicFile::Replace replace_;
    const Bitmap formatted_;
    const Bitmap shape_;  // the output's size and format, without a raster
    const StripPlan plan_;
    InputPieces pieces_;
    Strips strips_;
    StripFile file_;

    std::uint64_t areaDone_ = 0;  // output pixels written
    WorkerThread worker_;  // last, so that its task has ended before the rest goes
};

}  // namespace tessera
