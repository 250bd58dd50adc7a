// The join's pixels, a strip at a time. Every input is opened in display order first;
// then each strip of the output is composed from the pieces of the inputs it shows
// (InputPieces reads them), each piece converted to the output's format as it is
// copied in (by a few threads at once, WorkerThreads, where colours are looked up in
// a strip large enough to pay for waking them), and the strip is written at its place
// in the output file (StripFile), which replaces the target only when everything
// succeeded. Memory stays near one strip and its inputs' parts of it, whatever the
// tiles, their count or the output's size; what the user sees is what composing the
// whole output in memory and saving it would show: the same bytes, the same failure
// first. A table chosen for the picture needs its colours counted before anything is
// written: a small picture's composed strips are then kept for the output
// (JoinLimits::keptStripBytes), a larger one is read and composed a second time.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "bitmap/bitmap.h"
#include "core/colour_pass.h"
#include "core/input_pieces.h"
#include "core/join_request.h"
#include "core/output_strip.h"
#include "core/strip_cache.h"
#include "core/strip_file.h"
#include "core/strip_plan.h"
#include "core/worker_threads.h"

namespace tessera {

// The most space in the scratch folder (TMPDIR) the join of `request` takes, for its
// announcement; 0 where it takes none, or where the join would refuse the output.
// The join itself checks, before it writes, that the folder has the room.
std::uint64_t joinScratchBytes(const JoinRequest& request);

class StripJoin {
public:
    // `formatted` is the empty output bitmap with its format set (or never set). Raises
    // EOutOfResources, before anything is read or written, for an output whose file
    // would not fit a BMP's 32-bit sizes. The request's output size must be at least
    // one pixel. `replace` tells whether the output may take the place of a file.
    StripJoin(const JoinRequest& request, JoinHost& host, const Bitmap& formatted, AtomicFile::Replace replace);

    void run();

private:
    void openEvery(const InputReaders::ShapeSeen& seen = {});
    void openKeepingTheTable();
    void countColours();
    bool keepsStrips() const;
    void composeAll();
    void writeKept();
    void compose(const Strip& strip);
    // Whether `piece` is all that `strip` shows, as wide and high as it and stored as it
    // is composed.
    bool showsWholeStrip(const InputPiece& piece, const Strip& strip) const;
    // Whether `strip` is read and converted by the pool's threads.
    bool pooled(const Strip& strip) const;
    void composePooled(const Strip& strip, OutputStrip& target, bool composing);
    // Copies `piece` into `target`, the next piece read meanwhile where the copy takes long.
    void copy(OutputStrip& target, const InputPiece& piece, const Strip& strip);
    // Whether the piece after `input` in the join's order is taken in turn, where one
    // read ahead is looked for, rather than read by the pool.
    bool nextTakenInTurn(const Strip& strip, std::size_t input) const;
    void reportProgress(const Strip& strip);

    const JoinRequest& request_;
    JoinHost& host_;
    AtomicFile::Replace replace_;
    Bitmap formatted_;  // its table set once known
    Bitmap shape_;  // the output's size and format, without a raster; its table once chosen
    const std::size_t bandInputs_;  // inputs a band may keep open
    const StripPlan plan_;
    // The inputs in reading order, where the sheet is filled by columns.
    const ImageList placed_;
    InputPieces pieces_;
    // Each strip composed goes through the colour pass; the pass only keeps a reference
    // to the strips, made just after it in the format it tells.
    ColourPass colours_;
    StripCache strips_;
    // The strips of a small picture, composed for counting its colours and written from
    // as they are, in plan order: its inputs are read once.
    std::vector<OutputStrip> kept_;
    bool keeping_ = false;
    std::optional<StripFile> file_;

    std::uint64_t areaDone_ = 0;  // output pixels composed, over every pass
    int passes_ = 1;
    // One thread where the process may run on one processor only: the threads would
    // take turns, and the hand-offs cost what they saved. Its threads are started by the
    // first strip they share, so that a join that shares none starts none.
    WorkerThreads pool_;
    std::vector<bool> looksUpColours_;     // by reading position, as each input opened
    std::vector<InputPiece> stripPieces_;  // a pooled strip's pieces, their buffers reused
};

}  // namespace tessera
