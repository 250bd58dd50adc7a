#include "core/strip_join.h"

#include <algorithm>
#include <cassert>
#include <limits>
#include <string>
#include <utility>

#include "bitmap/bmp_format.h"
#include "bitmap/bmp_writer.h"
#include "bitmap/errors.h"
#include "bitmap/output_bitmap.h"
#include "bitmap/pixel_copy.h"
#include "files/open_file_budget.h"
#include "palette/adaptive_palette.h"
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

bool quantizes(const JoinRequest& request, const Bitmap& formatted)
{
    const unsigned bits = bitsPerPixel(formatted.pixelFormat);
    if (bits == 0 || bits >= 24)
        return false;
    return request.dither || (request.palette == PaletteChoice::Adaptive && bits <= 8);
}

Bitmap composedFormat(const Bitmap& formatted, bool quantized)
{
    if (!quantized)
        return formatted;
    Bitmap b;
    setPixelFormat(b, PixelFormat::Bit24);
    return b;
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

}  // namespace

StripJoin::StripJoin(const JoinRequest& request, JoinHost& host, const Bitmap& formatted,
                     AtomicFile::Replace replace)
    : request_(request),
      host_(host),
      replace_(replace),
      formatted_(formatted),
      quantized_(quantizes(request, formatted)),
      dither_(quantized_ && request.dither),
      countsColors_(quantized_ && request.palette == PaletteChoice::Adaptive &&
                    bitsPerPixel(formatted.pixelFormat) <= 8),
      composed_(composedFormat(formatted, quantized_)),
      shape_(outputShape(formatted, sheetLayout(request))),
      plan_(sheetLayout(request), request.limits.stripBytes, inputsThatMayStayOpen(request.limits.openInputs),
            fileBitCount(shape_)),
      placed_(inReadingOrder(request.list, plan_.layout())),
      pieces_(plan_.layout().readsInOrder() ? request.list : placed_, plan_),
      strips_(composed_, plan_, request.fill),
      quantizedStrips_(formatted_, plan_, request.fill)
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

    if (countsColors_)
        countColors();
    if (quantized_)
        quantizer_.emplace(formatted_.pixelFormat, shape_.colorTable, plan_.outputWidth(), dither_,
                           countsColors_ ? RowQuantizer::kAdaptiveErrorLimit : RowQuantizer::kNoErrorLimit,
                           request_.limits.errorRowBytes);
    file_.emplace(shape_, countsColors_ ? TableLength::AsGiven : TableLength::Full,
                  request_.topDown ? RowOrder::TopDown : RowOrder::BottomUp);
    file_->open(request_.outputPath, replace_);
    composeAll();
    file_->commit();
}

// The first pass: the picture composed strip by strip as for the output, its colours
// counted, and the table chosen from them. The output file is made only afterwards.
void StripJoin::countColors()
{
    passes_ = 2;
    census_.emplace();
    composeAll();
    const std::size_t entries = adaptivePaletteSize(formatted_.pixelFormat);
    shape_.colorTable = chooseAdaptivePalette(*census_, entries,
                                              request_.dither ? PaletteUse::Dithered : PaletteUse::Plain);
    // A table that holds every colour leaves no error to diffuse: the pixels are
    // written as they are, found by the exact search.
    dither_ = request_.dither && !fitsExactly(*census_, entries);
    census_.reset();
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
                              static_cast<std::int32_t>(plan_.stripRows(strip.band)), fill_);
}

void StripJoin::compose(const Strip& strip)
{
    OutputStrip& target = strips_.forStrip(strip);
    target.useRows(static_cast<std::int32_t>(strip.rows()));
    // Once the output has failed, the inputs are only read, for their failures.
    const bool composing = !file_ || !file_->failed();
    std::int64_t coveredTo = 0;
    const auto fill = [&](std::int64_t x0, std::int64_t x1) { target.fill(x0, x1); };
    for (std::size_t input = strip.firstInput; input < strip.endInput; ++input) {
        const InputPiece& piece = pieces_.take(strip, input);
        if (!composing)
            continue;
        fill(coveredTo, piece.cellLeft);
        // The cell takes the tile's rectangle from the input's top-left corner: an
        // input smaller than that (replaced since it was listed) leaves the fill behind.
        if (!piece.fillsCell)
            fill(piece.cellLeft, piece.cellRight);
        if (piece.read)
            copy(target, piece, strip);
        coveredTo = piece.cellRight;
    }
    if (!composing)
        return;
    fill(coveredTo, strip.width());
    if (census_) {
        const Bitmap& b = target.bitmap();
        for (std::int32_t y = 0; y < b.height; ++y)
            census_->addBgr(b.row(y), static_cast<std::size_t>(b.width));
        return;
    }
    const bool banded = strip.band.left > 0 || strip.band.right < plan_.outputWidth();
    if (dither_ && quantizer_ && banded) {
        park(strip, target);
        if (strip.endsBand() && strip.band.right == plan_.outputWidth())
            unpark(strip);
        return;
    }
    file_->write(strip, quantizer_ ? quantize(strip, target) : target);
}

