// Reading a BMP file shrunk to fit a size, a strip at a time: what a preview needs
// of a picture that may be far larger than memory.
#pragma once

#include <cstdint>
#include <string>

#include "bitmap/bitmap.h"

namespace tessera {

// `target` becomes the picture of `path` as a 32-bit bitmap of at most width x height
// pixels (both at least 1): a longer side is shrunk to the bound by area averaging,
// a side within it kept pixel for pixel. Only a strip of the file is in memory at
// once. Fails as LoadBitmapFile fails and leaves `target` as it was; a 0-byte file
// gives an empty bitmap.
void loadBitmapFileScaled(const std::string& path, std::int32_t width, std::int32_t height, Bitmap& target);

}  // namespace tessera
