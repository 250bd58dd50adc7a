#include "bitmap/pixel_copy.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "bitmap/bmp_format.h"
#include "bitmap/masked_copy.h"
#include "bitmap/index_search.h"
#include "bitmap/pixel_codes.h"

namespace tessera {
namespace {

// Colours travel between decoding and encoding as 0x00RRGGBB.
using Colour = std::uint32_t;

// Rows are converted in pieces of this many pixels, so that the in-between colours
// stay in the first-level cache however wide the picture is.
constexpr std::int64_t kPiece = 2048;

// One colour channel of a raster with masks: the field's bits, moved down, give at most
// eight bits, which `widen` turns into an 8-bit value by bit replication. A field wider
// than eight bits is cut to its high eight; a field of no bits reads as 0.
struct FieldIn {
    std::uint32_t mask = 0;
    unsigned shift = 0;
    std::array<std::uint8_t, 256> widen{};
};

FieldIn fieldIn(std::uint32_t mask)
{
    FieldIn f;
    f.mask = mask;
    if (mask == 0)
        return f;
    f.shift = static_cast<unsigned>(std::countr_zero(mask));
    unsigned width = static_cast<unsigned>(std::bit_width(mask >> f.shift));
    if (width > 8) {
        f.shift += width - 8;
        width = 8;
    }
    for (unsigned v = 0; v < (1u << width); ++v)
        f.widen[v] = widenField(v, width);
    return f;
}

// The reverse, for a target with masks: 8 bits to the field's width, keeping the high
// bits when it is narrower and repeating them when it is wider; already in place.
std::array<std::uint32_t, 256> fieldOut(std::uint32_t mask)
{
    std::array<std::uint32_t, 256> out{};
    if (mask == 0)
        return out;
    const auto shift = static_cast<unsigned>(std::countr_zero(mask));
    const auto width = static_cast<unsigned>(std::bit_width(mask >> shift));
    for (std::uint32_t v = 0; v < 256; ++v) {
        std::uint64_t bits = 0;
        unsigned filled = 0;
        while (filled < width) {
            bits = bits << 8 | v;
            filled += 8;
        }
        out[v] = static_cast<std::uint32_t>((bits >> (filled - width)) << shift) & mask;
    }
    return out;
}

// --- How a raster stores its pixels, as far as the copy cares.

enum class Layout { Index1, Index4, Index8, Masked16, Rgb555, Rgb565, Bgr24, Bgrx32, Masked32, None };

Layout layoutOf(const Bitmap& b)
{
    if (b.kind == RasterKind::Device)
        return Layout::Bgrx32;
    switch (b.bitCount) {
    case 1: return Layout::Index1;
    case 4: return Layout::Index4;
    case 8: return Layout::Index8;
    case 16:
        if (b.compression != BI_BITFIELDS)
            return Layout::Rgb555;
        if (b.masks == kMasks565)
            return Layout::Rgb565;
        return Layout::Masked16;
    case 24: return Layout::Bgr24;
    case 32: return b.compression == BI_BITFIELDS ? Layout::Masked32 : Layout::Bgrx32;
    default: return Layout::None;
    }
}

bool isIndexed(Layout l) { return l == Layout::Index1 || l == Layout::Index4 || l == Layout::Index8; }

// --- Indices out of packed rows, and into them. The leftmost pixel takes the highest bits.

// Bytes into pairs of indices, the high half first. Into a buffer of its own, never the
// row, which lets the loop vectorise.
void unpackNibbles(const std::uint8_t* __restrict bytes, std::uint8_t* __restrict indices, std::int64_t pairs)
{
    for (std::int64_t q = 0; q < pairs; ++q) {
        indices[2 * q] = static_cast<std::uint8_t>(bytes[q] >> 4);
        indices[2 * q + 1] = static_cast<std::uint8_t>(bytes[q] & 0x0F);
    }
}

void unpack(Layout l, const std::uint8_t* row, std::int64_t first, std::int64_t count, std::uint8_t* out)
{
    std::int64_t k = 0;
    switch (l) {
    case Layout::Index8:
        std::memcpy(out, row + first, static_cast<std::size_t>(count));
        break;
    case Layout::Index4:
        // A pixel sharing its byte with one before the piece alone; whole bytes at once.
        if (first & 1 && count > 0)
            out[k++] = subByteIndex<4>(row, first);
        unpackNibbles(row + ((first + k) >> 1), out + k, (count - k) / 2);
        k += (count - k) & ~std::int64_t{1};
        if (k < count)
            out[k] = subByteIndex<4>(row, first + k);
        break;
    case Layout::Index1:
        for (std::int64_t k = 0; k < count; ++k)
            out[k] = subByteIndex<1>(row, first + k);
        break;
    default:
        break;
    }
}

// Pairs of indices into bytes, the first of each pair in the high half. The indices
// are a buffer of their own, never the row, which lets the loop vectorise.
void packNibbles(const std::uint8_t* __restrict indices, std::uint8_t* __restrict bytes, std::int64_t pairs)
{
    for (std::int64_t q = 0; q < pairs; ++q)
        bytes[q] = static_cast<std::uint8_t>(indices[2 * q] << 4 | (indices[2 * q + 1] & 0x0F));
}

void pack(Layout l, const std::uint8_t* indices, std::uint8_t* row, std::int64_t first, std::int64_t count)
{
    std::int64_t k = 0;
    switch (l) {
    case Layout::Index8:
        std::memcpy(row + first, indices, static_cast<std::size_t>(count));
        break;
    case Layout::Index4:
        // Pixels sharing a byte with pixels outside the piece one by one; whole bytes at once.
        if (first & 1 && count > 0)
            putSubByteIndex<4>(row, first, indices[k++]);
        packNibbles(indices + k, row + ((first + k) >> 1), (count - k) / 2);
        k += (count - k) & ~std::int64_t{1};
        if (k < count)
            putSubByteIndex<4>(row, first + k, indices[k]);
        break;
    case Layout::Index1:
        for (; k < count && ((first + k) & 7); ++k)
            putSubByteIndex<1>(row, first + k, indices[k]);
        // Eight indices of 0 or 1 at once: multiplying by 2^63 + 2^54 + ... + 2^0 moves the
        // low bit of byte b to bit 63 - b, so the top byte holds them leftmost first.
        for (; k + 8 <= count; k += 8)
            row[(first + k) >> 3] = static_cast<std::uint8_t>(
                ((loadLittle<std::uint64_t>(indices + k) & 0x0101010101010101u) * 0x8040201008040201u) >> 56);
        for (; k < count; ++k)
            putSubByteIndex<1>(row, first + k, indices[k]);
        break;
    default:
        break;
    }
}

// --- 24-bit pixels straight into the formats that need no table search: plain loops
// over bytes that the compiler vectorises, compiled twice: for every x86-64 processor,
// and for those with SSSE3's byte shuffle, which gathers the pixels' channels.

enum class Direct { Bgrx32, Rgb555, Rgb565, Monochrome, StandardSixteen };

// The nearest entry of the fixed 16-colour table in narrow lanes and without a table
// load, so that the loop vectorises; the same answers as StandardSixteenIndex. Channel
// by channel, the dark half's level (0 or 128) is nearer past 64, the bright half's (0
// or 255) past 127, the lower index on a tie. Grey (192, 192, 192) can win only where
// it is nearer than the nearer half, which is never more than 20225 away (the most
// over all colours), so each channel's distance to 192 is capped at 143 (143^2 > 20225):
// past it grey loses either way, and the sums stay in 16 bits. On equal distances the
// dark half wins, then grey, then the bright half: the order of their indices.
[[gnu::always_inline]] inline std::uint8_t standardSixteenOf(std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    const auto apart = [](std::uint8_t v, std::uint8_t level) {
        return static_cast<std::uint8_t>(v > level ? v - level : level - v);
    };
    const auto square = [](std::uint8_t v) { return static_cast<std::uint16_t>(v * v); };
    const auto dark = [&](std::uint8_t v) { return square(std::min(v, apart(v, 128))); };
    const auto bright = [&](std::uint8_t v) { return square(std::min(v, static_cast<std::uint8_t>(255 - v))); };
    const auto grey = [&](std::uint8_t v) { return square(std::min(apart(v, 192), std::uint8_t{143})); };
    const auto toDark = static_cast<std::uint16_t>(dark(r) + dark(g) + dark(b));
    const auto toBright = static_cast<std::uint16_t>(bright(r) + bright(g) + bright(b));
    const auto toGrey = static_cast<std::uint16_t>(grey(r) + grey(g) + grey(b));
    const auto darkIndex = static_cast<std::uint8_t>((r > 64) | (g > 64) << 1 | (b > 64) << 2);
    const auto brightIndex = static_cast<std::uint8_t>(8 | r >> 7 | (g >> 7) << 1 | (b >> 7) << 2);
    const auto lighter = toGrey <= toBright ? std::uint8_t{8} : brightIndex;
    return toDark <= toGrey && toDark <= toBright ? darkIndex : lighter;
}

[[gnu::always_inline]] inline void directLoop(Direct to, const std::uint8_t* __restrict p, std::uint8_t* __restrict out,
                                              std::int64_t count)
{
    switch (to) {
    case Direct::Bgrx32:  // B, G, R, 0
        for (std::int64_t k = 0; k < count; ++k) {
            out[4 * k] = p[3 * k];
            out[4 * k + 1] = p[3 * k + 1];
            out[4 * k + 2] = p[3 * k + 2];
            out[4 * k + 3] = 0;
        }
        break;
    case Direct::Rgb555:
        for (std::int64_t k = 0; k < count; ++k) {
            const std::uint16_t v = code555(p[3 * k + 2] >> 3, p[3 * k + 1] >> 3, p[3 * k] >> 3);
            out[2 * k] = static_cast<std::uint8_t>(v);
            out[2 * k + 1] = static_cast<std::uint8_t>(v >> 8);
        }
        break;
    case Direct::Rgb565:
        for (std::int64_t k = 0; k < count; ++k) {
            const std::uint16_t v = code565(p[3 * k + 2] >> 3, p[3 * k + 1] >> 2, p[3 * k] >> 3);
            out[2 * k] = static_cast<std::uint8_t>(v);
            out[2 * k + 1] = static_cast<std::uint8_t>(v >> 8);
        }
        break;
    case Direct::Monochrome:  // indices, one a byte
        for (std::int64_t k = 0; k < count; ++k)
            out[k] = monochromeIndexOfSum(p[3 * k] + p[3 * k + 1] + p[3 * k + 2]);
        break;
    case Direct::StandardSixteen:  // indices, one a byte
        for (std::int64_t k = 0; k < count; ++k)
            out[k] = standardSixteenOf(p[3 * k + 2], p[3 * k + 1], p[3 * k]);
        break;
    }
}

void directPlain(Direct to, const std::uint8_t* p, std::uint8_t* out, std::int64_t count)
{
    directLoop(to, p, out, count);
}

#if defined(__x86_64__) && defined(__GNUC__)
using Bytes16 = std::uint8_t __attribute__((vector_size(16)));

[[gnu::target("ssse3")]] void directShuffled(Direct to, const std::uint8_t* p, std::uint8_t* out, std::int64_t count)
{
    std::int64_t k = 0;
    if (to == Direct::Bgrx32) {
        // Four pixels a step by one shuffle, which the compiler does not find by itself. Each
        // step reads 16 bytes for its 12, so it stops while those stay inside the row.
        const Bytes16 zero{};
        for (; k + 6 <= count; k += 4) {
            Bytes16 v;
            std::memcpy(&v, p + 3 * k, sizeof v);
            const Bytes16 w = __builtin_shufflevector(v, zero, 0, 1, 2, 16, 3, 4, 5, 16, 6, 7, 8, 16, 9, 10, 11, 16);
            std::memcpy(out + 4 * k, &w, sizeof w);
        }
        out += 4 * k;
    }
    directLoop(to, p + 3 * k, out, count - k);
}

using Chars16 = char __attribute__((vector_size(16)));

// Sixteen 24-bit pixels (48 bytes, no more read) in 16-bit lanes, eight pixels a
// vector: per pixel, its blue and green in one lane, its red twice in another. Pixels
// 0-7 lie in bytes 0-23, pixels 8-15 in bytes 24-47.
struct SixteenPixels {
    Bytes16 blueGreen[2], red[2];
};

[[gnu::always_inline]] inline SixteenPixels sixteenPixels(const std::uint8_t* p)
{
    Bytes16 a, b, c;
    std::memcpy(&a, p, sizeof a);
    std::memcpy(&b, p + 16, sizeof b);
    std::memcpy(&c, p + 32, sizeof c);
    return {{__builtin_shufflevector(a, b, 0, 1, 3, 4, 6, 7, 9, 10, 12, 13, 15, 16, 18, 19, 21, 22),
             __builtin_shufflevector(b, c, 8, 9, 11, 12, 14, 15, 17, 18, 20, 21, 23, 24, 26, 27, 29, 30)},
            {__builtin_shufflevector(a, b, 2, 2, 5, 5, 8, 8, 11, 11, 14, 14, 17, 17, 20, 20, 23, 23),
             __builtin_shufflevector(b, c, 10, 10, 13, 13, 16, 16, 19, 19, 22, 22, 25, 25, 28, 28, 31, 31)}};
}


// 24-bit pixels straight into 4-bit bytes of the fixed 16-colour table, 16 pixels a
// step, by standardSixteenOf's rule: each pixel's channels gathered into 16-bit lanes
// (sixteenPixels), each channel's distance to the levels taken in bytes, and two of them
// squared and added by one multiply-add of bytes. That takes distances below 128, so
// the one to grey is capped at 127 here: checked over all 2^24 colours, the cap changes
// no answer. `bytes` starts at the first pixel's byte (its high half). Returns the
// pixels done, a multiple of 16; the caller does the rest.
using Unsigned8 = std::uint16_t __attribute__((vector_size(16)));
using Words8 = std::int16_t __attribute__((vector_size(16)));

// The steps are functions of their own, never lambdas: a lambda takes no processor
// target, and an unoptimised build keeps it a call that cannot use SSSE3's instructions.
[[gnu::always_inline]] inline Bytes16 splatBytes(std::uint8_t v)
{
    return Bytes16{v, v, v, v, v, v, v, v, v, v, v, v, v, v, v, v};
}
[[gnu::always_inline]] inline Bytes16 minBytes(Bytes16 a, Bytes16 b) { return a < b ? a : b; }
// a - b, or 0 where b is the larger.
[[gnu::always_inline]] inline Bytes16 lessBytes(Bytes16 a, Bytes16 b)
{
    return reinterpret_cast<Bytes16>(__builtin_ia32_psubusb128(reinterpret_cast<Chars16>(a), reinterpret_cast<Chars16>(b)));
}
[[gnu::always_inline]] inline Bytes16 apartBytes(Bytes16 v, Bytes16 level) { return lessBytes(v, level) | lessBytes(level, v); }

// a[2i] * b[2i] + a[2i + 1] * b[2i + 1] in each 16-bit lane, a's bytes unsigned, b's signed.
[[gnu::target("ssse3"), gnu::always_inline]] inline Unsigned8 multiplyAddBytes(Bytes16 a, Bytes16 b)
{
    return reinterpret_cast<Unsigned8>(
        __builtin_ia32_pmaddubsw128(reinterpret_cast<Chars16>(a), reinterpret_cast<Chars16>(b)));
}

// 24-bit pixels straight into 1-bit bytes, 16 pixels a step: each pixel's channels
// gathered into 16-bit lanes (sixteenPixels) and summed, blue and green by one
// multiply-add, the sums compared with the threshold and the results' top bits
// collected in one step, leftmost pixel highest. `bytes` starts at the first pixel's
// byte. Returns the pixels done, a multiple of 16; the caller does the rest.
[[gnu::target("ssse3"), gnu::always_inline]] inline std::int64_t monochromeBytesLoop(const std::uint8_t* p,
                                                                                      std::uint8_t* bytes,
                                                                                      std::int64_t count)
{
    const Words8 threshold = {kWhiteFromSum - 1, kWhiteFromSum - 1, kWhiteFromSum - 1, kWhiteFromSum - 1,
                              kWhiteFromSum - 1, kWhiteFromSum - 1, kWhiteFromSum - 1, kWhiteFromSum - 1};
    const Bytes16 firstOfPair = {0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0};
    std::int64_t k = 0;
    for (; k + 16 <= count; k += 16, p += 48, bytes += 2) {
        const auto pixels = sixteenPixels(p);
        const auto sum0 = multiplyAddBytes(pixels.blueGreen[0], splatBytes(1)) +
                          reinterpret_cast<Unsigned8>(pixels.red[0] & firstOfPair);
        const auto sum1 = multiplyAddBytes(pixels.blueGreen[1], splatBytes(1)) +
                          reinterpret_cast<Unsigned8>(pixels.red[1] & firstOfPair);
        const auto white0 = reinterpret_cast<Bytes16>(reinterpret_cast<Words8>(sum0) > threshold);
        const auto white1 = reinterpret_cast<Bytes16>(reinterpret_cast<Words8>(sum1) > threshold);
        // One byte a pixel, each group of eight reversed, so that the first pixel of each
        // lands in the top bit of its byte.
        const auto order = __builtin_shufflevector(white0, white1, 14, 12, 10, 8, 6, 4, 2, 0, 30, 28, 26, 24, 22, 20, 18, 16);
        const auto bits = static_cast<unsigned>(__builtin_ia32_pmovmskb128(reinterpret_cast<Chars16>(order)));
        bytes[0] = static_cast<std::uint8_t>(bits);
        bytes[1] = static_cast<std::uint8_t>(bits >> 8);
    }
    return k;
}

[[gnu::target("ssse3")]] std::int64_t monochromeBytesShuffled(const std::uint8_t* p, std::uint8_t* bytes,
                                                                std::int64_t count)
{
    return monochromeBytesLoop(p, bytes, count);
}

[[gnu::target("avx2")]] std::int64_t monochromeBytesThreeOperand(const std::uint8_t* p, std::uint8_t* bytes,
                                                                   std::int64_t count)
{
    return monochromeBytesLoop(p, bytes, count);
}

std::int64_t monochromeBytes(const std::uint8_t* p, std::uint8_t* bytes, std::int64_t count)
{
    static const bool shuffles = __builtin_cpu_supports("ssse3"), threeOperand = __builtin_cpu_supports("avx2");
    if (threeOperand)
        return monochromeBytesThreeOperand(p, bytes, count);
    return shuffles ? monochromeBytesShuffled(p, bytes, count) : 0;
}

// Eight pixels' squared distances, from each channel's distance in their (blue, green)
// and (red, red) lanes; the second red of each lane does not count.
[[gnu::target("ssse3"), gnu::always_inline]] inline Unsigned8 squaredDistances(Bytes16 blueGreen, Bytes16 red)
{
    const Bytes16 firstOfPair = {0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0};
    return multiplyAddBytes(blueGreen, blueGreen) + multiplyAddBytes(red, red & firstOfPair);
}

// Eight pixels' index bits from masks of the channels whose bit is set: red 1, green 2, blue 4.
[[gnu::target("ssse3"), gnu::always_inline]] inline Unsigned8 indexBits(Bytes16 blueGreenSet, Bytes16 redSet)
{
    const Bytes16 blueGreenBits = {4, 2, 4, 2, 4, 2, 4, 2, 4, 2, 4, 2, 4, 2, 4, 2};
    const Bytes16 redBit = {1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0};
    return multiplyAddBytes(blueGreenSet & blueGreenBits, splatBytes(1)) + reinterpret_cast<Unsigned8>(redSet & redBit);
}

// Eight pixels from their (blue, green) and (red, red) lanes: their indices, one a lane.
[[gnu::target("ssse3"), gnu::always_inline]] inline Unsigned8 sixteenColourIndices(Bytes16 blueGreen, Bytes16 red)
{
    const Bytes16 level128 = splatBytes(128), level192 = splatBytes(192), cap = splatBytes(127), darkFrom = splatBytes(65);
    const Unsigned8 dark = squaredDistances(minBytes(blueGreen, apartBytes(blueGreen, level128)),
                                            minBytes(red, apartBytes(red, level128)));
    const Unsigned8 bright = squaredDistances(minBytes(blueGreen, ~blueGreen), minBytes(red, ~red));
    const Unsigned8 grey = squaredDistances(minBytes(apartBytes(blueGreen, level192), cap),
                                            minBytes(apartBytes(red, level192), cap));
    // A channel's dark bit is set past 64 (the largest of it and 65 is itself), its bright
    // bit past 127 (its top bit).
    const auto pastDark = [&](Bytes16 v) { return reinterpret_cast<Bytes16>((v > darkFrom ? v : darkFrom) == v); };
    const auto top = [](Bytes16 v) { return reinterpret_cast<Bytes16>(reinterpret_cast<Chars16>(v) < 0); };
    const Unsigned8 eight = {8, 8, 8, 8, 8, 8, 8, 8};
    const auto lighterOfTwo = grey < bright ? grey : bright;
    const auto nearest = dark < lighterOfTwo ? dark : lighterOfTwo;
    const auto lighter = lighterOfTwo == grey ? eight : (indexBits(top(blueGreen), top(red)) | eight);
    return nearest == dark ? indexBits(pastDark(blueGreen), pastDark(red)) : lighter;
}

[[gnu::target("ssse3"), gnu::always_inline]] inline std::int64_t standardSixteenBytesLoop(const std::uint8_t* p,
                                                                                           std::uint8_t* bytes,
                                                                                           std::int64_t count)
{
    std::int64_t k = 0;
    for (; k + 16 <= count; k += 16, p += 48, bytes += 8) {
        const auto pixels = sixteenPixels(p);
        const auto first = reinterpret_cast<Bytes16>(sixteenColourIndices(pixels.blueGreen[0], pixels.red[0]));
        const auto second = reinterpret_cast<Bytes16>(sixteenColourIndices(pixels.blueGreen[1], pixels.red[1]));
        // Lane i holds pixel i's index in its low byte: pairs of pixels into one byte each.
        const auto even = __builtin_shufflevector(first, second, 0, 4, 8, 12, 16, 20, 24, 28, 0, 0, 0, 0, 0, 0, 0, 0);
        const auto odd = __builtin_shufflevector(first, second, 2, 6, 10, 14, 18, 22, 26, 30, 0, 0, 0, 0, 0, 0, 0, 0);
        const Bytes16 packed = (even << 4) | odd;
        std::memcpy(bytes, &packed, 8);
    }
    return k;
}

// Built twice: for SSE4.1, and in AVX's three-operand form, which saves a copy of a
// register for most steps.
[[gnu::target("sse4.1")]] std::int64_t standardSixteenBytesShuffled(const std::uint8_t* p, std::uint8_t* bytes,
                                                                      std::int64_t count)
{
    return standardSixteenBytesLoop(p, bytes, count);
}

[[gnu::target("avx2")]] std::int64_t standardSixteenBytesThreeOperand(const std::uint8_t* p, std::uint8_t* bytes,
                                                                        std::int64_t count)
{
    return standardSixteenBytesLoop(p, bytes, count);
}

std::int64_t standardSixteenBytes(const std::uint8_t* p, std::uint8_t* bytes, std::int64_t count)
{
    static const bool multiplies = __builtin_cpu_supports("sse4.1"), threeOperand = __builtin_cpu_supports("avx2");
    if (threeOperand)
        return standardSixteenBytesThreeOperand(p, bytes, count);
    return multiplies ? standardSixteenBytesShuffled(p, bytes, count) : 0;
}

void direct(Direct to, const std::uint8_t* p, std::uint8_t* out, std::int64_t count)
{
    static const bool shuffles = __builtin_cpu_supports("ssse3");
    (shuffles ? directShuffled : directPlain)(to, p, out, count);
}
#else
void direct(Direct to, const std::uint8_t* p, std::uint8_t* out, std::int64_t count) { directPlain(to, p, out, count); }
std::int64_t monochromeBytes(const std::uint8_t*, std::uint8_t*, std::int64_t) { return 0; }
std::int64_t standardSixteenBytes(const std::uint8_t*, std::uint8_t*, std::int64_t) { return 0; }
#endif

// 24-bit pixels' indices by `lookup`, in a function of its own: inside the copy's large
// loops the compiler kept the loop's values in memory, three times the instructions.
// Four pixels a turn leave the loop's own counting out of most of them.
template <typename Lookup>
[[gnu::noinline]] void lookUpBgr24(const Lookup lookup, const std::uint8_t* p, std::uint8_t* indices, std::int64_t count)
{
#pragma GCC unroll 4
    for (std::int64_t k = 0; k < count; ++k, p += 3)
        indices[k] = lookup(p[2], p[1], p[0]);
}

// The same for colours decoded from other formats.
template <typename Lookup>
[[gnu::noinline]] void lookUpColours(const Lookup lookup, const Colour* in, std::uint8_t* indices, std::int64_t count)
{
#pragma GCC unroll 4
    for (std::int64_t k = 0; k < count; ++k)
        indices[k] = lookup(in[k]);
}

// --- Decoding a piece of a row into colours.

struct Decoder {
    Layout layout = Layout::None;
    std::array<Colour, 256> palette{};  // indexed sources; indices past the table read as black
    FieldIn red, green, blue;           // sources with masks (15 bits: its fixed fields)