void StripJoin::park(const Strip& strip, const OutputStrip& composed)
{
    const auto width = static_cast<std::uint64_t>(plan_.outputWidth());
    if (!parked_)
        parked_.emplace(width * static_cast<std::uint64_t>(request_.fields.tileHeight) * 3);
    const Bitmap& b = composed.bitmap();
    for (std::int32_t y = 0; y < b.height; ++y) {
        const auto row = static_cast<std::uint64_t>(strip.top + y - strip.tileTop);
        parked_->write((row * width + static_cast<std::uint64_t>(strip.left)) * 3, b.row(y),
                       static_cast<std::size_t>(b.width) * 3);
    }
}

// The parked row of tiles, a row segment at a time, the bottom row first.
void StripJoin::unpark(const Strip& last)
{
    const std::int64_t width = plan_.outputWidth();
    const Band whole{0, width, last.band.firstInput, last.band.endInput};
    const std::int64_t segment = plan_.segmentWidth(whole);
    const std::int64_t tileBottom = std::min(last.tileTop + request_.fields.tileHeight, plan_.outputHeight());
    for (std::int64_t y = tileBottom; y-- > last.tileTop;)
        for (std::int64_t x = 0; x < width; x += segment) {
            Strip row;
            row.top = y;
            row.bottom = y + 1;
            row.left = x;
            row.right = std::min(x + segment, width);
            row.tileTop = last.tileTop;
            row.section = last.section;
            row.band = whole;
            OutputStrip& composed = strips_.forStrip(row);
            composed.useRows(1);
            parked_->read((static_cast<std::uint64_t>(y - last.tileTop) * static_cast<std::uint64_t>(width) +
                           static_cast<std::uint64_t>(x)) * 3,
                          composed.bitmap().row(0), static_cast<std::size_t>(row.width()) * 3);
            file_->write(row, quantize(row, composed));
        }
}

// The strip's rows handed to the quantizer in file order, the bottom row first.
const OutputStrip& StripJoin::quantize(const Strip& strip, const OutputStrip& composed)
{
    OutputStrip& target = quantizedStrips_.forStrip(strip);
    const auto rows = static_cast<std::int32_t>(strip.rows());
    target.useRows(rows);
    const Bitmap& from = composed.bitmap();
    Bitmap& to = target.bitmap();
    for (std::int32_t y = rows; y-- > 0;)
        quantizer_->convert(from.row(y), strip.left, strip.width(), to.row(y), 0);
    // An entry given for the fill is the fill exactly, whatever the quantizer made of
    // its colour.
    if (request_.fill.index) {
        plan_.gaps(strip, fillSpans_);
        for (const auto& [x0, x1] : fillSpans_)
            target.fill(x0, x1);
    }
    return target;
}

void StripJoin::copy(OutputStrip& target, const InputPiece& piece, const Strip& strip)
{
    const auto pixels = static_cast<std::int64_t>(piece.pixels.width) * piece.pixels.height;
    if (!copyConverts(target.bitmap(), piece.pixels) || pixels < request_.limits.sharedFromPixels) {
        copyPicture(target.bitmap(), piece.x, 0, piece.pixels);
        return;
    }
    // Converting a large piece pixel by pixel costs more than reading the next one: the
    // second thread reads it meanwhile, then takes its share of the rows.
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
                      static_cast<unsigned __int128>(plan_.outputHeight()) * static_cast<unsigned>(passes_);
    host_.progress(static_cast<std::size_t>(total * areaDone_ / area), request_.list.count());
}

}  // namespace tessera
