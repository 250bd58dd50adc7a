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
#include "bitmap/bmp_writer.h"
#include "palette/color_census.h"
#include "core/input_pieces.h"
#include "core/join_request.h"
#include "core/output_strip.h"
#include "palette/row_quantizer.h"
#include "files/scratch_file.h"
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
        Strips(const Bitmap& formatted, const StripPlan& plan, const JoinFill& fill)
            : formatted_(formatted), plan_(plan), fill_(fill)
        {
        }
        OutputStrip& forStrip(const Strip& strip);

    private:
        const Bitmap& formatted_;
        const StripPlan& plan_;
        const JoinFill fill_;
        std::vector<OutputStrip> made_;  // of the shapes last used
    };

    void countColors();
    void composeAll();
    void compose(const Strip& strip);
    const OutputStrip& quantize(const Strip& strip, const OutputStrip& composed);
    void park(const Strip& strip, const OutputStrip& composed);
    void unpark(const Strip& last);
    // Copies `piece` into `target`, the next piece read meanwhile where the copy takes long.
    void copy(OutputStrip& target, const InputPiece& piece, const Strip& strip);
    void reportProgress(const Strip& strip);

    const JoinRequest& request_;
    JoinHost& host_;
    AtomicFile::Replace replace_;
    const Bitmap formatted_;
    // Below 24 bits, with a table chosen for the picture or with error diffusion, the
    // strips are composed at 24 bits and then quantized into the output's format; an
    // adaptive table comes from a first pass over the inputs that only counts colours.
    const bool quantized_;
    bool dither_;  // error diffusion, unless the table holds every colour
    const bool countsColors_;
    const Bitmap composed_;  // the format strips are composed in
    Bitmap shape_;  // the output's size and format, without a raster; its table once chosen
    const StripPlan plan_;
    // The inputs in reading order, where the sheet is filled by columns.
    const ImageList placed_;
    // The columns of a strip that show no tile, for an indexed fill to take again once
    // the strip is quantized.
    std::vector<std::pair<std::int64_t, std::int64_t>> fillSpans_;
    InputPieces pieces_;
    Strips strips_;
    Strips quantizedStrips_;  // in the output's format, when quantized
    std::optional<StripFile> file_;
    std::optional<RowQuantizer> quantizer_;
    std::optional<ColorCensus> census_;  // while the first pass counts colours
    // Error diffusion goes through the picture a row at a time, left to right. A row of
    // tiles composed in bands (more tiles than may stay open) comes band after band, so
    // its 24-bit rows wait here, in a scratch file of one row of tiles, until its last
    // band is done, and then go to the quantizer in file order.
    std::optional<ScratchFile> parked_;

    std::uint64_t areaDone_ = 0;  // output pixels composed, over every pass
    int passes_ = 1;
    WorkerThread worker_;  // last, so that its task has ended before the rest goes
};

}  // namespace tessera
