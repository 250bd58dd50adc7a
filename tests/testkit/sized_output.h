// An output bitmap as the join makes it: formatted (unless Device), then sized.
#pragma once

#include <cstdint>

#include "bitmap/bitmap.h"
#include "bitmap/output_bitmap.h"

namespace tessera::testkit {

inline Bitmap sizedOutput(PixelFormat format, std::int32_t width, std::int32_t height)
{
    Bitmap b;
    if (format != PixelFormat::Device)
        setPixelFormat(b, format);
    setWidth(b, width);
    setHeight(b, height);
    return b;
}

}  // namespace tessera::testkit
