#include "core/strip_file.h"

#include <algorithm>
#include <cstring>

#include "bitmap/bmp_writer.h"

namespace tessera {

StripFile::StripFile(const Bitmap& shape, TableLength table, RowOrder order)
    : shape_(shape),
      table_(table),
      topDown_(order == RowOrder::TopDown),
      header_(bitmapFileHeader(shape, table, order)),
      bitCount_(fileBitCount(shape)),
      rowBytes_(stride(static_cast<std::uint64_t>(shape.width), bitCount_))
{
}

void StripFile::open(const std::string& path, AtomicFile::Replace replace)
{
    output_.open(path, bitmapFileSize(shape_, table_), replace);
    output_.writeAt(0, header_);
}

void StripFile::write(const Strip& strip, const OutputStrip& composed)
{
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
    // Part of each row: a strip starts on a byte of the file's rows and, unless it ends
    // them (with their padding), ends on one, so the bytes of its columns are its own.
    const std::uint64_t offset = static_cast<std::uint64_t>(strip.left) * bitCount_ / 8;
    const std::uint64_t end =
        strip.right == shape_.width ? rowBytes_ : static_cast<std::uint64_t>(strip.right) * bitCount_ / 8;
    const auto stretch = static_cast<std::size_t>(end - offset);
    // A row's bytes pass through the buffer when the writer must pack them, or when
    // the file's padding after them is longer than the strip's own.
    const bool staged = !composed.holdsFileBytes() || stretch > bitmap.rowBytes;
    if (staged && buffer_.size() < std::max(stretch, bitmap.rowBytes))
        buffer_.resize(std::max(stretch, bitmap.rowBytes));
    for (std::int32_t y = bitmap.height; y-- > 0;) {
        const std::uint8_t* bytes = bitmap.row(y);
        if (staged) {
            if (composed.holdsFileBytes())
                std::memcpy(buffer_.data(), bytes, bitmap.rowBytes);
            else
                fileRows(bitmap, y, 1, buffer_.data());
            std::memset(buffer_.data() + bitmap.rowBytes, 0, std::max(stretch, bitmap.rowBytes) - bitmap.rowBytes);
            bytes = buffer_.data();
        }
        output_.writeAt(rowAt(y) + offset, {bytes, stretch});
    }
}

}  // namespace tessera
