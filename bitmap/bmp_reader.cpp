#include "bitmap/bmp_reader.h"

#include <new>
#include <utility>

#include "bitmap/bmp_layout.h"
#include "bitmap/errors.h"
#include "bitmap/memory_source.h"
#include "bitmap/raster_memory.h"
#include "bitmap/stored_row_reader.h"

namespace tessera {
namespace {

// Rasters larger than this are handed back rather than kept for the next read.
constexpr std::size_t kKeptScratchBytes = 64u << 20;

// The raster a read fills before it takes the place of the target's, kept for the next
// read: a join reads thousands of files of one size, and after the first two reads the
// target's old raster and this one simply trade places.
Raster& scratchRaster()
{
    thread_local Raster raster;
    return raster;
}

void readInto(std::unique_ptr<ByteSource> source, Bitmap& target)
{
    StoredRowReader rows(std::move(source));
    const Bitmap& shape = rows.shape();
    if (shape.width == 0) {  // an empty file
        target = Bitmap{};
        return;
    }
    // Growing the table's capacity changes nothing the target shows, and leaves no
    // allocation to fail once the target has taken the new raster.
    try {
        target.colourTable.reserve(256);
    } catch (const std::bad_alloc&) {
        fail(Reason::OutOfMemory);
    }
    auto& raster = scratchRaster();
    resizeForReading(raster, shape.rowBytes * static_cast<std::size_t>(shape.height));
    rows.read(0, shape.height, 0, shape.width, raster.data(), static_cast<std::ptrdiff_t>(shape.rowBytes));

    // Nothing can fail from here on.
    std::swap(target.raster, raster);
    if (raster.capacity() > kKeptScratchBytes)
        raster = {};
    target.takeShapeOf(shape);
}

BitmapHeader headerOf(const BmpLayout& l)
{
    return {l.width, l.height, l.pixelFormat};
}

}  // namespace

void readBitmap(std::span<const std::uint8_t> data, Bitmap& target)
{
    readInto(std::make_unique<MemorySource>(data), target);
}

void readBitmapFrom(std::unique_ptr<ByteSource> source, Bitmap& target)
{
    readInto(std::move(source), target);
}

BitmapHeader probeBitmap(const ByteSource& source)
{
    return headerOf(readLayout(source));
}

}  // namespace tessera
