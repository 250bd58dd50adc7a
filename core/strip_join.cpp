#include "core/strip_join.h"

#include <algorithm>
#include <limits>
#include <string>
#include <utility>

#include "bitmap/bmp_format.h"
#include "bitmap/bmp_writer.h"
#include "bitmap/nearest_colour.h"
#include "bitmap/errors.h"
#include "bitmap/output_bitmap.h"
#include "bitmap/pixel_copy.h"
#include "files/abandoned_temporaries.h"
#include "files/open_file_budget.h"
#include "palette/error_row.h"
#include "palette/shared_table.h"
#include "core/opened_inputs.h"
#include "core/shared_copy.h"

namespace tessera {

namespace {

// The whole output's shape without its raster: what the file header describes. An
// output whose file would not fit the 32-bit size fields of a BMP cannot be made; it
// is refused before any input is read or any file touched, as the output bitmap
// refuses such a raster.
Bitmap outputShape(const Bitmap& formatted, const SheetLayout& layout)
{
    constexpr std::int64_t kMaxSide = std::numeric_limits<std::int32_t>::max();
    Bitmap shape = formatted;
    if (layout.outputWidth() <= kMaxSide && layout.outputHeight() <= kMaxSide) {
        shape.width = static_cast<std::int32_t>(layout.outputWidth());
        shape.height = static_cast<std::int32_t>(layout.outputHeight());
        if (fitsBmpFile(shape))
            return shape;
    }
    fail(Reason::OutputTooLarge);
}

// The list in reading order: the same list when the sheet is filled by rows.
ImageList inReadingOrder(const ImageList& list, const SheetLayout& layout)
{
    ImageList placed;
    if (layout.readsInOrder())
        return placed;
    for (std::size_t position = 0; position < list.count(); ++position)
        placed.append(list.entry(layout.inputAt(position)));
    return placed;
}

// The most scratch space a join takes: the error carried from row to row where it is
// too wide for memory, and a row of tiles parked at 24 bits where it is composed in
// bands. Both only where error diffusion runs (an adaptive table that turns out to
// hold every colour needs neither, which cannot be known before the colours are counted).
std::uint64_t scratchBytesOf(const JoinRequest& request, bool dithers, const StripPlan& plan)
{
    if (!dithers)
        return 0;
    const auto width = static_cast<std::uint64_t>(plan.outputWidth());
    std::uint64_t bytes = 0;
    if (width * ErrorRow::kBytesPerPixel > request.limits.errorRowBytes)
        bytes += width * ErrorRow::kBytesPerPixel;
    if (plan.first().band.right < plan.outputWidth())
        bytes += width * static_cast<std::uint64_t>(request.fields.tileHeight) * 3;
    return bytes;
}

// Inputs a band may keep open: counted before the listing kept any where it did.
std::size_t bandInputsOf(const JoinRequest& request)
{
    return request.opened ? request.opened->bandInputs()
                          : std::min(request.limits.bandInputs, inputsThatMayStayOpen(request.limits.openInputs));
}

// The readers the listing kept, by reading position.
InputReaders::Carried carriedReaders(const JoinRequest& request, const SheetLayout& layout)
{
    if (!request.opened)
        return {};
    return [opened = request.opened, &layout](std::size_t position) {
        return opened->take(layout.readsInOrder() ? position : layout.inputAt(position));
    };
}

}  // namespace

std::uint64_t joinScratchBytes(const JoinRequest& request)
{
    Bitmap formatted;
    if (request.format)
        setPixelFormat(formatted, *request.format);
    const LayoutFields& fields = request.fields;
    if (request.list.count() == 0 || fields.outputWidth <= 0 || fields.outputHeight <= 0 || fields.tileWidth <= 0 ||
        fields.tileHeight <= 0)
        return 0;
    try {
        const SheetLayout layout = sheetLayout(request);
        const StripPlan plan(layout, request.limits.stripBytes, bandInputsOf(request),
                             fileBitCount(outputShape(formatted, layout)));
        return scratchBytesOf(request, ColourPass::mayDither(request, formatted), plan);
    } catch (const Exception&) {
        return 0;  // an output the join refuses takes none
    }
}

StripJoin::StripJoin(const JoinRequest& request, JoinHost& host, const Bitmap& formatted,
                     AtomicFile::Replace replace)
    : request_(request),
      host_(host),
      replace_(replace),
      formatted_(formatted),
      shape_(outputShape(formatted, sheetLayout(request))),
      bandInputs_(bandInputsOf(request)),
      plan_(sheetLayout(request), request.limits.stripBytes, bandInputs_, fileBitCount(shape_)),
      placed_(inReadingOrder(request.list, plan_.layout())),
      pieces_(plan_.layout().readsInOrder() ? request.list : placed_, plan_, carriedReaders(request, plan_.layout())),
      colours_(request, formatted_, plan_, strips_),
      strips_(colours_.composedFormat(), plan_, request.fill),
      pool_(WorkerThreads::threadsToUse(request.limits.threads))
{
}

void StripJoin::run()
{
    // A folder too small for the scratch files fails the join before anything is read;
    // what killed joins left there is swept first.
    const std::uint64_t scratchBytes = scratchBytesOf(request_, ColourPass::mayDither(request_, formatted_), plan_);
    if (scratchBytes > 0)
        removeAbandonedScratchFiles();
    checkScratchRoom(scratchBytes);
    const unsigned bits = bitsPerPixel(formatted_.pixelFormat);
    if (request_.palette == PaletteChoice::Kept && bits > 0 && bits <= 8) {
        openKeepingTheTable();
    } else {
        // A strip that cannot be made fails first, as it did before any input was read;
        // kept strips are made as they are composed, each within the budget.
        keeping_ = colours_.countsColours() && keepsStrips();
        if (!keeping_)
            strips_.forStrip(plan_.first());
        openEvery();
    }

    if (colours_.countsColours())
        countColours();
    file_.emplace(shape_, colours_.tableLength(), request_.topDown ? RowOrder::TopDown : RowOrder::BottomUp,
                  request_.runLength);
    colours_.start(shape_, *file_);
    file_->open(request_.outputPath, replace_);
    if (keeping_)
        writeKept();
    else
        composeAll();
    file_->commit();
}

// Beside the first band's, as many inputs stay open for their reads as the open-file
// budget leaves beyond the bands', so that most inputs are opened once in the join;
// after a listing that kept readers, as many as it could keep.
void StripJoin::openEvery(const InputReaders::ShapeSeen& seen)
{
    std::size_t keepMore = 0, room = 0;
    if (request_.opened) {
        keepMore = request_.opened->mayKeep();
        room = request_.opened->bandInputs() + keepMore;
    } else {
        room = inputsThatMayStayOpen(request_.limits.openInputs);
        keepMore = room > bandInputs_ ? room - bandInputs_ : 0;
    }
    const Band& first = plan_.first().band;
    const std::size_t stay = std::min(request_.list.count(), first.endInput - first.firstInput + keepMore);
    // Colours looked up in a table cost several times their read; moving, shuffling and
    // packing them, mapping indices, or telling black from white, runs at the speed of
    // the reads, which more threads of one process only slowed down.
    const Bitmap& composed = colours_.composedFormat();
    const bool indexedOutput = bitsPerPixel(composed.pixelFormat) <= 8 && !isMonochromeTable(composed.colourTable);
    looksUpColours_.assign(request_.list.count(), false);
    pieces_.openEvery(first, keepMore, room > stay ? room - stay : 0, [&](std::size_t input, const Bitmap& shape) {
        looksUpColours_[input] = indexedOutput && shape.bitCount > 8;
        if (seen)
            seen(input, shape);
    });
}

// The inputs' shared table, learnt as they are opened, becomes the output's before any
// strip is made; their indices are then copied as they are.
void StripJoin::openKeepingTheTable()
{
    SharedTable shared(std::size_t{1} << bitsPerPixel(formatted_.pixelFormat));
    openEvery([&](std::size_t input, const Bitmap& shape) {
        shared.add((plan_.layout().readsInOrder() ? request_.list : placed_).entry(input).path, shape);
    });
    const auto& table = shared.table();
    if (request_.reservedEntry && (*request_.reservedEntry >= table.size() || table.size() < 2))
        throw SharedTableError({}, "the kept table has " + std::to_string(table.size()) + " entries");
    formatted_.colourTable = shape_.colourTable = table;
    colours_.keepTable(table);
}

// The first pass: the picture composed strip by strip as for the output, its colours
// counted, and the table chosen from them. The output file is made only afterwards.
void StripJoin::countColours()
{
    passes_ = 2;
    colours_.startCount(keeping_);
    composeAll();
    colours_.finishCount(shape_, pool_);
}

// Whether the composed strips of the whole picture fit the budget for keeping them.
bool StripJoin::keepsStrips() const
{
    const std::uint64_t budget = request_.limits.keptStripBytes;
    const unsigned bits = bitsPerPixel(colours_.composedFormat().pixelFormat);
    const auto area = static_cast<unsigned __int128>(plan_.outputWidth()) * static_cast<std::uint64_t>(plan_.outputHeight());
    if (area * 3 > budget)  // a strip's row ends only add to this
        return false;
    std::uint64_t bytes = 0;
    for (std::optional<Strip> strip = plan_.first(); strip; strip = plan_.next(*strip))
        bytes += stride(static_cast<std::uint64_t>(strip->width()), bits) * static_cast<std::uint64_t>(strip->rows());
    return bytes <= budget;
}

// The output pass over the kept strips: no input is read again, so none can fail now.
void StripJoin::writeKept()
{
    std::size_t next = 0;
    for (std::optional<Strip> strip = plan_.first(); strip; strip = plan_.next(*strip)) {
        if (file_->failed())
            return;  // commit() raises the output's failure
        colours_.take(*strip, kept_[next++]);
        if (strip->endsBandRow())
            reportProgress(*strip);
    }
}

void StripJoin::composeAll()
{
    for (std::optional<Strip> strip = plan_.first(); strip; strip = plan_.next(*strip)) {
        compose(*strip);
        if (strip->endsBand())
            pieces_.close(strip->band);
        if (strip->endsBandRow())
            reportProgress(*strip);
    }
}

namespace {

constexpr std::int64_t kSharesPerThread = 2;

// A strip of fewer pixels than this many pieces' worth pays less than it costs.
constexpr std::int64_t kPooledStripPieces = 16;

// Fills the columns from `coveredTo` to the piece's cell, and the cell itself where the
// input does not cover it: the cell takes the tile's rectangle from the input's top-left
// corner, and an input smaller than that (replaced since it was listed) leaves the fill.
void fillAround(OutputStrip& target, const InputPiece& piece, std::int64_t coveredTo)
{
    target.fill(coveredTo, piece.cellLeft);
    if (!piece.fillsCell)
        target.fill(piece.cellLeft, piece.cellRight);
}

}  // namespace

void StripJoin::compose(const Strip& strip)
{
    // A kept strip that one input shows whole, read in the strip's own layout, is that
    // piece as it was read: no strip made and filled for it, nothing copied.
    InputPiece* first = nullptr;
    if (keeping_ && strip.endInput == strip.firstInput + 1 && !pooled(strip)) {
        first = &pieces_.take(strip, strip.firstInput);
        if (showsWholeStrip(*first, strip)) {
            colours_.take(strip, kept_.emplace_back(colours_.composedFormat(), std::move(first->pixels), request_.fill));
            return;
        }
    }
    OutputStrip& target = keeping_ ? kept_.emplace_back(colours_.composedFormat(), static_cast<std::int32_t>(strip.width()),
                                                        static_cast<std::int32_t>(strip.rows()), request_.fill)
                                   : strips_.forStrip(strip);
    target.useRows(static_cast<std::int32_t>(strip.rows()));
    // Once the output has failed, the inputs are only read, for their failures.
    const bool composing = !file_ || !file_->failed();
    if (pooled(strip)) {
        composePooled(strip, target, composing);
    } else {
        std::int64_t coveredTo = 0;
        for (std::size_t input = strip.firstInput; input < strip.endInput; ++input) {
            const InputPiece& piece = first ? *std::exchange(first, nullptr) : pieces_.take(strip, input);
            if (!composing)
                continue;
            fillAround(target, piece, coveredTo);
            if (piece.read)
                copy(target, piece, strip);
            coveredTo = piece.cellRight;
        }
        if (composing)
            target.fill(coveredTo, strip.width());
    }
    if (composing)
        colours_.take(strip, target);
}

bool StripJoin::pooled(const Strip& strip) const
{
    const std::int64_t pixels = strip.width() * strip.rows();
    const auto pieces = static_cast<std::int64_t>(strip.endInput - strip.firstInput);
    if (pool_.threads() < 2 || pixels < request_.limits.pooledFromPixels * std::max<std::int64_t>(pieces, kPooledStripPieces))
        return false;
    for (std::size_t input = strip.firstInput; input < strip.endInput; ++input)
        if (looksUpColours_[input])
            return true;
    return false;
}

// The threads first read the strip's pieces, whichever is next, each into its own
// buffer; the fills go in between; then each converts whole rows of the strip, of
// every piece, whichever rows are next. Threads that wrote different columns of the
// same rows at once slowed each other down, whatever the columns, several times over,
// and rows touch no byte of each other's at any depth. Pieces are claimed in order, so
// the failure raised is the first in the join's order, whichever thread met it first.
void StripJoin::composePooled(const Strip& strip, OutputStrip& target, bool composing)
{
    const std::size_t count = strip.endInput - strip.firstInput;
    if (stripPieces_.size() < count)
        stripPieces_.resize(count);
    pool_.forEachUntilFailure(count, [&](std::size_t k, unsigned) {
        pieces_.read(strip, strip.firstInput + k, stripPieces_[k]);
    });
    if (!composing)
        return;
    std::int64_t coveredTo = 0;
    for (std::size_t k = 0; k < count; ++k) {
        fillAround(target, stripPieces_[k], coveredTo);
        coveredTo = stripPieces_[k].cellRight;
    }
    target.fill(coveredTo, strip.width());

    // A few shares a thread, so that one held up leaves little for the rest to wait for;
    // each costs every piece a start of its copy.
    const std::int64_t rows = strip.rows();
    const std::int64_t wanted = static_cast<std::int64_t>(pool_.threads()) * kSharesPerThread;
    const std::int64_t rowsPerShare =
        std::max({std::int64_t{1}, (rows + wanted - 1) / wanted, request_.limits.sharePixels / strip.width()});
    const auto shares = static_cast<std::size_t>((rows + rowsPerShare - 1) / rowsPerShare);
    pool_.forEachUntilFailure(shares, [&](std::size_t share, unsigned) {
        const std::int64_t first = static_cast<std::int64_t>(share) * rowsPerShare;
        for (std::size_t k = 0; k < count; ++k) {
            const InputPiece& piece = stripPieces_[k];
            const std::int64_t end = std::min<std::int64_t>(first + rowsPerShare, piece.pixels.height);
            if (piece.read && first < end)
                copyPictureRows(target.bitmap(), piece.x, 0, piece.pixels, first, end);
        }
    });
}

bool StripJoin::showsWholeStrip(const InputPiece& piece, const Strip& strip) const
{
    return piece.read && piece.fillsCell && piece.x == 0 && piece.cellLeft == 0 && piece.cellRight == strip.width() &&
           piece.pixels.width == strip.width() && piece.pixels.height == strip.rows() &&
           OutputStrip::holdsStripLayout(colours_.composedFormat(), piece.pixels);
}

void StripJoin::copy(OutputStrip& target, const InputPiece& piece, const Strip& strip)
{
    const auto pixels = static_cast<std::int64_t>(piece.pixels.width) * piece.pixels.height;
    if (pool_.threads() < 2 || !copyLooksUpColours(target.bitmap(), piece.pixels) ||
        pixels < request_.limits.sharedFromPixels) {
        copyPicture(target.bitmap(), piece.x, 0, piece.pixels);
        return;
    }
    // Looking a large piece's colours up costs more than reading the next one: a second
    // thread reads it meanwhile, then takes its share of the rows with the others. The
    // other conversions run at the speed of reading, and waking the threads for them
    // cost more than it saved. A piece of a strip the pool reads is read there.
    SharedCopy shared(target.bitmap(), piece.x, piece.pixels, request_.limits.sharePixels);
    ReadAhead* next = nextTakenInTurn(strip, piece.input) ? pieces_.readAheadAfter(strip, piece.input) : nullptr;
    pool_.runOnEach([&shared, next](unsigned thread) {
        if (thread == 0) {
            shared.copyOwnersShare();
        } else if (thread == 1) {
            shared.copyWorkersShare();
            if (next)
                next->run();
        }
        shared.copyRemainingShares();
    });
}

bool StripJoin::nextTakenInTurn(const Strip& strip, std::size_t input) const
{
    if (input + 1 < strip.endInput)
        return true;
    std::optional<Strip> next = plan_.next(strip);
    while (next && next->firstInput == next->endInput)
        next = plan_.next(*next);
    return next && !pooled(*next);
}

void StripJoin::reportProgress(const Strip& strip)
{
    // In inputs' worth of the picture's area: a band's rows are part of a row.
    areaDone_ += static_cast<std::uint64_t>(strip.rows()) * static_cast<std::uint64_t>(strip.band.width());
    const auto total = static_cast<unsigned __int128>(request_.list.count());
    const auto area = static_cast<unsigned __int128>(plan_.outputWidth()) *
                      static_cast<unsigned __int128>(plan_.outputHeight()) * static_cast<unsigned>(passes_);
    host_.progress(static_cast<std::size_t>(total * areaDone_ / area), request_.list.count());
}

}  // namespace tessera
