// What a BMP's headers say, validated: the one place where a header is judged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "bitmap/bitmap.h"
#include "bitmap/byte_source.h"

namespace tessera {

// Where a file's parts lie, how big its raster is and what it becomes.
struct BmpLayout {
    bool empty = false;  // a 0-byte file
    std::int32_t width = 0;
    std::int32_t height = 0;  // |biHeight|
    bool topDown = false;
    unsigned bitCount = 0;
    std::uint32_t compression = BI_RGB;
    ColorMasks masks;
    std::uint64_t tableOffset = 0;
    std::uint32_t tableEntries = 0;
    unsigned entrySize = 4;        // 3 after a core header
    std::uint64_t pixelOffset = 0;
    std::uint64_t pixelBytes = 0;  // what the file supplies of the pixel data
    bool runLength = false;
    unsigned rasterBitCount = 0;   // 32 for a run-length file's device raster
    std::size_t rowBytes = 0;      // of the raster
    std::size_t rasterBytes = 0;
    PixelFormat pixelFormat = PixelFormat::Device;
};

// Validates the headers in the order the file is read, so that the first rule a file
// breaks names its failure. `prefix` holds at least the file's first
// min(fileSize, kProbeBytes) bytes.
BmpLayout parseLayout(std::span<const std::uint8_t> prefix, std::uint64_t fileSize);

// The same, reading the prefix from `source`.
BmpLayout readLayout(const ByteSource& source);

// The colour table, widened to 4-byte entries. EReadError when the file ends inside it.
std::vector<RgbQuad> readColourTable(const ByteSource& source, const BmpLayout& layout);

}  // namespace tessera
