#include "bitmap/output_bitmap.h"

#include <utility>

#include "bitmap/bmp_format.h"
#include "bitmap/bmp_writer.h"
#include "bitmap/errors.h"
#include "bitmap/palettes.h"
#include "bitmap/pixel_copy.h"
#include "bitmap/raster_memory.h"

namespace tessera {
namespace {

// A new white raster of `width` x `height` in the bitmap's layout, holding what the old
// raster showed in its top-left corner (as the platform keeps a picture when resized).
void makeRaster(Bitmap& b, std::int32_t width, std::int32_t height)
{
    if (width < 0 || height < 0)
        fail(Reason::OutputTooLarge);
    Bitmap next;
    next.takeShapeOf(b);
    next.width = width;
    next.height = height;
    next.topDown = false;
    next.rowBytes = 0;
    if (width > 0 && height > 0) {
        if (next.bitCount == 0) {  // never given a format: the display's raster
            next.kind = RasterKind::Device;
            next.bitCount = 32;
            next.compression = BI_RGB;
        }
        // Checked before anything is allocated: the whole file must fit the format's
        // 32-bit size fields, or it could not be written correctly. (Its size cannot
        // overflow 64 bits: a stride is below 2^34 bytes, a height below 2^31 rows.)
        if (!fitsBmpFile(next))
            fail(Reason::OutputTooLarge);
        // One white row, repeated.
        Bitmap white = next;
        white.height = 1;
        white.rowBytes = static_cast<std::size_t>(stride(static_cast<std::uint64_t>(width), next.bitCount));
        white.raster = zeroRaster(white.rowBytes);
        fillPicture(white, 0xFFFFFF);
        next.raster = repeatedRows(white.raster, static_cast<std::size_t>(height));
        next.rowBytes = white.rowBytes;
        copyPicture(next, 0, 0, b);
    }
    b = std::move(next);
}

}  // namespace

void setPixelFormat(Bitmap& bitmap, PixelFormat format)
{
    if (format == PixelFormat::Custom)
        fail(Reason::FormatWithoutLayout);
    Bitmap next;
    next.pixelFormat = format;
    next.width = bitmap.width;
    next.height = bitmap.height;
    if (format != PixelFormat::Device) {
        next.kind = RasterKind::Independent;
        next.bitCount = bitsPerPixel(format);
    }
    switch (format) {
    case PixelFormat::Bit1:
        next.colourTable.assign(monochromePalette().begin(), monochromePalette().end());
        break;
    case PixelFormat::Bit4:
        next.colourTable.assign(standardPalette16().begin(), standardPalette16().end());
        break;
    case PixelFormat::Bit8:
        next.colourTable.assign(halftonePalette256().begin(), halftonePalette256().end());
        break;
    case PixelFormat::Bit16:
        next.compression = BI_BITFIELDS;
        next.masks = kMasks565;
        break;
    default:
        break;
    }
    if (bitmap.hasRaster()) {
        // A picture already there is converted into the new format.
        makeRaster(next, bitmap.width, bitmap.height);
        copyPicture(next, 0, 0, bitmap);
    }
    bitmap = std::move(next);
}

void setWidth(Bitmap& bitmap, std::int32_t width)
{
    if (width != bitmap.width)
        makeRaster(bitmap, width, bitmap.height);
}

void setHeight(Bitmap& bitmap, std::int32_t height)
{
    if (height != bitmap.height)
        makeRaster(bitmap, bitmap.width, height);
}

}  // namespace tessera
