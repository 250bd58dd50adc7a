// Reading Windows BMP files.
//
// The file, all numbers little-endian:
//
//   offset  size  BITMAPFILEHEADER
//        0     2  bfType       "BM"
//        2     4  bfSize       not used
//        6     4  bfReserved1/2 not used
//       10     4  bfOffBits    not used: the pixels follow the colour table directly
//
//   offset  size  BITMAPINFOHEADER (biSize 40; 108 and 124 extend it, masks at 54..65)
//       14     4  biSize
//       18     4  biWidth      signed
//       22     4  biHeight     signed; negative: rows stored top row first
//       26     2  biPlanes     must be 1
//       28     2  biBitCount
//       30     4  biCompression  BI_RGB, BI_RLE8, BI_RLE4 or BI_BITFIELDS
//       34     4  biSizeImage  bytes of pixel data; 0 means stride × |height|
//       38     8  biX/YPelsPerMeter  not used
//       46     4  biClrUsed    colour-table entries; 0 means 2, 16, 256 for 1, 4, 8 bits
//       50     4  biClrImportant  not used
//
//   BITMAPCOREHEADER (bcSize 12): bcWidth, bcHeight (both unsigned 16-bit, so always
//   bottom-up), bcPlanes, bcBitCount; its table entries are 3 bytes (B, G, R).
//
// After the header: three 32-bit masks (red, green, blue) when the header is exactly
// 40 bytes and the pixels are 16 or 32 bits in BI_BITFIELDS form; then the colour
// table of 4-byte entries B, G, R, 0; then the rows, each padded to 4 bytes (see
// stride()), bottom row first unless the height is negative. At 1 and 4 bits the
// leftmost pixel is in the high bits of a byte; 16-bit pixels are little-endian
// words, x1r5g5b5 without masks; 24-bit pixels are B, G, R; 32-bit pixels B, G, R, x.
//
// Run-length data (BI_RLE8, BI_RLE4) is a sequence of byte pairs (n, v):
//   n > 0      n pixels of index v (RLE4: the two nibbles of v alternate, high first)
//   0, 0       end of the row
//   0, 1       end of the picture
//   0, 2       a delta: the next two bytes move right and up
//   0, k >= 3  k literal indices follow (RLE4: k nibbles), padded to a 16-bit boundary
// The reader decodes it through the colour table into a device raster, since the
// indices alone say nothing once runs have been expanded into it.
#include "bitmap/bmp_reader.h"

#include <new>
#include <utility>

#include "bitmap/bmp_layout.h"
#include "bitmap/errors.h"
#include "bitmap/fresh_memory.h"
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

void readInto(ByteSource source, Bitmap& target)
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
        target.colorTable.reserve(256);
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory(std::string(messages::kOutOfMemory));
    }
    auto& raster = scratchRaster();
    resizeForReading(raster, shape.rowBytes * static_cast<std::size_t>(shape.height));
    rows.read(0, shape.height, 0, shape.width, raster.data(), static_cast<std::ptrdiff_t>(shape.rowBytes));

    // Nothing can fail from here on.
    std::swap(target.raster, raster);
    if (raster.capacity() > kKeptScratchBytes)
        raster = {};
    assignShape(target, shape);
}

BitmapHeader headerOf(const BmpLayout& l)
{
    return {l.width, l.height, l.pixelFormat};
}

}  // namespace

void readBitmap(std::span<const std::uint8_t> data, Bitmap& target)
{
    readInto(ByteSource::ofMemory(data), target);
}

void LoadBitmapFile(const std::string& path, Bitmap& target)
{
    readInto(ByteSource::openFile(path), target);
}

BitmapHeader probeBitmap(std::span<const std::uint8_t> prefix, std::uint64_t fileSize)
{
    return headerOf(parseLayout(prefix, fileSize));
}

BitmapHeader probeBitmapFile(const std::string& path)
{
    return headerOf(readLayout(ByteSource::openFile(path)));
}

}  // namespace tessera