    explicit Decoder(const Bitmap& source) : layout(layoutOf(source))
    {
        const auto entries = std::min<std::size_t>(source.colourTable.size(), 256);
        for (std::size_t i = 0; i < entries; ++i) {
            palette[i] = rgbOf(source.colourTable[i]);
        }
        if (layout == Layout::Masked16 || layout == Layout::Masked32 || layout == Layout::Rgb565) {
            red = fieldIn(source.masks.red);
            green = fieldIn(source.masks.green);
            blue = fieldIn(source.masks.blue);
        } else if (layout == Layout::Rgb555) {
            red = fieldIn(kMasks555.red);
            green = fieldIn(kMasks555.green);
            blue = fieldIn(kMasks555.blue);
        }
    }

    Colour fields(std::uint32_t v) const
    {
        return static_cast<Colour>(red.widen[(v & red.mask) >> red.shift]) << 16 |
               static_cast<Colour>(green.widen[(v & green.mask) >> green.shift]) << 8 |
               blue.widen[(v & blue.mask) >> blue.shift];
    }

    void operator()(const std::uint8_t* row, std::int64_t first, std::int64_t count, Colour* out,
                    std::uint8_t* scratch) const
    {
        switch (layout) {
        case Layout::Index1:
        case Layout::Index4:
        case Layout::Index8:
            unpack(layout, row, first, count, scratch);
            for (std::int64_t k = 0; k < count; ++k)
                out[k] = palette[scratch[k]];
            break;
        case Layout::Rgb555:
        case Layout::Rgb565:
        case Layout::Masked16: {
            const auto* p = row + first * 2;
            for (std::int64_t k = 0; k < count; ++k)
                out[k] = fields(load16(p + k * 2));
            break;
        }
        case Layout::Bgr24: {
            // Four bytes at a time, the fourth masked off; the last pixel by its three bytes,
            // as a row without padding may end right after it.
            const auto* p = row + first * 3;
            std::int64_t k = 0;
            for (; k + 1 < count; ++k)
                out[k] = load32(p + k * 3) & 0xFFFFFF;
            for (; k < count; ++k)
                out[k] = static_cast<Colour>(p[k * 3 + 2]) << 16 | static_cast<Colour>(p[k * 3 + 1]) << 8 | p[k * 3];
            break;
        }
        case Layout::Bgrx32: {
            const auto* p = row + first * 4;
            for (std::int64_t k = 0; k < count; ++k)
                out[k] = load32(p + k * 4) & 0xFFFFFF;
            break;
        }
        case Layout::Masked32: {
            const auto* p = row + first * 4;
            for (std::int64_t k = 0; k < count; ++k)
                out[k] = fields(load32(p + k * 4));
            break;
        }
        case Layout::None:
            break;
        }
    }
};

// --- Encoding colours into a piece of a target row.

// Each colour of `in` made a pixel by `pack` and stored as a little-endian Word.
template <typename Word, typename Pack>
void storeEach(const Colour* in, std::uint8_t* out, std::int64_t count, Pack pack)
{
    for (std::int64_t k = 0; k < count; ++k)
        storeLittle(out + k * static_cast<std::int64_t>(sizeof(Word)), static_cast<Word>(pack(in[k])));
}

struct Encoder {
    Layout layout = Layout::None;
    // Indexed targets: the nearest entry of the table, by the quickest exact way its shape allows.
    std::optional<IndexSearch> search;
    std::array<std::uint32_t, 256> red{}, green{}, blue{};  // targets with other masks

