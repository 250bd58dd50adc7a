// A bitmap in memory, a plain record: what the reader produces, what the copy converts
// from and into, and what the writer puts on disk. An output bitmap's life (format,
// then size, with a white raster) is output_bitmap.h's.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>
#include <vector>

#include "bitmap/raster_memory.h"

namespace tessera {

// How a bitmap stores its pixels. The numbers are part of the program's vocabulary
// (they index the depth labels), so they are fixed.
enum class PixelFormat : int {
    Device = 0,  // a device raster, or a bitmap that never had a format
    Bit1 = 1,
    Bit4 = 2,
    Bit8 = 3,
    Bit15 = 4,   // 16 bits per pixel, x1r5g5b5, no masks
    Bit16 = 5,   // 16 bits per pixel with masks, green mask 0x07E0 (kMasks565)
    Bit24 = 6,
    Bit32 = 7,   // 32 bits per pixel, no masks
    Custom = 8,  // any other independent raster: 16 bits with another green mask, 32 bits with masks
};

// An independent raster is stored exactly as its header describes; a device raster
// is in "the display's" format, which here is always 32 bits per pixel, B G R 0.
enum class RasterKind { Independent, Device };

// One colour-table entry, in file order.
struct RgbQuad {
    std::uint8_t blue = 0;
    std::uint8_t green = 0;
    std::uint8_t red = 0;
    std::uint8_t reserved = 0;
    friend bool operator==(const RgbQuad&, const RgbQuad&) = default;
};
static_assert(sizeof(RgbQuad) == 4 && std::has_unique_object_representations_v<RgbQuad>);

// Whether two tables hold the same entries, all four bytes of each: what == on the
// vectors tells, in one compare of their bytes, since a join asks it of every tile.
inline bool sameEntries(const std::vector<RgbQuad>& a, const std::vector<RgbQuad>& b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(RgbQuad)) == 0);
}

// The colour of a table entry as 0xRRGGBB, the form colours take between a decoder
// and an encoder.
constexpr std::uint32_t rgbOf(const RgbQuad& q)
{
    return static_cast<std::uint32_t>(q.red) << 16 | static_cast<std::uint32_t>(q.green) << 8 | q.blue;
}

struct ColourMasks {
    std::uint32_t red = 0;
    std::uint32_t green = 0;
    std::uint32_t blue = 0;
    friend bool operator==(const ColourMasks&, const ColourMasks&) = default;
};

// The fields of the two 16-bit layouts: x1r5g5b5 (15 bits, no masks in the file) and
// r5g6b5 (16 bits, these masks in the file). A file's green mask alone tells 16 bits
// from custom.
inline constexpr ColourMasks kMasks555{0x7C00, 0x03E0, 0x001F};
inline constexpr ColourMasks kMasks565{0xF800, 0x07E0, 0x001F};

inline constexpr std::uint32_t BI_RGB = 0;
inline constexpr std::uint32_t BI_RLE8 = 1;
inline constexpr std::uint32_t BI_RLE4 = 2;
inline constexpr std::uint32_t BI_BITFIELDS = 3;

// Bytes per row: every row is padded to a whole number of 4-byte words.
// 64-bit so that callers can check a size against a limit before it overflows.
constexpr std::uint64_t stride(std::uint64_t width, unsigned bitsPerPixel)
{
    return (width * bitsPerPixel + 31) / 32 * 4;
}

// The bits per pixel of each independent output format (0 for Device and Custom,
// whose depth depends on the file).
unsigned bitsPerPixel(PixelFormat format);

struct Bitmap {
    std::int32_t width = 0;
    std::int32_t height = 0;          // always positive or 0
    bool topDown = false;             // first stored row is the top row
    unsigned bitCount = 0;            // bits per pixel of the raster: 1, 4, 8, 16, 24, 32
    std::uint32_t compression = BI_RGB;  // of the raster as stored: BI_RGB or BI_BITFIELDS
    RasterKind kind = RasterKind::Device;
    PixelFormat pixelFormat = PixelFormat::Device;
    std::vector<RgbQuad> colourTable;  // at most 256 entries
    ColourMasks masks;
    std::size_t rowBytes = 0;         // stride(width, bitCount) while there is a raster
    Raster raster;                    // empty when there is no raster

    bool hasRaster() const { return !raster.empty(); }

    // Whether the raster holds every row its size promises, each long enough for its
    // pixels. Copying and writing leave any other raster alone rather than go past its
    // end (no reader or output bitmap makes one).
    bool holdsEveryRow() const
    {
        const unsigned bits = kind == RasterKind::Device ? 32 : bitCount;
        return width > 0 && height > 0 && bits > 0 && rowBytes >= stride(static_cast<std::uint64_t>(width), bits) &&
               raster.size() / rowBytes >= static_cast<std::size_t>(height);
    }

    // Row `y` of the picture, counted from the top whatever the row order.
    std::uint8_t* row(std::int32_t y)
    {
        const auto stored = topDown ? y : height - 1 - y;
        return raster.data() + static_cast<std::size_t>(stored) * rowBytes;
    }
    const std::uint8_t* row(std::int32_t y) const
    {
        return const_cast<Bitmap*>(this)->row(y);
    }

    // Everything `other` says of a picture, its raster aside: size, row order, layout,
    // format, table, masks and row size. The colour table keeps its capacity.
    void takeShapeOf(const Bitmap& other)
    {
        width = other.width;
        height = other.height;
        topDown = other.topDown;
        bitCount = other.bitCount;
        compression = other.compression;
        kind = other.kind;
        pixelFormat = other.pixelFormat;
        colourTable.assign(other.colourTable.begin(), other.colourTable.end());
        masks = other.masks;
        rowBytes = other.rowBytes;
    }
};

}  // namespace tessera
