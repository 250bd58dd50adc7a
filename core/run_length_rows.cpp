#include "core/run_length_rows.h"

#include <algorithm>

namespace tessera {

RunLengthRows::RunLengthRows(const Bitmap& shape)
    : encoder_(shape.bitCount, static_cast<std::uint64_t>(shape.width)),
      width_(shape.width),
      bitCount_(shape.bitCount),
      rowBytes_(stride(static_cast<std::uint64_t>(shape.width), shape.bitCount))
{
}

void RunLengthRows::encode(const std::uint8_t* row, std::int64_t y)
{
    // The file's last row is the picture's top one.
    encoder_.encodeRow(row, y == 0, codes_);
}

void RunLengthRows::take(const Strip& strip, const OutputStrip& composed, const Append& append)
{
    const Bitmap& rows = composed.bitmap();
    codes_.clear();
    if (strip.left == 0 && strip.right == width_) {
        for (std::int64_t y = strip.rows(); y-- > 0;)
            encode(rows.row(static_cast<std::int32_t>(y)), strip.top + y);
    } else {
        park(strip, rows);
        // Segments go left to right and bands follow each other, so the rows of a
        // piece that ends them are whole once it is parked.
        if (strip.right == width_)
            encodeParked(strip.top, strip.bottom);
    }
    if (!codes_.empty())
        append(codes_);
}

void RunLengthRows::park(const Strip& strip, const Bitmap& rows)
{
    if (strip.section != parkedSection_) {
        // A section's first strip holds its bottom rows.
        parkedSection_ = strip.section;
        parkedTop_ = strip.tileTop;
        parked_.reset();
        parked_.emplace(static_cast<std::uint64_t>(strip.bottom - parkedTop_) * rowBytes_);
    }
    // Bands and segments start on a byte; only a row's end may stop inside one.
    const std::uint64_t first = static_cast<std::uint64_t>(strip.left) * bitCount_ / 8;
    const std::uint64_t end = (static_cast<std::uint64_t>(strip.right) * bitCount_ + 7) / 8;
    for (std::int64_t y = 0; y < strip.rows(); ++y)
        parked_->write(static_cast<std::uint64_t>(strip.top + y - parkedTop_) * rowBytes_ + first,
                       rows.row(static_cast<std::int32_t>(y)), static_cast<std::size_t>(end - first));
}

void RunLengthRows::encodeParked(std::int64_t top, std::int64_t bottom)
{
    row_.resize(static_cast<std::size_t>(rowBytes_));
    for (std::int64_t y = bottom; y-- > top;) {
        parked_->read(static_cast<std::uint64_t>(y - parkedTop_) * rowBytes_, row_.data(), row_.size());
        encode(row_.data(), y);
    }
}

}  // namespace tessera
