// The picture loader: chooses a reader by the file name's extension.
#pragma once

#include <cstdint>
#include <string>

#include "bitmap/bitmap.h"

namespace tessera {

// ".bmp" goes to the bitmap reader, which gives the picture as loadBitmapFileScaled
// does: 32 bits per pixel, shrunk by area averaging to at most width x height, read a
// strip at a time. Icons and metafiles are recognised by name and refused (no reader
// for them here); any other extension is refused by name. A failure leaves `target`
// as it was.
void loadPictureScaled(const std::string& path, std::int32_t width, std::int32_t height, Bitmap& target);

}  // namespace tessera
