#include "core/strip_join.h"

#include <algorithm>
#include <cassert>
#include <limits>
#include <string>
#include <utility>

#include "bitmap/bmp_format.h"
#include "bitmap/bmp_writer.h"
#include "bitmap/errors.h"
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
      pieces_(request.list, plan_),
      strips_(formatted_, plan_),
      file_(shape_)
{
}

void StripJoin::run()
{
    // The strips are fresh memory, which costs more to touch for the first time than
    // to fill: the second thread makes them while this one opens the inputs.
    worker_.start([&strips = strips_, first = plan_.first()] { strips.forStrip(first); });
    std::exception_ptr inputFailure;
    try {
        pieces_.openEvery(plan_.first().band);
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
            pieces_.close(strip->band);
        if (strip->endsBandRow())
            reportProgress(*strip);
    }
    file_.commit();
}

OutputStrip& StripJoin::Strips::forStrip(const Strip& strip)
{
    constexpr std::size_t kKept = 3;
    const auto fits = [&](const OutputStrip& s) {
        return s.bitmap().width == strip.width() && s.capacity() >= strip.rows();
    };
    const auto found = std::ranges::find_if(made_, fits);
    if (found != made_.end())
        return *found;
    if (made_.size() == kKept)
        made_.erase(made_.begin());
    return made_.emplace_back(formatted_, static_cast<std::int32_t>(strip.width()),
                              static_cast<std::int32_t>(plan_.stripRows(strip.band)));
}

void StripJoin::compose(const Strip& strip)
{
    OutputStrip& target = strips_.forStrip(strip);
    target.useRows(static_cast<std::int32_t>(strip.rows()));
    // Once the output has failed, the inputs are only read, for their failures.
    const bool composing = !file_.failed();
    std::int64_t coveredTo = 0;
    for (std::size_t input = strip.firstInput; input < strip.endInput; ++input) {
        const InputPiece& piece = pieces_.take(strip, input);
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

void StripJoin::copy(OutputStrip& target, const InputPiece& piece, const Strip& strip)
{
    if (!copyConverts(target.bitmap(), piece.pixels)) {
        copyPicture(target.bitmap(), piece.x, 0, piece.pixels);
        return;
    }
    // Converting pixel by pixel costs more than reading the next piece: the second
    // thread reads it meanwhile, then takes its share of the rows.
    SharedCopy shared(target.bitmap(), piece.x, piece.pixels, request_.limits.sharePixels);
    ReadAhead* next = pieces_.readAheadAfter(strip, piece.input);
    worker_.start([&shared, next] {
        shared.copyWorkersShare();
        if (next)
            next->run();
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
