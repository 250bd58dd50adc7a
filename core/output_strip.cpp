/*
 * Makes a raster for one strip of the output in the output's own pixel format, filled with the
 * join's fill, and puts stretches of columns back to that fill. One constructor builds a single
 * fill row and repeats it up to the capacity; the other takes over the raster of a picture already
 * in that layout. Both leave the fill row in `fillRow_`, from which `fill` later copies bytes at
 * the same offsets, so the two must share one stride. `useRows` sets how many rows count, and
 * `fill` touches just those.
 */
#include "core/output_strip.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <utility>

#include "bitmap/output_bitmap.h"
#include "bitmap/pixel_copy.h"
#include "bitmap/raster_memory.h"

namespace tessera {

namespace {

// Every pixel of a row of an indexed raster set to `index`, the padding left zero.
void fillIndices(Bitmap& row, std::uint8_t index)
{
    const unsigned bits = row.bitCount;
    // The index is repeated across a whole byte so that memset can lay it: at 4 bits, index 0xA
    // gives 0xAA; at 1 bit, index 1 gives 0xFF.
    const auto pattern = static_cast<std::uint8_t>(bits == 8 ? index : bits == 4 ? (index & 0xF) * 0x11
                                                                                 : (index & 1) * 0xFF);
    const auto usedBits = static_cast<std::uint64_t>(row.width) * bits;
    std::uint8_t* bytes = row.row(0);
    std::memset(bytes, 0, row.rowBytes);
    std::memset(bytes, pattern, static_cast<std::size_t>(usedBits / 8));
    // Three pixels at 4 bits use 12 bits: one whole byte, then the high half of the next (mask
    // 0xF0), whose low half stays zero as padding.
    if (usedBits % 8)
        bytes[usedBits / 8] = static_cast<std::uint8_t>(pattern & (0xFF << (8 - usedBits % 8)));
}

}  // namespace

OutputStrip::OutputStrip(const Bitmap& formatted, std::int32_t width, std::int32_t capacity, const JoinFill& fill)
    : strip_(formatted), capacity_(capacity)
{
    // The output bitmap makes one white row in the strip's format and stride; the fill
    // goes into it, and the strip is that row repeated.
    setWidth(strip_, width);
    setHeight(strip_, 1);
    if (!strip_.hasRaster())
        return;
    const bool indexed = strip_.kind == RasterKind::Independent && strip_.bitCount <= 8;
    // An index counts only in an indexed raster; elsewhere the colour is used. White needs no
    // work, since the row is made white.
    if (fill.index && indexed)
        fillIndices(strip_, *fill.index);
    else if (fill.rgb != 0xFFFFFF)
        fillPicture(strip_, fill.rgb);
    fillRow_.assign(strip_.row(0), strip_.row(0) + strip_.rowBytes);
    // Below 8 bits this is 0, which does no harm: the bit count test that follows already fails
    // there. At 24 bits and width 5, 15 bytes are used and the rest of the row must be zero.
    const auto usedBytes = static_cast<std::size_t>(width) * (strip_.bitCount / 8);
    holdsFileBytes_ = strip_.bitCount % 8 == 0 && !strip_.topDown &&
                      std::all_of(fillRow_.begin() + static_cast<std::ptrdiff_t>(usedBytes), fillRow_.end(),
                                  [](std::uint8_t b) { return b == 0; });
    if (capacity <= 1)
        return;
    strip_.raster = repeatedRows(fillRow_, static_cast<std::size_t>(capacity));
    strip_.height = capacity;
}

// Delegating with a capacity of 1 sets up the format and the fill row without allocating a full
// strip that the taken raster would replace at once.
OutputStrip::OutputStrip(const Bitmap& formatted, Bitmap&& pixels, const JoinFill& fill)
    : OutputStrip(formatted, pixels.width, 1, fill)
{
    assert(holdsStripLayout(formatted, pixels));
    strip_.raster = std::move(pixels.raster);
    // The layout check accepts a raster longer than its rows need; the surplus is dropped here.
    strip_.raster.resize(strip_.rowBytes * static_cast<std::size_t>(pixels.height));
    strip_.height = capacity_ = pixels.height;
    const auto usedBytes = static_cast<std::size_t>(strip_.width) * (strip_.bitCount / 8);
    // `holdsFileBytes_` was settled from the fill row alone, so the padding of the taken rows has
    // to be zeroed to match it.
    if (usedBytes < strip_.rowBytes)
        for (std::int32_t y = 0; y < strip_.height; ++y)
            std::memset(strip_.row(y) + usedBytes, 0, strip_.rowBytes - usedBytes);
}

bool OutputStrip::holdsStripLayout(const Bitmap& formatted, const Bitmap& pixels)
{
    return pixels.kind == RasterKind::Independent && formatted.kind == RasterKind::Independent &&
           pixels.pixelFormat == formatted.pixelFormat && pixels.pixelFormat != PixelFormat::Custom &&
           pixels.bitCount == formatted.bitCount && pixels.bitCount % 8 == 0 &&
           pixels.compression == formatted.compression && pixels.masks == formatted.masks &&
           pixels.colourTable.empty() && formatted.colourTable.empty() && !pixels.topDown && pixels.width > 0 &&
           pixels.height > 0 && pixels.rowBytes == stride(static_cast<std::uint64_t>(pixels.width), pixels.bitCount) &&
           pixels.raster.size() >= pixels.rowBytes * static_cast<std::size_t>(pixels.height);
}

void OutputStrip::useRows(std::int32_t rows)
{
    assert(rows > 0 && rows <= capacity_);
    // The raster keeps its full size, so a later call may raise the count again, up to the
    // capacity.
    strip_.height = rows;
}

void OutputStrip::fill(std::int64_t x0, std::int64_t x1)
{
    x0 = std::clamp<std::int64_t>(x0, 0, strip_.width);
    x1 = std::clamp<std::int64_t>(x1, 0, strip_.width);
    if (x0 >= x1 || !strip_.hasRaster())
        return;
    // Pixels are packed from the high bits of each byte down, so bit offset k of a
    // row is bit 7 - k % 8 of byte k / 8.
    const auto bit0 = static_cast<std::uint64_t>(x0) * strip_.bitCount;
    const auto bit1 = static_cast<std::uint64_t>(x1) * strip_.bitCount;
    const std::size_t first = bit0 / 8;
    // `x1` is exclusive, so the last bit is `bit1 - 1`; a range ending on a byte boundary then
    // leaves the next byte alone.
    const std::size_t last = (bit1 - 1) / 8;
    const auto headMask = static_cast<std::uint8_t>(0xFF >> (bit0 % 8));
    const auto tailMask = static_cast<std::uint8_t>(0xFF << (7 - (bit1 - 1) % 8));
    // Holds the fill row, whatever its colour.
    const std::uint8_t* white = fillRow_.data();
    const auto merge = [white](std::uint8_t* row, std::size_t at, std::uint8_t mask) {
        row[at] = static_cast<std::uint8_t>((row[at] & ~mask) | (white[at] & mask));
    };
    for (std::int32_t y = 0; y < strip_.height; ++y) {
        std::uint8_t* row = strip_.row(y);
        // Within one byte both masks must apply together: at 1 bit, columns [2, 5) give 0x3F &
        // 0xF8 = 0x38. This case also keeps the length `last - first - 1` below from wrapping
        // round.
        if (first == last) {
            merge(row, first, headMask & tailMask);
            continue;
        }
        merge(row, first, headMask);
        std::memcpy(row + first + 1, white + first + 1, last - first - 1);
        merge(row, last, tailMask);
    }
}

}  // namespace tessera
