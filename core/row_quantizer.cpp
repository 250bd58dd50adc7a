/*
 * Turns 24-bit BGR pixels into table indices or 16-bit codes, with optional Floyd-Steinberg error
 * diffusion. The constructor prepares the lookups; convert then passes each pixel through choose
 * and put, or hands the segment to diffuse when there is an error row. diffuse keeps its carry in
 * members between calls, so a row's segments must arrive from left to right without gaps, and a
 * row must end before the next begins.
 */
#include "core/row_quantizer.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "bitmap/bmp_format.h"

namespace tessera {
namespace {

// A field of `bits` bits read back as 8 bits: its high bits repeated below it, the
// usual way readers widen 5- and 6-bit fields.
int widen(int field, int bits) { return field << (8 - bits) | field >> (2 * bits - 8); }

// The strict comparison lets the lower field win a tie: with 5 bits, fields 0 and 1 read back as 0
// and 8, so 4 gives 0 and 5 gives 1.
std::array<std::uint8_t, 256> nearestLevels(int bits)
{
    std::array<std::uint8_t, 256> levels{};
    for (int v = 0; v < 256; ++v) {
        int best = 0;
        for (int f = 1; f < 1 << bits; ++f)
            if (std::abs(widen(f, bits) - v) < std::abs(widen(best, bits) - v))
                best = f;
        levels[static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(best);
    }
    return levels;
}

}  // namespace

RowQuantizer::RowQuantizer(PixelFormat format, std::span<const RgbQuad> table, std::int64_t pictureWidth,
                           bool dither, int errorLimit, std::size_t errorRowMemory)
    : format_(format),
      bits_(bitsPerPixel(format)),
      table_(table.begin(), table.end()),
      width_(pictureWidth),
      limit_(std::clamp(errorLimit, 0, 255))
{
    if (bits_ <= 8) {
        if (table_.empty())
            throw std::logic_error("an indexed format needs a table");
        nearest_ = NearestColor::forTable(table_);
    } else if (bits_ == 16) {
        level5_ = nearestLevels(5);
        level6_ = nearestLevels(6);
    } else {
        throw std::logic_error("only formats of fewer colours than 24 bits are quantized");
    }
    if (dither)
        errorRow_.emplace(pictureWidth, errorRowMemory);
    if (table_.size() == 2)
        axis_ = {table_[1].red - table_[0].red, table_[1].green - table_[0].green, table_[1].blue - table_[0].blue};
}

// The code comes with the colour it reads back as, since diffuse measures its error against that.
// Components must be 0 to 255, as they index the level tables.
RowQuantizer::Choice RowQuantizer::choose(int r, int g, int b) const
{
    if (bits_ <= 8) {
        const std::uint8_t index =
            (*nearest_)(static_cast<std::uint32_t>(r) << 16 | static_cast<std::uint32_t>(g) << 8 |
                        static_cast<std::uint32_t>(b));
        const RgbQuad& q = table_[index];
        return {index, {q.red, q.green, q.blue}};
    }
    const int fr = level5_[static_cast<std::size_t>(r)], fb = level5_[static_cast<std::size_t>(b)];
    if (format_ == PixelFormat::Bit16) {
        const int fg = level6_[static_cast<std::size_t>(g)];
        return {static_cast<std::uint32_t>(fr << 11 | fg << 5 | fb), {widen(fr, 5), widen(fg, 6), widen(fb, 5)}};
    }
    // Five bits each, the top bit zero: white gives 0x7FFF, where the branch above gives 0xFFFF.
    const int fg = level5_[static_cast<std::size_t>(g)];
    return {static_cast<std::uint32_t>(fr << 10 | fg << 5 | fb), {widen(fr, 5), widen(fg, 5), widen(fb, 5)}};
}

void RowQuantizer::put(std::uint8_t* out, std::int64_t column, std::uint32_t code) const
{
    const auto c = static_cast<std::size_t>(column);
    switch (bits_) {
    case 16: store16(out + 2 * c, static_cast<std::uint16_t>(code)); break;
    case 8: out[c] = static_cast<std::uint8_t>(code); break;
    case 4: {
        // The left pixel of a byte is its high half.
        const unsigned shift = c % 2 ? 0 : 4;
        out[c / 2] = static_cast<std::uint8_t>((out[c / 2] & ~(0xF << shift)) | code << shift);
        break;
    }
    default: {
        // The leftmost pixel is the highest bit: column 10 is bit 5 of byte 1. The byte's other
        // bits are kept, as they may hold neighbouring pixels.
        const unsigned shift = 7 - c % 8;
        out[c / 8] = static_cast<std::uint8_t>((out[c / 8] & ~(1u << shift)) | code << shift);
        break;
    }
    }
}

// Projects the error onto the line between the two table colours, dropping the part across it,
// which neither colour could make up. For black and white, an error of 30, 0, 0 becomes 10, 10,
// 10. Equal colours have no line, hence the zero.
void RowQuantizer::alongAxis(int* error) const
{
    const auto& d = *axis_;
    const int length2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    const int along = error[0] * d[0] + error[1] * d[1] + error[2] * d[2];
    for (int c = 0; c < 3; ++c)
        error[c] = length2 == 0 ? 0 : along * d[static_cast<std::size_t>(c)] / length2;
}

void RowQuantizer::convert(const std::uint8_t* bgr, std::int64_t x, std::int64_t count, std::uint8_t* out,
                           std::int64_t outColumn)
{
    if (errorRow_) {
        diffuse(bgr, x, count, out, outColumn);
        return;
    }
    for (std::int64_t i = 0; i < count; ++i, bgr += 3)
        put(out, outColumn + i, choose(bgr[2], bgr[1], bgr[0]).code);
}

void RowQuantizer::diffuse(const std::uint8_t* bgr, std::int64_t x, std::int64_t count, std::uint8_t* out,
                           std::int64_t outColumn)
{
    if (x != nextX_ || count <= 0 || x + count > width_)
        throw std::logic_error("error diffusion takes each row's segments from left to right");
    if (x == 0)
        right_ = pendingLeft_ = pendingHere_ = {};
    // window_[0] is column x - 1, whose next-row error is settled by this segment's first pixel.
    window_.resize(static_cast<std::size_t>(count + 1) * 3);
    std::int16_t* w = window_.data();
    errorRow_->load(x, static_cast<std::size_t>(count), w + 3);
    for (std::int64_t i = 0; i < count; ++i, bgr += 3) {
        std::int16_t* here = w + 3 * (i + 1);
        int wanted[3];
        for (int c = 0; c < 3; ++c)
            // Arithmetic shift: rounds halves up, the same way for every pixel.
            wanted[c] =
                std::clamp(bgr[2 - c] + std::clamp((here[c] + right_[c] + 8) >> 4, -limit_, limit_), 0, 255);
        // The clamp above keeps wanted within the lookups' range, and what it cut off is not
        // carried on as error.
        const Choice choice = choose(wanted[0], wanted[1], wanted[2]);
        put(out, outColumn + i, choice.code);
        int error[3];
        for (int c = 0; c < 3; ++c)
            error[c] = wanted[c] - choice.rgb[static_cast<std::size_t>(c)];
        if (axis_)
            alongAxis(error);
        // In sixteenths, 7 parts go right and, in the next row, 3 go left, 5 below and 1 right.
        // The column to the left has all its shares only now; its slot can be overwritten because
        // its old error was read one pixel ago.
        for (int c = 0; c < 3; ++c) {
            const int e = error[c];
            here[c - 3] = static_cast<std::int16_t>(pendingLeft_[c] + 3 * e);
            pendingLeft_[c] = pendingHere_[c] + 5 * e;
            pendingHere_[c] = e;
            right_[c] = 7 * e;
        }
    }
    nextX_ = x + count;
    const bool rowEnds = nextX_ == width_;
    if (rowEnds) {
        // The last column's share is settled; what would go past the edge is dropped.
        for (int c = 0; c < 3; ++c)
            w[3 * count + c] = static_cast<std::int16_t>(pendingLeft_[c]);
        nextX_ = 0;
    }
    // The column left of a row's first pixel does not exist.
    const std::int64_t from = x == 0 ? 1 : 0;
    // A segment's last column still lacks the share of the pixel after it, so it waits for the
    // next call unless the row ends. At width 10, segments 0 to 4 and 4 to 10 store columns 0 to
    // 2, then 3 to 9.
    const std::int64_t to = rowEnds ? count + 1 : count;
    errorRow_->store(x - 1 + from, static_cast<std::size_t>(to - from), w + 3 * from);
}

}  // namespace tessera
