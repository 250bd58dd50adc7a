// What a join is asked to do and whom it tells: the list, the layout, the output, the
// limits it works within and the host it reports to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bitmap/bitmap.h"
#include "core/image_list.h"
#include "core/join_fill.h"
#include "core/layout_state.h"
#include "core/message_box.h"
#include "core/sheet_layout.h"
#include "palette/error_row.h"

namespace tessera {

// Thrown by a host's progress() when the user stops the join: the join ends as an
// input's failure ends it, with nothing written and any file at the output path
// left as it was, and reports JoinOutcome::Cancelled.
struct JoinCancelled {};

// What the join needs from whoever runs it.
class JoinHost : public MessageBoxHost {
public:
    // Loads the written file into the preview; raises the picture loader's failure.
    virtual void showPreview(const std::string& path) = 0;
    // Called as the output is made (done of total, in inputs' worth of the picture),
    // after each row of strips; may be ignored. Throwing JoinCancelled from here
    // stops the join there.
    virtual void progress(std::size_t /*done*/, std::size_t /*total*/) {}
    // The output's folder was renamed or moved while the join ran: the output is at
    // `now`, not at `given`. Says so in a warning box unless overridden.
    virtual void outputMoved(const std::string& given, const std::string& now);
    // The same, where the output's present place cannot be told; the join has still
    // succeeded. Says so in a warning box unless overridden.
    virtual void outputUntraced(const std::string& given);
};

// How much of the picture the join holds at once. The defaults keep a join of any
// size within a few tens of MiB; tests shrink them to reach every boundary with
// small pictures.
struct JoinLimits {
    // Output pixels of one strip, counted at 4 bytes each whatever the depth, so that
    // the strip and the input rows read for it each stay near this size.
    std::uint64_t stripBytes = std::uint64_t{4} << 20;
    // Pixels per share when the threads convert the rows of one tile between them.
    std::int64_t sharePixels = std::int64_t{1} << 14;
    // A strip's only piece of fewer pixels is converted by the thread that reads it, with
    // nothing read ahead: waking the other threads for it costs more than they would take.
    std::int64_t sharedFromPixels = std::int64_t{1} << 17;
    // Threads that read and convert a strip's pieces, the join's own included, at most:
    // fewer where the process may run on fewer processors, one where it may run on one.
    unsigned threads = 8;
    // A strip of fewer output pixels a piece than this (or of fewer than 16 pieces'
    // worth) is read and converted by the join's own thread: waking the others, and
    // starting each piece's copy on each of them, costs more than their share of it.
    std::int64_t pooledFromPixels = std::int64_t{1} << 14;
    // Inputs open at once, at most: fewer where the process's limit on open files
    // leaves fewer. Beside the band's inputs, the rest stay open from the first look at
    // every input (or from the listing, OpenedInputs) to their reads, so that those
    // are opened once; each holds its headers and table, a few KiB at most.
    std::size_t openInputs = 8192;
    // The error that dithering carries from row to row is kept in memory up to this
    // size, in a temporary file beyond it.
    std::size_t errorRowBytes = ErrorRow::kMemory;
    // A row of more tiles than this, or than may stay open, is composed in bands of at
    // most this many whole tiles: a strip across more inputs would hold fewer of their
    // rows, and read each input in more pieces.
    std::size_t bandInputs = 256;
    // A picture whose table is chosen for it is composed once, its strips kept between
    // counting its colours and writing them, where they take at most this much (in 24-bit
    // rows); a larger one is read and composed again for the output. 16 MiB keeps a join
    // well within a 64 MiB ceiling beside its other buffers (a strip, the colour tallies,
    // the error row), and holds pictures of up to about 5.5 megapixels.
    std::uint64_t keptStripBytes = std::uint64_t{16} << 20;
};

// How an output of fewer colours than 24 bits gets its colours.
enum class PaletteChoice {
    Fixed,     // the depth's own table (the window's only choice)
    Adaptive,  // at 8, 4 and 1 bits, a table chosen for this picture
    Given,     // at 8, 4 and 1 bits, the request's table, in its order
    Kept,      // at 8, 4 and 1 bits, the table the indexed inputs share, their indices copied
};

class OpenedInputs;

struct JoinRequest {
    const ImageList& list;
    WrapSettings wrap;
    LayoutFields fields;  // as the last RefreshState left them
    // The output's format; none leaves it unset, and the output gets the display's
    // raster, as when no depth was ever chosen.
    std::optional<PixelFormat> format;
    std::string outputPath;
    JoinLimits limits = {};
    PaletteChoice palette = PaletteChoice::Fixed;
    // The output's table with PaletteChoice::Given: at most the depth's entries.
    std::vector<RgbQuad> givenTable = {};
    // With a given or kept table: the entry only pixels of exactly its colour take
    // (ReservedEntry), such as a sprite sheet's transparent colour.
    std::optional<std::uint8_t> reservedEntry = {};
    // Error diffusion below 24 bits, so that areas keep their colour on average.
    bool dither = false;
    // With `dither`: Bayer's ordered dither (OrderedDither) instead.
    bool orderedDither = false;
    // Margins, spacing and the fill order; `fields` gives the tiles' size, the layout
    // the output's.
    SheetSpacing sheet = {};
    JoinFill fill = {};
    // The file's rows from the top of the picture down (a negative biHeight).
    bool topDown = false;
    // Run-length data (BI_RLE8, BI_RLE4); only at 8 and 4 bits, bottom-up.
    bool runLength = false;
    // The readers the listing of `list` kept open, taken by the join in place of
    // opening those inputs again; none when the list was made earlier (the window's).
    OpenedInputs* opened = nullptr;
};

// Where the request's tiles go.
inline SheetLayout sheetLayout(const JoinRequest& request)
{
    return SheetLayout(request.list.count(), request.wrap, request.fields.tileWidth, request.fields.tileHeight,
                       request.sheet);
}

}  // namespace tessera
