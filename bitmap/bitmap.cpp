// The bits per pixel of each pixel format.
#include "bitmap/bitmap.h"

namespace tessera {

unsigned bitsPerPixel(PixelFormat format)
{
    switch (format) {
    case PixelFormat::Bit1: return 1;
    case PixelFormat::Bit4: return 4;
    case PixelFormat::Bit8: return 8;
    case PixelFormat::Bit15:
    case PixelFormat::Bit16: return 16;
    case PixelFormat::Bit24: return 24;
    case PixelFormat::Bit32: return 32;
    case PixelFormat::Device:
    case PixelFormat::Custom: return 0;
    }
    return 0;
}

}  // namespace tessera
