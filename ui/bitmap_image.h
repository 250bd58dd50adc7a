// The preview's bridge from a bitmap in memory, of any kind, to a Qt image.
#pragma once

#include <QImage>

#include "bitmap/bitmap.h"

namespace tessera {

// An opaque 32-bit image of the bitmap's pixels, the top row first. A bitmap
// without a raster gives a null image.
QImage toQImage(const Bitmap& bitmap);

}  // namespace tessera
