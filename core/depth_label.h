#pragma once

#include <string>

#include "bitmap/bitmap.h"

namespace tessera {

// The fourth column of the file list. The labels of 1, 4 and 8 bits start with a
// space so that every numeric label is five characters and byte order is depth order.
std::string depthLabel(PixelFormat format);

}  // namespace tessera
