// The bitmap's own operations: the output bitmap's life (empty, then formatted, then
// sized with a white raster) and the bits per pixel of each format.
#include "bitmap/bitmap.h"

#include <algorithm>
#include <new>
#include <utility>

#include "bitmap/bmp_format.h"
#include "bitmap/bmp_writer.h"
#include "bitmap/errors.h"
#include "bitmap/palettes.h"
#include "bitmap/pixel_copy.h"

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
        if (bitmapFileSize(next) > kMaxBmpBytes)
            fail(Reason::OutputTooLarge);
        const auto rowBytes = stride(static_cast<std::uint64_t>(width), next.bitCount);
        // One white row, repeated: every byte of the raster is written once (fresh memory
        // costs most on its first touch, so no zero-filling first).
        Bitmap white = next;
        white.height = 1;
        white.rowBytes = static_cast<std::size_t>(rowBytes);
        try {
            white.raster.assign(white.rowBytes, 0);
            next.raster.reserve(static_cast<std::size_t>(rowBytes * static_cast<std::uint64_t>(height)));
        } catch (const std::bad_alloc&) {
            fail(Reason::OutputOutOfMemory);
        } catch (const std::length_error&) {
            fail(Reason::OutputOutOfMemory);
        }
        fillPicture(white, 0xFFFFFF);
        for (std::int32_t y = 0; y < height; ++y)
            next.raster.insert(next.raster.end(), white.raster.begin(), white.raster.end());
        next.rowBytes = white.rowBytes;
        copyPicture(next, 0, 0, b);
    }
    b = std::move(next);
}

}  // namespace

unsigned bitsPerPixel(PixelFormat format)
{
    switch (format) {
    case PixelFormat::Bit1: return 1;
    case PixelFormat::Bit4: return 4;
    case PixelFormat::Bit8: return 8;
    case PixelFormat::Bit15:
    case PixelFormat::Bit16: return 16;
    case PixelFormat::Bit24: return 24;
    case PixelFormat::Bit32: return 32;
    case PixelFormat::Device:
    case PixelFormat::Custom: return 0;
    }
    return 0;
}

void Bitmap::setPixelFormat(PixelFormat format)
{
    if (format == PixelFormat::Custom)
        fail(Reason::FormatWithoutLayout);
    Bitmap next;
    next.pixelFormat = format;
    next.width = width;
    next.height = height;
    if (format != PixelFormat::Device) {
        next.kind = RasterKind::Independent;
        next.bitCount = bitsPerPixel(format);
    }
    switch (format) {
    case PixelFormat::Bit1:
        next.colorTable.assign(monochromePalette().begin(), monochromePalette().end());
        break;
    case PixelFormat::Bit4:
        next.colorTable.assign(standardPalette16().begin(), standardPalette16().end());
        break;
    case PixelFormat::Bit8:
        next.colorTable.assign(halftonePalette256().begin(), halftonePalette256().end());
        break;
    case PixelFormat::Bit16:
        next.compression = BI_BITFIELDS;
        next.masks = kMasks565;
        break;
    default:
        break;
    }
    if (hasRaster()) {
        // A picture already there is converted into the new format.
        makeRaster(next, width, height);
        copyPicture(next, 0, 0, *this);
    }
    *this = std::move(next);
}

void Bitmap::setWidth(std::int32_t newWidth)
{
    if (newWidth == width)
        return;
    makeRaster(*this, newWidth, height);
}

void Bitmap::setHeight(std::int32_t newHeight)
{
    if (newHeight == height)
        return;
    makeRaster(*this, width, newHeight);
}

}  // namespace tessera
