/*
 * Has the picture loader read and scale the file, then copies the pixels into an image that owns
 * its memory.
 */
#include "ui/bitmap_image.h"

#include "bitmap/picture_loader.h"

namespace tessera {

QImage loadPreviewImage(const std::string& path, QSize size)
{
    Bitmap picture;
    loadPictureScaled(path, size.width(), size.height(), picture);
    if (!picture.hasRaster())
        return {};
    // The loader's pixels are 32 bits: blue, green, red, unused.
    QImage image(picture.width, picture.height, QImage::Format_RGB32);
    // QImage is null when its memory cannot be allocated; scanLine() would then have no rows to
    // give.
    if (image.isNull())
        return {};
    for (std::int32_t y = 0; y < picture.height; ++y) {
        const std::uint8_t* src = picture.row(y);
        auto* dst = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (std::int32_t x = 0; x < picture.width; ++x, src += 4)
            dst[x] = qRgb(src[2], src[1], src[0]);
    }
    return image;
}

}  // namespace tessera
