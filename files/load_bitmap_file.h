// Reading a BMP file by its path: the file opened as a source for the readers.
#pragma once

#include <string>

#include "bitmap/bitmap.h"
#include "bitmap/bmp_reader.h"

namespace tessera {

// Opens `path` and reads it like readBitmapFrom. `target`'s buffers are reused, so a
// caller reading many files of one size allocates once. The file is closed on
// every path; a failure leaves `target` as it was.
void LoadBitmapFile(const std::string& path, Bitmap& target);

// Reports exactly what LoadBitmapFile would produce (size and pixel format), and
// raises exactly the failure it would raise, as probeBitmap does.
BitmapHeader probeBitmapFile(const std::string& path);

}  // namespace tessera
