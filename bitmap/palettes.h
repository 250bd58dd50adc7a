// The fixed colour tables of the indexed output formats.
#pragma once

#include <array>

#include "bitmap/bitmap.h"

namespace tessera {

const std::array<RgbQuad, 2>& monochromePalette();
const std::array<RgbQuad, 16>& standardPalette16();
const std::array<RgbQuad, 256>& halftonePalette256();

}  // namespace tessera
