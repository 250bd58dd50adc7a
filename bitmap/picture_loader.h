// The picture loader: chooses a reader by the file name's extension.
#pragma once

#include <string>

#include "bitmap/bitmap.h"

namespace tessera {

// ".bmp" goes to the bitmap reader; icons and metafiles are recognised by name and
// refused (no reader for them here); any other extension is refused by name.
void LoadPicture(const std::string& path, Bitmap& target);

}  // namespace tessera
