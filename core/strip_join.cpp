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
#include "core/adaptive_palette.h"
#include "core/shared_copy.h"

namespace tessera {

namespace {

// Strips whose bytes need the writer's care (pixels packed below a byte) go to the
// file through a buffer of about this size.
constexpr std::uint64_t kFileChunkBytes = std::uint64_t{1} << 18;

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
    b.setPixelFormat(PixelFormat::Bit24);
    return b;
}

}  // namespace

StripJoin::StripJoin(const JoinRequest& request, JoinHost& host, const Bitmap& formatted,
                     AtomicFile::Replace replace)
    : request_(request),
      host_(host),
      replace_(replace),
      formatted_(formatted),
      quantized_(quantizes(request, formatted)),
      countsColors_(quantized_ && request.palette == PaletteChoice::Adaptive && bitsPerPixel(formatted.pixelFormat) <= 8),
      composed_(composedFormat(formatted, quantized_)),
      shape_(outputShape(formatted, request.fields)),
      plan_(request.list.count(), request.wrap, request.fields, request.limits.stripBytes),
      readers_(request.list, request.limits.openInputs)
{
}

void StripJoin::run()
{
    // The strips are fresh memory, which costs more to touch for the first time than
    // to fill: the second thread makes them while this one opens the inputs.
    worker_.start([this] { makeStrips(); });
    std::exception_ptr inputFailure;
    try {
        readers_.openEvery();
    } catch (...) {
        inputFailure = std::current_exception();
    }
    worker_.wait();  // a strip that cannot be made fails first, as it did before any input was read
    if (inputFailure)
        std::rethrow_exception(inputFailure);

    if (countsColors_)
        countColors();
    if (quantized_)
        quantizer_.emplace(formatted_, shape_.colorTable, plan_, request_.dither,
                           countsColors_ ? RowQuantizer::kAdaptiveErrorLimit : RowQuantizer::kNoErrorLimit,
                           request_.limits.errorRowBytes);
    header_ = bitmapFileHeader(shape_, tableLength_);
    output_.open(request_.outputPath, bitmapFileSize(shape_, tableLength_), replace_);
    output_.writeAt(0, header_);
    composeAll();
    output_.commit();
}

// The first pass: the picture composed strip by strip as for the output, its colours
// counted, and the table chosen from them. The output file is made only afterwards.
void StripJoin::countColors()
{
    passes_ = 2;
    census_.emplace();
    composeAll();
    shape_.colorTable = chooseAdaptivePalette(*census_, adaptivePaletteSize(formatted_.pixelFormat),
                                              request_.dither ? PaletteUse::Dithered : PaletteUse::Plain);
    tableLength_ = TableLength::AsGiven;
    census_.reset();
}

void StripJoin::composeAll()
{
    for (std::optional<Strip> strip = plan_.first(); strip; strip = plan_.next(*strip)) {
        compose(*strip);
        if (strip->endsRowOfTiles(plan_.outputWidth()))
            readers_.close(strip->rowFirstInput, strip->rowEndInput);
        if (strip->endsRowOfStrips(plan_.outputWidth()))
            reportProgress(*strip);
    }
}

void StripJoin::makeStrips()
{
    const auto rows = static_cast<std::int32_t>(plan_.stripRows());
    const std::int64_t width = plan_.outputWidth();
    const std::int64_t segment = plan_.segmentWidth();
    strip_.emplace(composed_, static_cast<std::int32_t>(segment), rows);
    const std::int64_t lastSegment = width - (width - 1) / segment * segment;
    if (lastSegment != segment)
        lastSegment_.emplace(composed_, static_cast<std::int32_t>(lastSegment), rows);
    // A quantized strip is written from the output's format, which packs pixels below
    // a byte or clears bits at 15 bits: always through the writer's buffer.
    const OutputStrip written(formatted_, static_cast<std::int32_t>(segment), 1);
    if (!written.holdsFileBytes() || quantized_) {
        const std::size_t rowBytes = written.bitmap().rowBytes;
        fileChunkRows_ = static_cast<std::int32_t>(std::clamp<std::uint64_t>(kFileChunkBytes / rowBytes, 1, rows));
        resizeFresh(fileBytes_, rowBytes * static_cast<std::size_t>(fileChunkRows_));
    }
}

OutputStrip& StripJoin::stripFor(const Strip& strip)
{
    return strip.width() == plan_.segmentWidth() ? *strip_ : *lastSegment_;
}

void StripJoin::compose(const Strip& strip)
{
    OutputStrip& target = stripFor(strip);
    target.useRows(static_cast<std::int32_t>(strip.rows()));
    // Once the output has failed, the inputs are only read, for their failures.
    const bool composing = !output_.failed();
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
    if (census_) {
        const Bitmap& b = target.bitmap();
        for (std::int32_t y = 0; y < b.height; ++y)
            census_->addBgr(b.row(y), static_cast<std::size_t>(b.width));
        return;
    }
    write(strip, quantizer_ ? quantizer_->quantize(target, strip) : target);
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
    if (!readers_.keepsOpen(strip.rowEndInput - strip.rowFirstInput))
        readers_.close(input);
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

void StripJoin::write(const Strip& strip, const OutputStrip& composed)
{
    const Bitmap& bitmap = composed.bitmap();
    const std::uint64_t fileRowBytes = stride(static_cast<std::uint64_t>(plan_.outputWidth()), bitmap.bitCount);
    // Each row of a segment is its own stretch of the file; whole rows are one stretch.
    const bool wholeRows = strip.left == 0 && strip.endsRowOfStrips(plan_.outputWidth());
    const std::uint64_t rowOffset = static_cast<std::uint64_t>(strip.left) * bitmap.bitCount / 8;
    const std::int32_t rows = bitmap.height;
    const bool holdsFileBytes = composed.holdsFileBytes() && !quantizer_;
    // Strip rows [end - n, end) go to the file lowest first; the file's first row is
    // the picture's bottom row.
    for (std::int32_t end = rows; end > 0;) {
        const std::int32_t n = !wholeRows ? 1 : holdsFileBytes ? end : std::min(fileChunkRows_, end);
        const std::uint8_t* bytes = nullptr;
        if (holdsFileBytes) {
            bytes = bitmap.row(end - 1);
        } else {
            fileRows(bitmap, end - n, n, fileBytes_.data());
            bytes = fileBytes_.data();
        }
        const auto fileRow = static_cast<std::uint64_t>(plan_.outputHeight() - strip.top - end);
        output_.writeAt(header_.size() + fileRow * fileRowBytes + rowOffset,
                        {bytes, static_cast<std::size_t>(n) * bitmap.rowBytes});
        end -= n;
    }
}

void StripJoin::reportProgress(const Strip& strip)
{
    rowsDone_ += strip.rows();
    const std::size_t total = request_.list.count();
    host_.progress(static_cast<std::size_t>(total * static_cast<std::uint64_t>(rowsDone_) /
                                            static_cast<std::uint64_t>(passes_ * plan_.outputHeight())),
                   total);
}

}  // namespace tessera