    explicit Encoder(const Bitmap& target) : layout(layoutOf(target))
    {
        if (isIndexed(layout))
            search.emplace(target.colourTable, IndexSearch::Use::Exact);
        if (layout == Layout::Masked16 || layout == Layout::Masked32) {
            red = fieldOut(target.masks.red);
            green = fieldOut(target.masks.green);
            blue = fieldOut(target.masks.blue);
        }
    }

    // One loop per way of searching, so that the choice is made once per piece, not per pixel.
    void toIndices(const Colour* in, std::uint8_t* out, std::int64_t count) const
    {
        switch (search->kind()) {
        case IndexSearch::Kind::Monochrome:
            for (std::int64_t k = 0; k < count; ++k)
                out[k] = monochromeIndex(in[k]);
            break;
        case IndexSearch::Kind::CubeAndGreys:
            lookUpColours(std::cref(search->cubeAndGreys()), in, out, count);
            break;
        case IndexSearch::Kind::StandardSixteen: {
            const auto& lookup = search->standardSixteen();
            for (std::int64_t k = 0; k < count; ++k)
                out[k] = lookup(in[k]);
            break;
        }
        case IndexSearch::Kind::Boxes: {
            const auto lookup = search->boxes().lookup();
            for (std::int64_t k = 0; k < count; ++k)
                out[k] = lookup(in[k]);
            break;
        }
        default: {
            const auto& lookup = search->cells();
            for (std::int64_t k = 0; k < count; ++k)
                out[k] = lookup(in[k]);
            break;
        }
        }
    }

