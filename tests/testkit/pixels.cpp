/*
 * Turns bitmaps and the pictures of outside readers into one form, a size and a function that
 * gives a number per pixel, and compares two of them. storedPixel() unpacks the raw value for each
 * depth, and shownColour() builds on it to get the colour. The views wrap these functions without
 * copying pixels, so each value is worked out when samePixels() asks for it. Coordinates are not
 * checked here; callers keep them inside the picture.
 */
#include "tests/testkit/pixels.h"

#include <bit>
#include <cstdio>
#include <string>
#include <utility>

#include "bitmap/bmp_format.h"

namespace tessera::testkit {
namespace {

std::uint32_t rgb(std::uint32_t red, std::uint32_t green, std::uint32_t blue)
{
    return red << 16 | green << 8 | blue;
}

// Moves the masked bits down to bit 0 and scales them to 0..255. With mask 0x7C00 and value 0x4000
// the shift is 10, and 16 * 255 / 31 gives 131. The product fits 32 bits for channels of up to 24
// bits.
std::uint32_t channel(std::uint32_t value, std::uint32_t mask)
{
    // An absent channel reads as 0; going on would shift by 32 and divide by zero.
    if (!mask)
        return 0;
    const auto shift = static_cast<unsigned>(std::countr_zero(mask));
    return ((value & mask) >> shift) * 255 / (mask >> shift);
}

std::string hex(std::uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%06X", value);
    return text;
}

}  // namespace

std::uint32_t storedPixel(const Bitmap& b, std::int32_t x, std::int32_t y)
{
    const std::uint8_t* row = b.row(y);
    switch (b.bitCount) {
    // The leftmost pixel is the highest bit: x = 10 reads byte 1 shifted right by 5.
    case 1: return row[x / 8] >> (7 - x % 8) & 1;
    // Even columns sit in the high half of the byte, odd ones in the low half.
    case 4: return row[x / 2] >> (x % 2 ? 0 : 4) & 15;
    case 8: return row[x];
    case 16: return load16(row + 2 * x);
    case 24: return rgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
    default: return load32(row + 4 * x);
    }
}

std::uint32_t shownColour(const Bitmap& b, std::int32_t x, std::int32_t y)
{
    const std::uint32_t value = storedPixel(b, x, y);
    const auto masked = [&](ColourMasks m) {
        return rgb(channel(value, m.red), channel(value, m.green), channel(value, m.blue));
    };
    switch (b.bitCount) {
    case 1:
    case 4:
    case 8: {
        const RgbQuad& q = b.colourTable.at(value);
        return rgb(q.red, q.green, q.blue);
    }
    case 16: return masked(b.compression == BI_BITFIELDS ? b.masks : ColourMasks{0x7C00, 0x03E0, 0x001F});
    case 24: return value;
    // Without masks the fourth byte is dropped, so 0xFF102030 shows as 0x102030. storedPixel()
    // keeps that byte, so two pictures can show the same colours and still differ as stored.
    default: return b.compression == BI_BITFIELDS ? masked(b.masks) : value & 0xFFFFFF;
    }
}

PixelView storedPixels(const Bitmap& b)
{
    return {b.width, b.height, [&b](std::int32_t x, std::int32_t y) { return storedPixel(b, x, y); }};
}

PixelView shownColours(const Bitmap& b)
{
    return {b.width, b.height, [&b](std::int32_t x, std::int32_t y) { return shownColour(b, x, y); }};
}

PixelView witnessColours(const WitnessImage& image)
{
    return {image.width, image.height, [&image](std::int32_t x, std::int32_t y) { return image.pixel(x, y); }};
}

// The view is moved into the new one, so windows can be nested and their offsets add up. The
// window must lie inside the view, as nothing clips it.
PixelView window(PixelView view, std::int32_t x0, std::int32_t y0, std::int32_t width, std::int32_t height)
{
    return {width, height,
            [at = std::move(view.at), x0, y0](std::int32_t x, std::int32_t y) { return at(x0 + x, y0 + y); }};
}

::testing::AssertionResult samePixels(const PixelView& expected, const PixelView& actual)
{
    // Sizes come first: the loop runs over the expected size and would otherwise ask the other
    // view for pixels it lacks.
    if (expected.width != actual.width || expected.height != actual.height)
        return ::testing::AssertionFailure() << "size " << actual.width << " x " << actual.height << ", expected "
                                             << expected.width << " x " << expected.height;
    for (std::int32_t y = 0; y < expected.height; ++y)
        for (std::int32_t x = 0; x < expected.width; ++x)
            if (const auto want = expected.at(x, y), got = actual.at(x, y); want != got)
                return ::testing::AssertionFailure() << "first differing pixel at x " << x << ", y " << y
                                                     << " from the top: " << hex(got) << ", expected " << hex(want);
    return ::testing::AssertionSuccess();
}

}  // namespace tessera::testkit
