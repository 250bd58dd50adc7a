// The Windows BMP file format, as Tessera reads and writes it. All numbers are
// little-endian.
//
//   offset  size  BITMAPFILEHEADER
//        0     2  bfType         "BM" (0x4D42)
//        2     4  bfSize         the whole file; written, never read
//        6     4  bfReserved1/2  0
//       10     4  bfOffBits      where the rows start; written, and honoured by the reader
//                                where it lies past the colour table and inside the file
//                                (a gap before the rows), or, after a core header, inside
//                                the depth's full table (the table ends there); otherwise
//                                the rows follow the table
//
//   offset  size  BITMAPINFOHEADER (biSize 40; the 108- and 124-byte headers extend it
//                 and carry the masks in their bytes 40..51, file offsets 54..65)
//       14     4  biSize
//       18     4  biWidth        signed
//       22     4  biHeight       signed; negative: rows stored top row first
//       26     2  biPlanes       1
//       28     2  biBitCount     1, 4, 8, 16, 24 or 32
//       30     4  biCompression  BI_RGB, BI_RLE8 (8 bits), BI_RLE4 (4 bits) or
//                                BI_BITFIELDS (16 and 32 bits); run-length rows are
//                                never top-down
//       34     4  biSizeImage    bytes of pixel data; 0 means stride × |height|
//       38     8  biX/YPelsPerMeter  not used
//       46     4  biClrUsed      table entries; 0 means 2, 16, 256 at 1, 4, 8 bits, else 0
//       50     4  biClrImportant not used
//
//   BITMAPCOREHEADER (bcSize 12): bcWidth, bcHeight (unsigned 16-bit, so always
//   bottom-up), bcPlanes, bcBitCount, 2 bytes each; no compression.
//
// After the header: three 32-bit masks (red, green, blue) when the header is exactly
// 40 bytes and the pixels are 16 or 32 bits in BI_BITFIELDS form; then the colour
// table, entries of 4 bytes B, G, R, 0 (3 bytes B, G, R after a core header); then
// the rows.
//
// Rows: bottom row first unless the height is negative, each padded to a whole number
// of 4-byte words (stride() in bitmap.h). At 1 and 4 bits the leftmost pixel is in the
// high bits of a byte. 16-bit pixels are little-endian words: without masks x1r5g5b5
// (the top bit carries no colour), with masks as the masks say (5-6-5 is the common
// layout). 24-bit pixels are B, G, R; 32-bit pixels B, G, R and a byte of no colour
// (or masked, with BI_BITFIELDS).
//
// Run-length data (BI_RLE8, BI_RLE4) is a sequence of byte pairs (n, v):
//   n > 0      n pixels of index v (RLE4: the two nibbles of v alternate, high first)
//   0, 0       end of the row
//   0, 1       end of the picture
//   0, 2       a delta: the next two bytes move right and up
//   0, k >= 3  k literal indices follow (RLE4: k nibbles), padded to a 16-bit boundary
// Runs past the row's end are cut off there; pixels the data never reaches stay 0.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tessera {

inline constexpr std::uint16_t kBmpSignature = 0x4D42;  // "BM"
inline constexpr std::uint64_t kFileHeaderSize = 14;
inline constexpr std::uint32_t kCoreHeaderSize = 12;
inline constexpr std::uint32_t kInfoHeaderSize = 40;
inline constexpr std::uint32_t kMaskBytes = 12;
inline constexpr std::uint32_t kMaxTableEntries = 256;

// bfSize and biSizeImage are unsigned 32-bit numbers: no file, and no raster in one,
// can be larger than this.
inline constexpr std::uint64_t kMaxBmpBytes = 0xFFFFFFFFu;

// Little-endian fields at any alignment. On a little-endian host they are plain
// copies, which the compiler turns into single (and vectorised) loads and stores;
// elsewhere they go a byte at a time.
template <typename Word>
Word loadLittle(const std::uint8_t* p)
{
    Word v = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&v, p, sizeof v);
    } else {
        for (std::size_t i = 0; i < sizeof v; ++i)
            v = static_cast<Word>(v | Word{p[i]} << (8 * i));
    }
    return v;
}

template <typename Word>
void storeLittle(std::uint8_t* p, Word v)
{
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(p, &v, sizeof v);
    } else {
        for (std::size_t i = 0; i < sizeof v; ++i)
            p[i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

inline std::uint16_t load16(const std::uint8_t* p) { return loadLittle<std::uint16_t>(p); }
inline std::uint32_t load32(const std::uint8_t* p) { return loadLittle<std::uint32_t>(p); }
inline void store16(std::uint8_t* p, std::uint16_t v) { storeLittle(p, v); }
inline void store32(std::uint8_t* p, std::uint32_t v) { storeLittle(p, v); }

}  // namespace tessera
