// Palettes given as files: the colours a user hands a join, in the file's own order.
// JASC-PAL, RIFF PAL, GIMP GPL and Adobe ACT files are told apart by their bytes,
// not by their names, and so is a BMP, whose colour table is the palette.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "bitmap/bitmap.h"

namespace tessera {

// A file that is no palette, or a broken one. what() says why in a few English words
// ("line 4: expected three numbers from 0 to 255"), for the command line to show
// beside the option and the file.
class PaletteFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct PaletteFile {
    std::vector<RgbQuad> entries;  // as many as the file holds, even past 256
    // The entry the file marks as transparent (a 772-byte Adobe ACT can), if any.
    std::optional<std::size_t> transparentIndex;
};

// Text and binary palettes are small; a larger file is refused before it is read, so
// that a wrong path costs no memory. A BMP's table is read from its headers alone,
// whatever the size of its pixels.
inline constexpr std::uint64_t kMaxPaletteFileBytes = std::uint64_t{1} << 20;

// The palette held in `bytes`: a whole JASC-PAL, RIFF PAL, GIMP GPL or Adobe ACT file
// (768 bytes, or 772 with a count and a transparent index). PaletteFileError otherwise.
PaletteFile parsePaletteFile(std::span<const std::uint8_t> bytes);

// The palette of the file at `path`: one of the above, or the colour table of a BMP.
// EFOpenError when it cannot be opened, the reader's failure for a broken BMP (both
// marked with the file), PaletteFileError for anything else.
PaletteFile readPaletteFile(const std::string& path);

}  // namespace tessera
