/*
 * Serves strips of a BMP: both constructors wrap their input in a StoredRowReader, and the two
 * public row calls meet in read(), differing only in the row order of the strip. read() checks the
 * request, gives the strip the picture's shape cut to the rows and columns asked for, then has the
 * stored rows read straight into its raster. Picture rows count from the top, stored rows from the
 * start of the file's data.
 */
#include "bitmap/bitmap_row_reader.h"

#include <stdexcept>

#include "bitmap/errors.h"
#include "bitmap/memory_source.h"
#include "bitmap/raster_memory.h"
#include "bitmap/stored_row_reader.h"

namespace tessera {

// A row read in segments goes on from where the last one stopped.
static_assert(BitmapRowReader::kColumnAlignment <= RunLengthDecoder::kResumeSlack);

struct BitmapRowReader::State {
    StoredRowReader rows;
    std::string path;  // the file's, for its failures; empty for a BMP in memory
};

// State is built inside forInput so that a failure in the headers is tied to the path, as one in
// read() is.
BitmapRowReader::BitmapRowReader(std::unique_ptr<ByteSource> source, const std::string& path)
    : state_(forInput(path, [&] { return std::make_unique<State>(State{StoredRowReader(std::move(source)), path}); }))
{
}

BitmapRowReader::BitmapRowReader(std::span<const std::uint8_t> bytes)
    : state_(std::make_unique<State>(State{StoredRowReader(std::make_unique<MemorySource>(bytes)), {}}))
{
}

// Defaulted here, where State is complete, as unique_ptr needs to delete it.
BitmapRowReader::~BitmapRowReader() = default;
BitmapRowReader::BitmapRowReader(BitmapRowReader&&) noexcept = default;
BitmapRowReader& BitmapRowReader::operator=(BitmapRowReader&&) noexcept = default;

const Bitmap& BitmapRowReader::shape() const
{
    return state_->rows.shape();
}

bool BitmapRowReader::readRunLengthAsIndices()
{
    return state_->rows.decodeRunLengthToIndices();
}

bool BitmapRowReader::sourceUnchanged() const
{
    return state_->rows.sourceUnchanged();
}

void BitmapRowReader::readRows(std::int32_t firstRow, std::int32_t count, std::int64_t x0, std::int64_t x1,
                               Bitmap& strip)
{
    read(firstRow, count, x0, x1, strip, false);
}

void BitmapRowReader::readRowsInFileOrder(std::int32_t firstRow, std::int32_t count, std::int64_t x0,
                                          std::int64_t x1, Bitmap& strip)
{
    read(firstRow, count, x0, x1, strip, true);
}

void BitmapRowReader::read(std::int32_t firstRow, std::int32_t count, std::int64_t x0, std::int64_t x1,
                           Bitmap& strip, bool fileOrder)
{
    const Bitmap& picture = shape();
    // Subtracting count, already known not to be negative, keeps the test from overflowing as
    // firstRow + count could.
    if (firstRow < 0 || count < 0 || firstRow > picture.height - count || x0 < 0 || x0 > x1 ||
        x1 > picture.width || x0 % kColumnAlignment != 0)
        throw std::invalid_argument("BitmapRowReader::readRows: rows or columns outside the picture");
    const std::size_t rowBytes = state_->rows.stripRowBytes(x0, x1);
    resizeForReading(strip.raster, rowBytes * static_cast<std::size_t>(count));
    // Copies the whole picture's size and row bytes too, so the strip's own values must be set
    // after it.
    strip.takeShapeOf(picture);
    strip.width = static_cast<std::int32_t>(x1 - x0);
    strip.height = count;
    strip.topDown = picture.topDown || !fileOrder;
    // True only for a bottom-up file whose strip is wanted top-down.
    const bool turned = strip.topDown != picture.topDown;
    strip.rowBytes = rowBytes;
    // The depths differ when run-length rows come as indices; the strip must then describe those
    // instead of 32-bit pixels.
    if (state_->rows.rowBitCount() != picture.bitCount) {
        strip.bitCount = state_->rows.rowBitCount();
        strip.kind = RasterKind::Independent;
        strip.pixelFormat = strip.bitCount == 4 ? PixelFormat::Bit4 : PixelFormat::Bit8;
    }
    // With count 0, the turned start below would lie before the buffer.
    if (strip.raster.empty())
        return;
    // Stored rows are read in file order; in a bottom-up file that is the strip's
    // last row first, which a top-down strip holds last.
    const auto step = static_cast<std::ptrdiff_t>(rowBytes);
    // Bottom-up, height 100, rows 10 to 14: firstStored is 100 - 10 - 5 = 85, which is picture row
    // 14.
    const std::int64_t firstStored = picture.topDown ? firstRow : picture.height - firstRow - count;
    forInput(state_->path, [&] {
        if (turned)
            state_->rows.read(firstStored, count, x0, x1, strip.raster.data() + (count - 1) * step, -step);
        else
            state_->rows.read(firstStored, count, x0, x1, strip.raster.data(), step);
    });
}

}  // namespace tessera