    // 24-bit pixels straight into the target's format, with no colours in between: the
    // usual inputs into every format but those of masks of their own and tables that
    // need the cell search. Each loop does one pair of formats, so that nothing but the
    // pixels' own work is left in it.
    bool mapsBgr24Directly() const
    {
        switch (layout) {
        case Layout::Bgrx32:
        case Layout::Rgb555:
        case Layout::Rgb565: return true;
        case Layout::Index1:
        case Layout::Index4:
        case Layout::Index8: return search->kind() != IndexSearch::Kind::Cells;
        default: return false;
        }
    }
    void fromBgr24(const std::uint8_t* p, std::uint8_t* row, std::int64_t first, std::int64_t count,
                   std::uint8_t* scratch) const
    {
        switch (layout) {
        case Layout::Bgrx32:
            direct(Direct::Bgrx32, p, row + first * 4, count);
            return;
        case Layout::Rgb555:
            direct(Direct::Rgb555, p, row + first * 2, count);
            return;
        case Layout::Rgb565:
            direct(Direct::Rgb565, p, row + first * 2, count);
            return;
        default:
            break;
        }
        if (layout == Layout::Index1 && search->kind() == IndexSearch::Kind::Monochrome) {
            // The pixels up to a byte's start, then whole bytes, then the rest, as indices.
            const auto head = std::min(count, (8 - (first & 7)) & 7);
            fromBgr24Indices(p, row, first, head, scratch);
            const auto done = monochromeBytes(p + head * 3, row + ((first + head) >> 3), count - head) + head;
            fromBgr24Indices(p + done * 3, row, first + done, count - done, scratch);
            return;
        }
        if (layout == Layout::Index4 && search->kind() == IndexSearch::Kind::StandardSixteen) {
            // The same with a pixel in the low half of its byte first.
            const auto head = std::min(count, first & 1);
            fromBgr24Indices(p, row, first, head, scratch);
            const auto done = standardSixteenBytes(p + head * 3, row + ((first + head) >> 1), count - head) + head;
            fromBgr24Indices(p + done * 3, row, first + done, count - done, scratch);
            return;
        }
        fromBgr24Indices(p, row, first, count, scratch);
    }

private:
    // 24-bit pixels into an indexed target, as indices first (in the row itself at 8 bits).
    void fromBgr24Indices(const std::uint8_t* p, std::uint8_t* row, std::int64_t first, std::int64_t count,
                          std::uint8_t* scratch) const
    {
        if (count <= 0)
            return;
        auto* indices = layout == Layout::Index8 ? row + first : scratch;
        switch (search->kind()) {
        case IndexSearch::Kind::Monochrome:
            direct(Direct::Monochrome, p, indices, count);
            break;
        case IndexSearch::Kind::CubeAndGreys:
            lookUpBgr24(std::cref(search->cubeAndGreys()), p, indices, count);
            break;
        case IndexSearch::Kind::StandardSixteen:
            direct(Direct::StandardSixteen, p, indices, count);
            break;
        case IndexSearch::Kind::Boxes:
            lookUpBgr24(search->boxes().lookup(), p, indices, count);
            break;
        default:
            break;
        }
        if (layout != Layout::Index8)
            pack(layout, indices, row, first, count);
    }

public:
    void operator()(const Colour* in, std::uint8_t* row, std::int64_t first, std::int64_t count,
                    std::uint8_t* scratch) const
    {
        switch (layout) {
        case Layout::Index1:
        case Layout::Index4:
        case Layout::Index8: {
            auto* indices = layout == Layout::Index8 ? row + first : scratch;
            toIndices(in, indices, count);
            if (layout != Layout::Index8)
                pack(layout, indices, row, first, count);
            break;
        }
        case Layout::Rgb555:
            storeEach<std::uint16_t>(in, row + first * 2, count, [](Colour c) { return pack555(c); });
            break;
        case Layout::Rgb565:
            storeEach<std::uint16_t>(in, row + first * 2, count, [](Colour c) { return pack565(c); });
            break;
        case Layout::Masked16:
            storeEach<std::uint16_t>(in, row + first * 2, count, [this](Colour c) { return masked(c); });
            break;
        case Layout::Masked32:
            storeEach<std::uint32_t>(in, row + first * 4, count, [this](Colour c) { return masked(c); });
            break;
        case Layout::Bgr24: {
            auto* p = row + first * 3;
            for (std::int64_t k = 0; k < count; ++k, p += 3) {
                const auto c = in[k];
                p[0] = static_cast<std::uint8_t>(c);
                p[1] = static_cast<std::uint8_t>(c >> 8);
                p[2] = static_cast<std::uint8_t>(c >> 16);
            }
            break;
        }
        case Layout::Bgrx32:  // B, G, R, 0
            storeEach<std::uint32_t>(in, row + first * 4, count, [](Colour c) { return c & 0xFFFFFF; });
            break;
        case Layout::None:
            break;
        }
    }

private:
    std::uint32_t masked(Colour c) const { return red[c >> 16 & 0xFF] | green[c >> 8 & 0xFF] | blue[c & 0xFF]; }
};

// Rasters whose bytes mean the same colours: the copy moves them unchanged.
bool sameBytes(const Bitmap& source, const Bitmap& target)
{
    const auto s = layoutOf(source), t = layoutOf(target);
    if (s != t)
        return false;
    switch (s) {
    case Layout::Bgr24:
    case Layout::Bgrx32:
    case Layout::Rgb555:
    case Layout::Rgb565:
        return true;
    case Layout::Masked16:
    case Layout::Masked32:
        return source.masks == target.masks;
    case Layout::Index8:
        return sameEntries(source.colourTable, target.colourTable);
    default:
        return false;
    }
}

unsigned bytesPerPixel(Layout l)
{
    switch (l) {
    case Layout::Index8: return 1;
    case Layout::Rgb555:
    case Layout::Rgb565:
    case Layout::Masked16: return 2;
    case Layout::Bgr24: return 3;
    default: return 4;
    }
}

// A raster of a layout the copy knows, holding every row it promises.
bool wellFormed(const Bitmap& b)
{
    return layoutOf(b) != Layout::None && b.holdsEveryRow();
}

// Per-thread buffers, reused from call to call: the streaming join copies many tiles.
struct Scratch {
    std::vector<Colour> colours = std::vector<Colour>(kPiece);
    std::vector<std::uint8_t> sourceIndices = std::vector<std::uint8_t>(kPiece);  // unpacked from the source
    std::vector<std::uint8_t> targetIndices = std::vector<std::uint8_t>(kPiece);  // before they are packed
};
Scratch& scratch()
{
    static thread_local Scratch s;
    return s;
}

// The source pixels [i0, i1) x [j0, j1) copied to (x + i, y + j) of the target.
struct Span {
    std::int64_t x = 0, y = 0;
    std::int64_t i0 = 0, i1 = 0, j0 = 0, j1 = 0;
};

// Rasters whose bytes mean the same colours: whole spans of rows at once. Where the
// layout has bits without colour (the top bit at 15 bits, the fourth byte at 32) they
// arrive as zero, so the output raster holds exactly what its file will.
void moveBytes(Bitmap& target, const Bitmap& source, const Span& s)
{
    const auto layout = layoutOf(source);
    const auto bpp = bytesPerPixel(layout);
    const auto count = static_cast<std::size_t>(s.i1 - s.i0);
    for (auto j = s.j0; j < s.j1; ++j) {
        auto* to = target.row(static_cast<std::int32_t>(s.y + j)) + (s.x + s.i0) * bpp;
        const auto* from = source.row(static_cast<std::int32_t>(j)) + s.i0 * bpp;
        if (layout == Layout::Bgrx32)
            copyMaskedWords<std::uint32_t>(to, from, count, kColourBits32);
        else if (layout == Layout::Rgb555)
            copyMaskedWords<std::uint16_t>(to, from, count, kColourBits555);
        else
            std::memcpy(to, from, count * bpp);
    }
}

// Bits [fromBit, fromBit + bits) of `from` to [toBit, toBit + bits) of `to`, the leftmost
// pixel in the highest bits as in a row; the target's bits around them kept. Only the
// source bytes that hold those bits are read: the last may end the raster.
void copyBits(const std::uint8_t* from, std::int64_t fromBit, std::uint8_t* to, std::int64_t toBit, std::int64_t bits)
{
    from += fromBit >> 3;
    to += toBit >> 3;
    fromBit &= 7;
    toBit &= 7;
    const std::int64_t lastTo = (toBit + bits - 1) >> 3;
    const unsigned firstMask = 0xFFu >> toBit;
    const unsigned lastMask = 0xFFu << (7 - ((toBit + bits - 1) & 7)) & 0xFFu;
    const auto merge = [](std::uint8_t& byte, unsigned value, unsigned mask) {
        byte = static_cast<std::uint8_t>((byte & ~mask) | (value & mask));
    };
    if (fromBit == toBit) {  // the same place in their bytes: whole bytes between the ends
        if (lastTo == 0) {
            merge(to[0], from[0], firstMask & lastMask);
            return;
        }
        merge(to[0], from[0], firstMask);
        std::memcpy(to + 1, from + 1, static_cast<std::size_t>(lastTo - 1));
        merge(to[lastTo], from[lastTo], lastMask);
        return;
    }
    // Each target byte from two neighbouring source bytes; those outside the bits read as 0.
    const std::int64_t lastFrom = (fromBit + bits - 1) >> 3, offset = fromBit - toBit;
    const auto byteAt = [&](std::int64_t i) -> unsigned { return i >= 0 && i <= lastFrom ? from[i] : 0u; };
    const auto sourceByte = [&](std::int64_t q) {
        const std::int64_t bit = q * 8 + offset;  // may lie before the first byte
        const std::int64_t i = bit >> 3;
        return ((byteAt(i) << 8 | byteAt(i + 1)) << (bit & 7)) >> 8 & 0xFFu;
    };
    if (lastTo == 0) {
        merge(to[0], sourceByte(0), firstMask & lastMask);
        return;
    }
    merge(to[0], sourceByte(0), firstMask);
    const unsigned up = static_cast<unsigned>(offset & 7);
    std::int64_t q = 1;
    // Inside, both source bytes are there: no checks.
    for (std::int64_t i = (8 + offset) >> 3; q < lastTo && i + 1 <= lastFrom; ++q, ++i)
        to[q] = static_cast<std::uint8_t>((static_cast<unsigned>(from[i]) << 8 | from[i + 1]) << up >> 8);
    for (; q < lastTo; ++q)
        to[q] = static_cast<std::uint8_t>(sourceByte(q));
    merge(to[lastTo], sourceByte(lastTo), lastMask);
}

// The largest of `count` indices (0 for none).
std::uint8_t largest(const std::uint8_t* indices, std::int64_t count)
{
    std::uint8_t most = 0;
    for (std::int64_t k = 0; k < count; ++k)
        most = std::max(most, indices[k]);
    return most;
}

// `count` indices through `map`. Through pointers of its own: with the buffer reached
// through its vector, each byte stored made the compiler load the buffer's address again.
void mapIndices(const std::array<std::uint8_t, 256>& map, const std::uint8_t* from, std::uint8_t* to,
                std::int64_t count)
{
    const std::uint8_t* m = map.data();
    for (std::int64_t k = 0; k < count; ++k)
        to[k] = m[from[k]];
}

// Index to index through one small map, made from the source's table.
void remapIndices(Bitmap& target, const Bitmap& source, const Span& s)
{
    const auto sourceLayout = layoutOf(source), targetLayout = layoutOf(target);
    const Encoder encode(target);
    std::array<Colour, 256> colours{};
    for (std::size_t i = 0; i < std::min<std::size_t>(source.colourTable.size(), 256); ++i)
        colours[i] = rgbOf(source.colourTable[i]);
    std::array<std::uint8_t, 256> map{};
    encode.toIndices(colours.data(), map.data(), 256);
    // A source whose table is the start of the target's keeps its indices: they show
    // the same colours, and a table with two entries of one colour keeps which is which.
    const auto sameColour = [](const RgbQuad& a, const RgbQuad& b) { return rgbOf(a) == rgbOf(b); };
    const std::size_t shared = std::min<std::size_t>(source.colourTable.size(), 256);
    if (shared > 0 && shared <= target.colourTable.size() &&
        std::equal(source.colourTable.begin(), source.colourTable.begin() + static_cast<std::ptrdiff_t>(shared),
                   target.colourTable.begin(), sameColour))
        for (std::size_t i = 0; i < shared; ++i)
            map[i] = static_cast<std::uint8_t>(i);
    // At 4 and 1 bits, indices that all stay as they are move as bits, a byte at a time.
    if (sourceLayout == targetLayout && sourceLayout != Layout::Index8) {
        const std::int64_t bitsPerPixel = sourceLayout == Layout::Index4 ? 4 : 1;
        bool unchanged = true;
        for (std::size_t i = 0; i < (std::size_t{1} << bitsPerPixel); ++i)
            unchanged = unchanged && map[i] == i;
        if (unchanged) {
            for (auto j = s.j0; j < s.j1; ++j)
                copyBits(source.row(static_cast<std::int32_t>(j)), s.i0 * bitsPerPixel,
                         target.row(static_cast<std::int32_t>(s.y + j)), (s.x + s.i0) * bitsPerPixel,
                         (s.i1 - s.i0) * bitsPerPixel);
            return;
        }
    }
    // An 8-bit source into 4 or 1 bits whose indices below 16 or 2 stay as they are.
    const std::size_t kept = targetLayout == Layout::Index4 ? 16 : 2;
    bool packsUnchanged = sourceLayout == Layout::Index8 && targetLayout != Layout::Index8;
    for (std::size_t i = 0; packsUnchanged && i < kept; ++i)
        packsUnchanged = map[i] == i;
    auto* indices = scratch().sourceIndices.data();
    for (auto j = s.j0; j < s.j1; ++j) {
        const auto* from = source.row(static_cast<std::int32_t>(j));
        auto* to = target.row(static_cast<std::int32_t>(s.y + j));
        for (auto i = s.i0; i < s.i1; i += kPiece) {
            const auto n = std::min(kPiece, s.i1 - i);
            // 8-bit rows are indices already: packed straight from the row where each of
            // them stays as it is (a run-length 4-bit tile's rows), else mapped from it.
            if (packsUnchanged && largest(from + i, n) < kept) {
                pack(targetLayout, from + i, to, s.x + i, n);
                continue;
            }
            const std::uint8_t* unpacked = from + i;
            if (sourceLayout != Layout::Index8) {
                unpack(sourceLayout, from, i, n, indices);
                unpacked = indices;
            }
            mapIndices(map, unpacked, indices, n);
            pack(targetLayout, indices, to, s.x + i, n);
        }
    }
}

// Everything else, a piece of a row at a time: decoded into colours, encoded into the
// target's format; 24-bit pixels into the usual palettes straight to indices.
void convertColours(Bitmap& target, const Bitmap& source, const Span& s)
{
    auto& buffers = scratch();
    const Decoder decode(source);
    const Encoder encode(target);
    const bool direct = layoutOf(source) == Layout::Bgr24 && encode.mapsBgr24Directly();
    for (auto j = s.j0; j < s.j1; ++j) {
        const auto* from = source.row(static_cast<std::int32_t>(j));
        auto* to = target.row(static_cast<std::int32_t>(s.y + j));
        for (auto i = s.i0; i < s.i1; i += kPiece) {
            const auto n = std::min(kPiece, s.i1 - i);
            if (direct) {
                encode.fromBgr24(from + i * 3, to, s.x + i, n, buffers.targetIndices.data());
                continue;
            }
            decode(from, i, n, buffers.colours.data(), buffers.sourceIndices.data());
            encode(buffers.colours.data(), to, s.x + i, n, buffers.targetIndices.data());
        }
    }
}

}  // namespace

void copyPicture(Bitmap& target, std::int64_t x, std::int64_t y, const Bitmap& source)
{
    copyPictureRows(target, x, y, source, 0, source.height);
}

bool copyLooksUpColours(const Bitmap& target, const Bitmap& source)
{
    if (!target.hasRaster() || !source.hasRaster() || !wellFormed(target) || !wellFormed(source) ||
        !isIndexed(layoutOf(target)) || isIndexed(layoutOf(source)) || isMonochromeTable(target.colourTable))
        return false;
    // 24-bit pixels reach the fixed 16-colour table's 4-bit bytes 16 at a time, for less
    // than handing them to another thread costs.
    return !(layoutOf(source) == Layout::Bgr24 && layoutOf(target) == Layout::Index4 &&
             StandardSixteenIndex::forTable(target.colourTable));
}

void copyPictureRows(Bitmap& target, std::int64_t x, std::int64_t y, const Bitmap& source, std::int64_t firstRow,
                     std::int64_t endRow)
{
    if (!target.hasRaster() || !source.hasRaster() || !wellFormed(target) || !wellFormed(source))
        return;
    // The source pixels (i, j) that land inside the target.
    Span span;
    span.x = x;
    span.y = y;
    span.i0 = std::max<std::int64_t>(0, -x);
    span.i1 = std::min<std::int64_t>(source.width, target.width - x);
    span.j0 = std::max<std::int64_t>({0, -y, firstRow});
    span.j1 = std::min<std::int64_t>({source.height, target.height - y, endRow});
    if (span.i1 <= span.i0 || span.j1 <= span.j0)
        return;
    if (sameBytes(source, target))
        moveBytes(target, source, span);
    else if (isIndexed(layoutOf(source)) && isIndexed(layoutOf(target)))
        remapIndices(target, source, span);
    else
        convertColours(target, source, span);
}

void fillPicture(Bitmap& target, std::uint32_t rgb)
{
    if (!target.hasRaster() || !wellFormed(target))
        return;
    const Encoder encode(target);
    auto& buffers = scratch();
    std::fill(buffers.colours.begin(), buffers.colours.end(), rgb & 0xFFFFFF);
    auto* first = target.row(0);
    for (std::int64_t i = 0; i < target.width; i += kPiece)
        encode(buffers.colours.data(), first, i, std::min<std::int64_t>(kPiece, target.width - i),
               buffers.targetIndices.data());
    for (std::int32_t j = 1; j < target.height; ++j)
        std::memcpy(target.row(j), first, target.rowBytes);
}

}  // namespace tessera
