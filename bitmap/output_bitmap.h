// The output bitmap's life: formatted while empty, then sized. Setting the height
// (after the width) creates a white, bottom-up raster once both are nonzero; a later
// size or format keeps what the picture showed, as the platform's bitmap does.
#pragma once

#include <cstdint>

#include "bitmap/bitmap.h"

namespace tessera {

// Gives `bitmap` the layout of `format`: bits per pixel, the format's colour table or
// masks. A raster already there is converted into it. EInvalidGraphic for Custom, which
// names no one layout.
void setPixelFormat(Bitmap& bitmap, PixelFormat format);

// A new white raster of the new size holding what the old one showed in its top-left
// corner. EOutOfResources when the raster cannot be made or its file would not fit a
// BMP's 32-bit size fields.
void setWidth(Bitmap& bitmap, std::int32_t width);
void setHeight(Bitmap& bitmap, std::int32_t height);

}  // namespace tessera
