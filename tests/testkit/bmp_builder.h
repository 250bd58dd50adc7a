// Builds BMP files byte by byte for test fixtures, so that no binary blob is kept
// and each test shows the one field it changes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bitmap/bitmap.h"
#include "bitmap/bmp_layout.h"

namespace tessera::testkit {

struct BmpSpec {
    std::uint32_t headerSize = 40;   // 12 writes a core header; 40, 108, 124 or any other size an info header
    std::int32_t width = 1;
    std::int32_t height = 1;         // negative: top-down
    std::uint16_t planes = 1;
    std::uint16_t bitCount = 24;
    std::uint32_t compression = BI_RGB;
    std::uint32_t sizeImage = 0;
    std::uint32_t clrUsed = 0;
    // Written after a 40-byte header, or into bytes 40..51 of a larger one.
    std::optional<ColourMasks> masks;
    // Written as 4-byte entries (3-byte after a core header).
    std::vector<RgbQuad> table;
    // Exactly these bytes follow the table (rows as stored, padding included).
    std::vector<std::uint8_t> pixels;
    std::uint32_t offBits = 0;       // 0: computed; any other value is written as is
    std::uint16_t type = 0x4D42;     // "BM"
};

std::vector<std::uint8_t> buildBmp(const BmpSpec& recipe);

// `recipe` with BI_BITFIELDS and `masks`, after a header of `headerSize` bytes (after a
// 40-byte one the masks follow it; a larger one holds them).
BmpSpec withMasks(BmpSpec recipe, ColourMasks masks, std::uint32_t headerSize = 40);

// Pixel rows as stored, from rows of values: bits per pixel 1, 4, 8 pack indices;
// 16 writes little-endian words; 24 and 32 take 0xRRGGBB values (B, G, R order, 0 fourth byte).
std::vector<std::uint8_t> packRows(const std::vector<std::vector<std::uint32_t>>& rows, unsigned bitCount);

// An 8-bit BMP of 256 entries that ends inside its colour table: whole headers, and a
// table that cannot be read.
std::vector<std::uint8_t> bmpWithTableCut();

void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> readFile(const std::string& path);

// Little-endian field access for checking bytes of written files at their offsets.
std::uint32_t le32(const std::vector<std::uint8_t>& bytes, std::size_t offset);
std::uint16_t le16(const std::vector<std::uint8_t>& bytes, std::size_t offset);

// A written file's headers, field by field (the reader's, judging nothing), to check
// them by name.
BmpHeaders headersOf(const std::vector<std::uint8_t>& file);

}  // namespace tessera::testkit
