// The preview's bridge from a picture file, of any kind and size, to a Qt image.
#pragma once

#include <QImage>
#include <QSize>

#include <string>

namespace tessera {

// The picture loader's picture of `path`, shrunk to fit `size` (the preview's frame
// in device pixels) and no larger than the picture itself: an opaque 32-bit image,
// the top row first. A picture without pixels gives a null image. Raises the
// picture loader's failures.
QImage loadPreviewImage(const std::string& path, QSize size);

}  // namespace tessera
