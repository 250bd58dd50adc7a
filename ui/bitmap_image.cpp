#include "ui/bitmap_image.h"

#include <cstring>

#include "bitmap/pixel_copy.h"

namespace tessera {

QImage toQImage(const Bitmap& bitmap)
{
    if (!bitmap.hasRaster() || bitmap.width <= 0 || bitmap.height <= 0)
        return {};
    // The copy already knows every depth, table and mask layout; let it convert
    // into 32 bits per pixel (B, G, R, unused) and take the rows from there.
    Bitmap bgr;
    bgr.setPixelFormat(PixelFormat::Bit32);
    bgr.setWidth(bitmap.width);
    bgr.setHeight(bitmap.height);
    copyPicture(bgr, 0, 0, bitmap);

    QImage image(bitmap.width, bitmap.height, QImage::Format_RGB32);
    if (image.isNull())
        return {};
    for (std::int32_t y = 0; y < bitmap.height; ++y) {
        const std::uint8_t* src = bgr.row(y);
        auto* dst = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (std::int32_t x = 0; x < bitmap.width; ++x, src += 4)
            dst[x] = qRgb(src[2], src[1], src[0]);
    }
    return image;
}

}  // namespace tessera
