#include "core/strip_join.h"

#include <algorithm>
#include <cassert>
#include <limits>
#include <string>
#include <utility>

#include "bitmap/bmp_format.h"
#include "bitmap/bmp_writer.h"
#include "bitmap/errors.h"
#include "bitmap/fresh_memory.h"
#include "bitmap/pixel_copy.h"
#include "core/open_file_budget.h"
#include "core/shared_copy.h"

namespace tessera {

namespace {

// The whole output's shape without its raster: what the file header describes. An
// output whose file would not fit the 32-bit size fields of a BMP cannot be made; it
// is refused before any input is read or any file touched, as the output bitmap
// refuses such a raster.
Bitmap outputShape(const Bitmap& formatted, const LayoutFields& fields)
{
    constexpr std::int64_t kMaxSide = std::numeric_limits<std::int32_t>::max();
    Bitmap shape = formatted;
    if (fields.outputWidth <= kMaxSide && fields.outputHeight <= kMaxSide) {
        shape.width = static_cast<std::int32_t>(fields.outputWidth);
        shape.height = static_cast<std::int32_t>(fields.outputHeight);
        if (bitmapFileSize(shape) <= kMaxBmpBytes)
            return shape;
    }
    fail(Reason::OutputTooLarge);
}

}  // namespace

StripJoin::StripJoin(const JoinRequest& request, JoinHost& host, const Bitmap& formatted,
                     AtomicFile::Replace replace)
    : request_(request),
      host_(host),
      replace_(replace),
      formatted_(formatted),
      shape_(outputShape(formatted, request.fields)),
      plan_(request.list.count(), request.wrap, request.fields, request.limits.stripBytes,
            inputsThatMayStayOpen(request.limits.openInputs), fileBitCount(shape_)),
      readers_(request.list),
      file_(shape_)
{
}

void StripJoin::run()
{
    // The strips are fresh memory, which costs more to touch for the first time than
    // to fill: the second thread makes them while this one opens the inputs.
    worker_.start([this] { makeStrips(); });
    std::exception_ptr inputFailure;
    try {
        const Band& first = plan_.first().band;
        readers_.openEvery(first.firstInput, first.endInput);
    } catch (...) {
        inputFailure = std::current_exception();
    }
    worker_.wait();  // a strip that cannot be made fails first, as it did before any input was read
    if (inputFailure)
        std::rethrow_exception(inputFailure);

    file_.open(request_.outputPath, replace_);
    for (std::optional<Strip> strip = plan_.first(); strip; strip = plan_.next(*strip)) {
        compose(*strip);
        if (strip->endsBand())
            readers_.close(strip->band.firstInput, strip->band.endInput);
        if (strip->endsBandRow())
            reportProgress(*strip);
    }
    file_.commit();
}

void StripJoin::makeStrips()
{
    stripFor(plan_.first());
}

OutputStrip& StripJoin::stripFor(const Strip& strip)
{
    // A band has strips of at most two widths, its segments and its last one; the
    // bands of a row mostly have the same. The few kept are reused band after band.
    constexpr std::size_t kKept = 3;
    const auto fits = [&](const OutputStrip& s) {
        return s.bitmap().width == strip.width() && s.capacity() >= strip.rows();
    };
    const auto found = std::ranges::find_if(strips_, fits);
    if (found != strips_.end())
        return *found;
    if (strips_.size() == kKept)
        strips_.erase(strips_.begin());
    return strips_.emplace_back(formatted_, static_cast<std::int32_t>(strip.width()),
                                static_cast<std::int32_t>(plan_.stripRows(strip.band)));
}

void StripJoin::compose(const Strip& strip)
{
    OutputStrip& target = stripFor(strip);
    target.useRows(static_cast<std::int32_t>(strip.rows()));
    // Once the output has failed, the inputs are only read, for their failures.
    const bool composing = !file_.failed();
    std::int64_t coveredTo = 0;
    for (std::size_t input = strip.firstInput; input < strip.endInput; ++input) {
        const InputPiece& piece = take(strip, input);
        if (!composing)
            continue;
        target.whiten(coveredTo, piece.cellLeft);
        // The cell takes the tile's rectangle from the input's top-left corner: an
        // input smaller than that (replaced since it was listed) leaves white behind.
        if (!piece.fillsCell)
            target.whiten(piece.cellLeft, piece.cellRight);
        if (piece.read)
            copy(target, piece, strip);
        coveredTo = piece.cellRight;
    }
    if (!composing)
        return;
    target.whiten(coveredTo, strip.width());
    file_.write(strip, target);
}

const StripJoin::InputPiece& StripJoin::take(const Strip& strip, std::size_t input)
{
    if (!aheadRead_) {
        read(strip, input, current_);
        return current_;
    }
    aheadRead_ = false;
    if (aheadFailure_)
        std::rethrow_exception(std::exchange(aheadFailure_, nullptr));
    assert(ahead_.input == input && ahead_.stripTop == strip.top && ahead_.stripLeft == strip.left);
    std::swap(current_, ahead_);
    return current_;
}

void StripJoin::read(const Strip& strip, std::size_t input, InputPiece& piece)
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
    if (piece.read) {
        // Read from the column group that holds the first column; what lies left of
        // it falls outside the strip and is clipped by the copy.
        const std::int64_t groupColumn =
            firstColumn / BitmapRowReader::kColumnAlignment * BitmapRowReader::kColumnAlignment;
        reader.readRows(static_cast<std::int32_t>(firstRow), static_cast<std::int32_t>(endRow - firstRow),
                        groupColumn, endColumn, piece.pixels);
        piece.x = cell.x + groupColumn - strip.left;
    }
}

