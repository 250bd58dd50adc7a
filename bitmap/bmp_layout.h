// What a BMP's headers say, validated: the one place where a header is judged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "bitmap/bitmap.h"
#include "bitmap/byte_source.h"

namespace tessera {

// The verdict on a file needs no more than its first kProbeBytes bytes and its size:
// the file header, the info header's fields up to its masks, and masks that follow
// a 40-byte header all lie within them.
inline constexpr std::size_t kProbeBytes = 66;

// BITMAPFILEHEADER, as the file holds it (bmp_format.h).
struct BmpFileHeader {
    std::uint16_t bfType = 0;       // "BM"
    std::uint32_t bfSize = 0;       // the whole file; not relied on
    std::uint16_t bfReserved1 = 0;
    std::uint16_t bfReserved2 = 0;
    std::uint32_t bfOffBits = 0;    // where the rows start
};

// BITMAPINFOHEADER, or a BITMAPCOREHEADER's four fields widened into it (biSize 12;
// the rest stay 0), and the three masks that may follow it or lie in a larger header.
struct BmpInfoHeader {
    std::uint32_t biSize = 0;
    std::int32_t biWidth = 0;
    std::int32_t biHeight = 0;      // negative: the top row is stored first
    std::uint16_t biPlanes = 0;
    std::uint16_t biBitCount = 0;
    std::uint32_t biCompression = BI_RGB;
    std::uint32_t biSizeImage = 0;  // 0: stride x |height|
    std::int32_t biXPelsPerMeter = 0;
    std::int32_t biYPelsPerMeter = 0;
    std::uint32_t biClrUsed = 0;    // 0: the depth's full table at 1, 4 and 8 bits
    std::uint32_t biClrImportant = 0;
    ColourMasks masks;               // file offsets 54..65, whatever lies there
};

struct BmpHeaders {
    BmpFileHeader file;
    BmpInfoHeader info;
};

// The headers' fields, read one by one in file order from `prefix`, the file's first
// bytes; what lies past its end reads as 0. Judges nothing.
BmpHeaders readHeaders(std::span<const std::uint8_t> prefix);

// The reverse for a 40-byte info header: its fields stored in file order at `out`, the
// masks after them when the file holds them there (16 or 32 bits in BI_BITFIELDS form).
// Returns the bytes stored: 54, or 66 with the masks.
std::size_t storeHeaders(const BmpHeaders& headers, std::uint8_t* out);

// Where a file's parts lie, how big its raster is and what it becomes.
struct BmpLayout {
    bool empty = false;  // a 0-byte file
    std::int32_t width = 0;
    std::int32_t height = 0;  // |biHeight|
    bool topDown = false;
    unsigned bitCount = 0;
    std::uint32_t compression = BI_RGB;
    ColourMasks masks;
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

// Reads the headers, then checks them against every rule in the order the file is
// read, so that the first rule a file breaks names its failure, then derives the
// layout. `prefix` holds at least the file's first min(fileSize, kProbeBytes) bytes.
BmpLayout parseLayout(std::span<const std::uint8_t> prefix, std::uint64_t fileSize);

// The same, reading the prefix from `source`.
BmpLayout readLayout(const ByteSource& source);

// The colour table, widened to 4-byte entries. EReadError when the file ends inside it.
std::vector<RgbQuad> readColourTable(const ByteSource& source, const BmpLayout& layout);

}  // namespace tessera
