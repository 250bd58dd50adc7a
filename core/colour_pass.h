// The join's colours between composing and the file. At 24 and 32 bits, and below them
// with the depth's own table and no dithering, a composed strip is already in the
// output's format and is written as it is. Otherwise strips are composed at 24 bits and
// go through this pass: with a table chosen for the picture, a first pass over the
// inputs only counts their colours (ColourCensus) and the table is chosen from them; then
// each strip is quantized into the output's format (RowQuantizer) and written.
//
// Error diffusion goes through the picture a row at a time, left to right. A row of
// tiles composed in bands (more tiles than may stay open) comes band after band, so its
// 24-bit rows wait in a scratch file of one row of tiles until its last band is done,
// and then go to the quantizer a row at a time, in file order.
//
// The ordered dither (OrderedDither) takes the quantizer's place where it is asked for;
// it needs no parking, since it looks at no neighbour. A table given from a file comes
// in the output's format; the inputs' own kept table is given to keepTable() before any
// strip is made, and their indices are then copied as they are (nothing is quantized).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "bitmap/bitmap.h"
#include "bitmap/bmp_writer.h"
#include "core/join_request.h"
#include "core/output_strip.h"
#include "core/strip_file.h"
#include "core/strip_cache.h"
#include "core/worker_threads.h"
#include "core/strip_plan.h"
#include "files/scratch_file.h"
#include "palette/colour_census.h"
#include "palette/ordered_dither.h"
#include "palette/row_quantizer.h"

namespace tessera {

class ColourPass {
public:
    // `formatted` is the output's format; `plan` where the strips lie; `composing` the
    // strips the join composes in, which parked rows come back into. All outlive the pass.
    ColourPass(const JoinRequest& request, const Bitmap& formatted, const StripPlan& plan, StripCache& composing);

    // Whether strips of `formatted` may go through error diffusion: only an adaptive table
    // that turns out to hold every colour, known once they are counted, leaves it out.
    static bool mayDither(const JoinRequest& request, const Bitmap& formatted);

    // The format strips are composed in: the output's own, or 24 bits when quantized.
    const Bitmap& composedFormat() const { return composed_; }
    // Whether a first pass only counts colours, for a table chosen for the picture.
    bool countsColours() const { return countsColours_; }
    // How much of the output's table the file holds: the whole of a fixed one; tables
    // that are the picture's own, given or kept are written as long as they are.
    TableLength tableLength() const;

    // The inputs' own table, shared by all of them, for strips that keep their indices.
    void keepTable(const std::vector<RgbQuad>& table) { composed_.colourTable = table; }

    // The first pass: every composed strip's colours counted, then the table chosen
    // into `shape`, its searches shared by `pool`'s threads. With `keptStrips` the
    // output pass is given the very strips counted, unchanged, in the same order.
    void startCount(bool keptStrips);
    void finishCount(Bitmap& shape, WorkerThreads& pool);

    // The output pass, whose strips go to `file`, in the table of `shape`.
    void start(const Bitmap& shape, StripFile& file);

    // A composed strip, in the order StripPlan gives them: counted, or written into the
    // file (quantized where the output needs it, or parked until its row is whole).
    void take(const Strip& strip, const OutputStrip& composed);

private:
    const OutputStrip& quantize(const Strip& strip, const OutputStrip& composed);
    void park(const Strip& strip, const OutputStrip& composed);
    void unpark(const Strip& last);

    const JoinRequest& request_;
    const Bitmap& formatted_;
    const StripPlan& plan_;
    const bool quantized_;
    const bool countsColours_;
    Bitmap composed_;  // its table set once kept
    bool dither_ = false;  // set by start(): the table may hold every colour, leaving no error
    StripFile* file_ = nullptr;
    std::optional<ColourCensus> census_;  // while the first pass counts colours
    // For kept strips, in plan order: the rows of each that the census found the same as
    // the row above, whose indices the output pass copies from that row's.
    bool keptStrips_ = false;
    std::vector<std::vector<bool>> repeatsAbove_;
    std::size_t stripsQuantized_ = 0;
    std::optional<RowQuantizer> quantizer_;
    std::optional<OrderedDither> ordered_;  // in place of the quantizer
    StripCache& composing_;
    StripCache quantizedStrips_;  // in the output's format
    // The columns of a strip that show no tile, for an indexed fill to take again once
    // the strip is quantized.
    std::vector<std::pair<std::int64_t, std::int64_t>> fillSpans_;
    std::optional<ScratchFile> parked_;
};

}  // namespace tessera
