// Run-length data (BI_RLE8, BI_RLE4) decoded a row at a time, in file order, through a
// small read buffer: however large the picture, the decoder holds a few kilobytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "bitmap/byte_source.h"

namespace tessera {

class RunLengthDecoder {
public:
    // How far before the end of the last request the next may start on the same row
    // and still go on from where it stopped: the reader asks from the start of a
    // column group, at most this far before.
    static constexpr std::uint32_t kResumeSlack = 32;

    // The data lies at [dataOffset, dataOffset + dataBytes) of the source; the picture
    // has `height` rows; colours[i] is index i as 0x00RRGGBB (black beyond the table).
    RunLengthDecoder(std::uint64_t dataOffset, std::uint64_t dataBytes, bool fourBit, std::uint32_t height,
                     const std::array<std::uint32_t, 256>& colours);

    // From now on rows come as indices: index i as indices[i], and the pixels the data
    // never reaches as `unreached`. 4-bit data whose indices all stay below 16 so comes
    // packed two a byte, the leftmost pixel in the high nibble, as a 4-bit row holds
    // them: its runs are then byte fills and the rows copy on as bytes. Other data comes
    // one byte a pixel.
    void decodeToIndices(const std::array<std::uint8_t, 256>& indices, std::uint8_t unreached);
    // Bits one pixel of a decoded row takes: 32, or 8 or 4 once decoding to indices.
    unsigned pixelBits() const { return packed_ ? 4 : indexed_ ? 8 : 32; }

    // Pixels [x0, x1) (x1 at most the width) of stored row `row` (0 is the first row of
    // the file, the bottom one) as B, G, R, 0 into `out`, which takes (x1 - x0) * 4 bytes
    // (or as indices, (x1 - x0) * pixelBits() / 8 bytes rounded up, x0 even when they
    // are packed); pixels the data never reaches are 0. Rows asked for in increasing order decode the data once; the
    // row last asked for can be asked for again: columns from up to kResumeSlack before
    // where the last request ended on go on from there, so that a row read in
    // segments left to right is decoded once; other columns cost the row again; an
    // earlier row decodes again from the start.
    void decodeRow(const ByteSource& source, std::uint32_t row, std::uint32_t x0, std::uint32_t x1,
                   std::uint8_t* out);

private:
    // Where decoding stands: the next code's offset in the data and the pixel it
    // would write. x keeps counting past the row end (runs are clipped there) and both
    // are 64-bit, so that deltas and long runs cannot wrap them back into the picture.
    struct Position {
        std::uint64_t at = 0;
        std::uint64_t x = 0;
        std::uint64_t y = 0;
        bool ended = false;  // end of picture, or of the data
    };

    // One code from `now` on, which it moves past: a run, a literal run, end of row, a
    // delta or end of picture. Pixels of row y inside [x0, x1) go to out (none when out
    // is null).
    template <typename Pixel>
    void step(const ByteSource& source, Position& now, Pixel* out, std::uint64_t x0, std::uint64_t x1);
    // `count` pixels from pixel `start` on: a run of `value` (4 bits: its two nibbles
    // in turn), or the indices a literal run holds.
    template <typename Pixel>
    void emitRun(Pixel* out, std::uint64_t x0, std::uint64_t x1, std::uint8_t value, std::uint64_t start,
                 std::size_t count);
    template <typename Pixel>
    void emitLiteral(Pixel* out, std::uint64_t x0, std::uint64_t x1, const std::uint8_t* indices,
                     std::uint64_t start, std::size_t count);
    // The same into rows of packed 4-bit indices.
    void emitPackedRun(std::uint8_t* out, std::uint64_t x0, std::uint64_t x1, std::uint8_t code,
                       std::uint64_t start, std::size_t count);
    void emitPackedLiteral(std::uint8_t* out, std::uint64_t x0, std::uint64_t x1, const std::uint8_t* indices,
                           std::uint64_t start, std::size_t count);
    template <typename Pixel>
    void decode(const ByteSource& source, std::uint32_t row, std::uint32_t x0, std::uint32_t x1, Pixel* out);
    // What index i stands for in a row of Pixel.
    template <typename Pixel>
    Pixel value(unsigned i) const;
    // Makes up to `count` bytes at `at` readable; returns how many there are.
    std::size_t fetch(const ByteSource& source, std::uint64_t at, std::size_t count)
    {
        // Most codes lie inside what was read for the last.
        if (at >= bufferStart_ && at - bufferStart_ + count <= bufferFilled_)
            return count;
        return refill(source, at, count);
    }
    std::size_t refill(const ByteSource& source, std::uint64_t at, std::size_t count);
    const std::uint8_t* bytesAt(std::uint64_t at) const { return buffer_.data() + (at - bufferStart_); }

    std::uint64_t dataOffset_;
    std::uint64_t dataBytes_;
    bool fourBit_;
    std::uint32_t height_;
    std::array<std::uint32_t, 256> colours_;
    bool indexed_ = false;
    std::array<std::uint8_t, 256> indices_{};
    bool packed_ = false;
    // A byte of two 4-bit indices as the byte of the two indices they stand for.
    std::array<std::uint8_t, 256> packedPairs_{};
    std::uint8_t unreached_ = 0;
    std::vector<std::uint32_t> colourRow_;

    std::vector<std::uint8_t> buffer_;
    std::uint64_t bufferStart_ = 0;  // data offset of buffer_[0]
    std::size_t bufferFilled_ = 0;

    Position now_;
    // Where the row last asked for began, so that it can be decoded again alone, and
    // the last code of it begun at least kResumeSlack before the last request's end.
    Position rowStart_;
    Position resume_;
    std::int64_t rowStartRow_ = -1;
};

}  // namespace tessera
