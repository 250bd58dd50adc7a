#include "bitmap/run_length_decoder.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "bitmap/bmp_format.h"

namespace tessera {
namespace {

// Large enough that reading through it costs little more than one read of the whole
// data, small enough to be nothing beside a picture. A code never needs more than the
// 2 + 128 bytes of the longest literal run.
constexpr std::size_t kBufferBytes = 64u << 10;

// Index k of a literal run: 4-bit data holds two a byte, the high nibble first.
unsigned indexOf(const std::uint8_t* bytes, std::size_t k, bool fourBit)
{
    if (!fourBit)
        return bytes[k];
    const std::uint8_t b = bytes[k / 2];
    return k % 2 ? b & 15u : b >> 4u;
}

// Pixel p of a packed 4-bit row set to `index`, its neighbour in the byte kept.
void putNibble(std::uint8_t* row, std::uint64_t p, unsigned index)
{
    std::uint8_t& byte = row[p / 2];
    byte = static_cast<std::uint8_t>(p % 2 ? (byte & 0xF0u) | index : (byte & 0x0Fu) | index << 4u);
}

// `count` bytes of `value`. Runs of flat art are mostly a few bytes: two overlapping
// stores cost less than a call of memset.
void fillBytes(std::uint8_t* to, std::uint8_t value, std::size_t count)
{
    if (count >= 16) {
        std::memset(to, value, count);
    } else if (count >= 8) {
        const std::uint64_t v = value * std::uint64_t{0x0101010101010101u};
        std::memcpy(to, &v, 8);
        std::memcpy(to + count - 8, &v, 8);
    } else if (count >= 4) {
        const std::uint32_t v = value * 0x01010101u;
        std::memcpy(to, &v, 4);
        std::memcpy(to + count - 4, &v, 4);
    } else {
        for (std::size_t k = 0; k < count; ++k)
            to[k] = value;
    }
}

// The pixels [start, start + count) of a code that lie inside [x0, x1), as pixels
// [first, end) of the row given (none when first == end).
struct PassedPixels {
    std::uint64_t first, end;
};

PassedPixels passPixels(std::uint64_t x0, std::uint64_t x1, std::uint64_t start, std::size_t count)
{
    const std::uint64_t first = std::max(start, x0), end = std::max(first, std::min(start + count, x1));
    return {first - x0, end - x0};
}

}  // namespace

RunLengthDecoder::RunLengthDecoder(std::uint64_t dataOffset, std::uint64_t dataBytes, bool fourBit,
                                   std::uint32_t height, const std::array<std::uint32_t, 256>& colours)
    : dataOffset_(dataOffset), dataBytes_(dataBytes), fourBit_(fourBit), height_(height),
      colours_(colours), buffer_(static_cast<std::size_t>(std::min<std::uint64_t>(kBufferBytes, dataBytes)))
{
}

void RunLengthDecoder::decodeToIndices(const std::array<std::uint8_t, 256>& indices, std::uint8_t unreached)
{
    indexed_ = true;
    indices_ = indices;
    unreached_ = unreached;
    packed_ = fourBit_ && unreached < 16 && std::all_of(indices.begin(), indices.begin() + 16, [](std::uint8_t i) {
                  return i < 16;
              });
    for (unsigned b = 0; b < 256; ++b)
        packedPairs_[b] = static_cast<std::uint8_t>(indices_[b >> 4] << 4 | (indices_[b & 15] & 15));
}

template <>
std::uint32_t RunLengthDecoder::value<std::uint32_t>(unsigned i) const
{
    return colours_[i];
}

template <>
std::uint8_t RunLengthDecoder::value<std::uint8_t>(unsigned i) const
{
    return indices_[i];
}

void RunLengthDecoder::decodeRow(const ByteSource& source, std::uint32_t row, std::uint32_t x0, std::uint32_t x1,
                                 std::uint8_t* out)
{
    if (packed_) {
        std::memset(out, unreached_ * 0x11, (std::size_t{x1} - x0 + 1) / 2);
        decode(source, row, x0, x1, out);
        return;
    }
    if (indexed_) {
        std::memset(out, unreached_, std::size_t{x1} - x0);
        decode(source, row, x0, x1, out);
        return;
    }
    // Colours go through an aligned buffer of words: the caller's row may start anywhere.
    colourRow_.assign(std::size_t{x1} - x0, 0);
    decode(source, row, x0, x1, colourRow_.data());
    for (std::size_t k = 0; k < colourRow_.size(); ++k)
        store32(out + k * 4, colourRow_[k]);
}

template <typename Pixel>
void RunLengthDecoder::decode(const ByteSource& source, std::uint32_t row, std::uint32_t x0, std::uint32_t x1,
                              Pixel* out)
{
    // The position is a local while decoding: stores into the row could otherwise be
    // the decoder's own members, and each code would load and store them again.
    Position now = now_;
    if (row == rowStartRow_) {
        // The same row again: from the last code that began at or before x0, so that
        // its columns asked for left to right decode it once.
        now = resume_.x <= x0 ? resume_ : rowStart_;
    } else {
        if (row < rowStartRow_)
            now = {};
        while (!now.ended && now.y < row)
            step<Pixel>(source, now, nullptr, 0, 0);
        rowStart_ = now;
        rowStartRow_ = row;
    }
    resume_ = now;
    // Codes only move right within a row: none after the one that reaches x1 writes
    // inside [x0, x1). The rest of the row is stepped over when a later row is asked for.
    const std::uint64_t resumeBefore = x1 - std::min<std::uint32_t>(x1, kResumeSlack);
    while (!now.ended && now.y == row && now.x < x1) {
        if (now.x <= resumeBefore)
            resume_ = now;
        step(source, now, out, x0, x1);
    }
    now_ = now;
}

template <typename Pixel>
[[gnu::always_inline]] inline void RunLengthDecoder::step(const ByteSource& source, Position& now, Pixel* out, std::uint64_t x0, std::uint64_t x1)
{
    if (now.y >= height_ || fetch(source, now.at, 2) < 2) {
        now.ended = true;
        return;
    }
    const std::uint8_t count = bytesAt(now.at)[0];
    const std::uint8_t code = bytesAt(now.at)[1];
    now.at += 2;
    if (count > 0) {  // a run: `count` pixels of index `code` (4 bits: its nibbles in turn)
        now.x += count;
        if constexpr (std::is_same_v<Pixel, std::uint8_t>) {
            if (packed_ && out) {
                emitPackedRun(out, x0, x1, code, now.x - count, count);
                return;
            }
        }
        emitRun(out, x0, x1, code, now.x - count, count);
        return;
    }
    switch (code) {
    case 0:  // end of row
        now.x = 0;
        ++now.y;
        return;
    case 1:  // end of picture
        now.ended = true;
        return;
    case 2:  // delta: the next two bytes move right and up
        if (fetch(source, now.at, 2) < 2) {
            now.ended = true;
            return;
        }
        now.x += bytesAt(now.at)[0];
        now.y += bytesAt(now.at)[1];
        now.at += 2;
        return;
    default: {  // `code` literal indices, padded to a whole 16-bit word
        const std::size_t bytes = fourBit_ ? (code + 1u) / 2 : code;
        const std::size_t available = fetch(source, now.at, bytes);
        // Data that ends inside the run gives the pixels it holds.
        const std::size_t pixels = std::min<std::size_t>(code, fourBit_ ? available * 2 : available);
        if (pixels > 0) {
            emitLiteral(out, x0, x1, bytesAt(now.at), now.x, pixels);
            now.x += pixels;
        }
        now.at += bytes + (bytes & 1);
        return;
    }
    }
}

// Both write only the pixels inside the wanted columns; x1 never passes the picture's
// width, so this also cuts off runs past the row end.
template <typename Pixel>
void RunLengthDecoder::emitRun(Pixel* out, std::uint64_t x0, std::uint64_t x1, std::uint8_t code,
                               std::uint64_t start, std::size_t count)
{
    if (!out)
        return;
    const Pixel even = value<Pixel>(fourBit_ ? code >> 4 : code);
    const Pixel odd = value<Pixel>(fourBit_ ? code & 15 : code);
    const std::uint64_t first = std::max(start, x0);
    const std::uint64_t end = std::min(start + count, x1);
    if (first >= end)
        return;
    Pixel* to = out + (first - x0);
    const auto n = static_cast<std::size_t>(end - first);
    if (even == odd) {
        std::fill_n(to, n, even);
        return;
    }
    // Two values in turn, the run's first pixel taking `even`.
    const Pixel pair[2] = {even, odd};
    const auto phase = static_cast<std::size_t>((first - start) & 1);
    for (std::size_t k = 0; k < n; ++k)
        to[k] = pair[(k + phase) & 1];
}

template <typename Pixel>
void RunLengthDecoder::emitLiteral(Pixel* out, std::uint64_t x0, std::uint64_t x1, const std::uint8_t* indices,
                                   std::uint64_t start, std::size_t count)
{
    if constexpr (std::is_same_v<Pixel, std::uint8_t>) {
        if (packed_ && out) {
            emitPackedLiteral(out, x0, x1, indices, start, count);
            return;
        }
    }
    if (!out)
        return;
    const std::uint64_t end = std::min(start + count, x1);
    for (std::uint64_t x = std::max(start, x0); x < end; ++x)
        out[x - x0] = value<Pixel>(indexOf(indices, static_cast<std::size_t>(x - start), fourBit_));
}

// x0 is even, so pixel x lies in the high nibble of its byte when x is even. A run's
// pixels take its two nibbles in turn: every whole byte of it holds the same pair.
[[gnu::always_inline]] inline void RunLengthDecoder::emitPackedRun(std::uint8_t* out, std::uint64_t x0,
                                                                  std::uint64_t x1, std::uint8_t code,
                                                                  std::uint64_t start, std::size_t count)
{
    auto [p, e] = passPixels(x0, x1, start, count);
    if (p >= e)
        return;
    const unsigned pair = packedPairs_[code];
    // The pair as the run's pixels fall on bytes: swapped when the run starts on a low nibble.
    const unsigned placed = start % 2 ? (pair << 4 | pair >> 4) & 0xFFu : pair;
    if (p % 2)
        putNibble(out, p++, placed & 15u);
    if (p + 1 < e) {
        fillBytes(out + p / 2, static_cast<std::uint8_t>(placed), static_cast<std::size_t>((e - p) / 2));
        p += (e - p) & ~std::uint64_t{1};
    }
    if (p < e)
        putNibble(out, p, placed >> 4);
}

// Literal pixel k is nibble k of `indices`: whole bytes when the run and the row agree on
// which nibble is high, else each target byte from two neighbouring ones.
void RunLengthDecoder::emitPackedLiteral(std::uint8_t* out, std::uint64_t x0, std::uint64_t x1,
                                         const std::uint8_t* indices, std::uint64_t start, std::size_t count)
{
    auto [p, e] = passPixels(x0, x1, start, count);
    if (p >= e)
        return;
    const auto nibble = [&](std::uint64_t q) {
        return indices_[indexOf(indices, static_cast<std::size_t>(q + x0 - start), true)];
    };
    if (p % 2) {
        putNibble(out, p, nibble(p));
        ++p;
    }
    const std::uint8_t* pairs = packedPairs_.data();
    if (start % 2 == 0) {
        for (const std::uint8_t* from = indices + (p + x0 - start) / 2; p + 1 < e; p += 2)
            out[p / 2] = pairs[*from++];
    } else {
        for (const std::uint8_t* from = indices + (p + x0 - start) / 2; p + 1 < e; p += 2, ++from)
            out[p / 2] = pairs[(from[0] << 4 | from[1] >> 4) & 0xFFu];
    }
    if (p < e)
        putNibble(out, p, nibble(p));
}

std::size_t RunLengthDecoder::refill(const ByteSource& source, std::uint64_t at, std::size_t count)
{
    if (at >= dataBytes_)
        return 0;
    count = static_cast<std::size_t>(std::min<std::uint64_t>(count, dataBytes_ - at));
    if (at < bufferStart_ || at + count > bufferStart_ + bufferFilled_) {
        const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(buffer_.size(), dataBytes_ - at));
        bufferStart_ = at;
        bufferFilled_ = source.readAt(dataOffset_ + at, buffer_.data(), wanted);
        // A file that shrank since it was opened ends its data where it ends.
        if (bufferFilled_ < wanted)
            dataBytes_ = at + bufferFilled_;
    }
    return std::min(count, bufferFilled_ - static_cast<std::size_t>(at - bufferStart_));
}

}  // namespace tessera