void StripJoin::readAhead(const PieceAt& next)
{
    try {
        read(next.strip, next.input, ahead_);
    } catch (...) {
        aheadFailure_ = std::current_exception();
    }
    aheadRead_ = true;
}

void StripJoin::copy(OutputStrip& target, const InputPiece& piece, const Strip& strip)
{
    if (!copyConverts(target.bitmap(), piece.pixels)) {
        copyPicture(target.bitmap(), piece.x, 0, piece.pixels);
        return;
    }
    // Converting pixel by pixel costs more than reading the next piece: the second
    // thread reads it meanwhile, then takes its share of the rows.
    SharedCopy shared(target.bitmap(), piece.x, piece.pixels, request_.limits.sharePixels);
    worker_.start([this, &shared, next = pieceAfter(strip, piece.input)] {
        shared.copyWorkersShare();
        if (next)
            readAhead(*next);
        shared.copyRemainingShares();
    });
    std::exception_ptr failure;
    try {
        shared.copyOwnersShare();
        shared.copyRemainingShares();
    } catch (...) {
        failure = std::current_exception();
    }
    worker_.wait();
    if (failure)
        std::rethrow_exception(failure);
}

std::optional<StripJoin::PieceAt> StripJoin::pieceAfter(const Strip& strip, std::size_t input) const
{
    if (input + 1 < strip.endInput)
        return PieceAt{strip, input + 1};
    for (std::optional<Strip> next = plan_.next(strip); next; next = plan_.next(*next))
        if (next->firstInput < next->endInput)
            return PieceAt{*next, next->firstInput};
    return std::nullopt;
}

void StripJoin::reportProgress(const Strip& strip)
{
    // In inputs' worth of the picture's area: a band's rows are part of a row.
    areaDone_ += static_cast<std::uint64_t>(strip.rows()) * static_cast<std::uint64_t>(strip.band.width());
    const auto total = static_cast<unsigned __int128>(request_.list.count());
    const auto area = static_cast<unsigned __int128>(plan_.outputWidth()) *
                      static_cast<unsigned __int128>(plan_.outputHeight());
    host_.progress(static_cast<std::size_t>(total * areaDone_ / area), request_.list.count());
}

}  // namespace tessera
