#include "core/strip_file.h"

#include <algorithm>
#include <cstring>

#include "bitmap/bmp_format.h"
#include "bitmap/bmp_writer.h"
#include "bitmap/errors.h"

namespace tessera {

StripFile::StripFile(const Bitmap& shape, TableLength table, RowOrder order, bool runLength)
    : shape_(shape),
      table_(table),
      topDown_(order == RowOrder::TopDown),
      header_(bitmapFileHeader(shape, table, order)),
      bitCount_(fileBitCount(shape)),
      rowBytes_(stride(static_cast<std::uint64_t>(shape.width), bitCount_))
{
    if (runLength)
        runLength_.emplace(shape);
}

void StripFile::commit()
{
    if (runLength_ && !output_.failed()) {
        // The sizes are known only now; a file past a BMP's 32-bit sizes is refused.
        if (header_.size() + codesWritten_ > kMaxBmpBytes)
            fail(Reason::OutputTooLarge);
        setRunLengthFields(header_, bitCount_, static_cast<std::uint32_t>(codesWritten_));
        output_.writeAt(0, header_);
    }
    output_.commit();
}

void StripFile::open(const std::string& path, AtomicFile::Replace replace)
{
    output_.open(path, bitmapFileSize(shape_, table_), replace);
    output_.writeAt(0, header_);
}

void StripFile::write(const Strip& strip, const OutputStrip& composed)
{
    if (runLength_) {
        runLength_->take(strip, composed, [&](std::span<const std::uint8_t> codes) {
            output_.writeAt(header_.size() + codesWritten_, codes);
            codesWritten_ += codes.size();
        });
        return;
    }
    const Bitmap& bitmap = composed.bitmap();
    // The file's row holding the strip's row `y` (0 its top), the file's first row
    // being the picture's bottom one, or its top one in a top-down file.
    const auto rowAt = [&](std::int64_t y) {
        const std::int64_t fileRow = topDown_ ? strip.top + y : shape_.height - strip.top - y - 1;
        return header_.size() + static_cast<std::uint64_t>(fileRow) * rowBytes_;
    };
    // A top-down file holds the strip's rows in the other order than its raster: they
    // go row by row.
    if (strip.left == 0 && strip.right == shape_.width && !topDown_) {
        // Whole rows: one stretch of the file, bottom row first.
        if (composed.holdsFileBytes()) {
            output_.writeAt(rowAt(bitmap.height - 1),
                            {bitmap.row(bitmap.height - 1), bitmap.rowBytes * static_cast<std::size_t>(bitmap.height)});
            return;
        }
        forEachFileChunk(bitmap, buffer_, [&](std::int32_t firstRow, std::int32_t count, std::span<const std::uint8_t> bytes) {
            output_.writeAt(rowAt(firstRow + count - 1), bytes);
        });
        return;
    }
    // Part of each row. At 1 and 4 bits a strip may start or end inside a byte of the
    // file's rows, which its neighbour in the row writes too: its rows are shifted to
    // their bit in the file, and the bits of such a byte that are not the strip's are
    // read back and kept, whichever neighbour is written first.
    const std::uint64_t firstBit = static_cast<std::uint64_t>(strip.left) * bitCount_;
    const std::uint64_t endBit = static_cast<std::uint64_t>(strip.right) * bitCount_;
    const std::uint64_t offset = firstBit / 8;
    const std::uint64_t end = strip.right == shape_.width ? rowBytes_ : (endBit + 7) / 8;
    const auto stretch = static_cast<std::size_t>(end - offset);
    const auto shift = static_cast<unsigned>(firstBit % 8);
    const bool sharesLast = strip.right != shape_.width && endBit % 8 != 0;
    const bool shared = shift != 0 || sharesLast;
    // A row's bytes pass through the buffer when the writer must pack them, when the
    // file's padding after them is longer than the strip's own, or when they are shifted.
    const bool staged = !composed.holdsFileBytes() || stretch > bitmap.rowBytes || shared;
    const std::size_t staging = std::max(stretch, bitmap.rowBytes) + 1;
    if (staged && buffer_.size() < 2 * staging)
        buffer_.resize(2 * staging);
    // The bits of the first and last bytes that belong to the neighbours: the high
    // `shift` bits of the first, the bits past the strip's end in the last.
    const auto keptFirst = static_cast<std::uint8_t>(0xFF00u >> shift);
    const auto keptLast = static_cast<std::uint8_t>(sharesLast ? 0xFFu >> (endBit % 8) : 0);
    for (std::int32_t y = bitmap.height; y-- > 0;) {
        const std::uint8_t* bytes = bitmap.row(y);
        if (staged) {
            std::uint8_t* packed = buffer_.data();
            if (composed.holdsFileBytes())
                std::memcpy(packed, bytes, bitmap.rowBytes);
            else
                fileRows(bitmap, y, 1, packed);
            std::memset(packed + bitmap.rowBytes, 0, staging - bitmap.rowBytes);
            bytes = packed;
        }
        if (shared) {
            std::uint8_t* placed = buffer_.data() + staging;
            if (shift == 0) {
                std::memcpy(placed, bytes, stretch);
            } else {
                placed[0] = static_cast<std::uint8_t>(bytes[0] >> shift);
                for (std::size_t i = 1; i < stretch; ++i)
                    placed[i] = static_cast<std::uint8_t>(bytes[i - 1] << (8 - shift) | bytes[i] >> shift);
            }
            const auto keep = [&](std::size_t at, std::uint8_t kept) {
                std::uint8_t old = 0;
                output_.readAt(rowAt(y) + offset + at, {&old, 1});
                placed[at] = static_cast<std::uint8_t>((old & kept) | (placed[at] & ~kept));
            };
            if (stretch == 1) {
                keep(0, static_cast<std::uint8_t>((shift != 0 ? keptFirst : 0) | keptLast));
            } else {
                if (shift != 0)
                    keep(0, keptFirst);
                if (sharesLast)
                    keep(stretch - 1, keptLast);
            }
            bytes = placed;
        }
        output_.writeAt(rowAt(y) + offset, {bytes, stretch});
    }
}

}  // namespace tessera
