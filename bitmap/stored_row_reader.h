// The rows of a BMP in the order the file stores them: what both the whole-file reader
// and the strip reader are made of.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "bitmap/bitmap.h"
#include "bitmap/bmp_layout.h"
#include "bitmap/byte_source.h"
#include "bitmap/run_length_decoder.h"

namespace tessera {

class StoredRowReader {
public:
    // Reads and validates the headers and the colour table; raises the file's failure.
    explicit StoredRowReader(std::unique_ptr<ByteSource> source);

    // The bitmap a whole read makes, without its raster (rowBytes is a whole row's).
    const Bitmap& shape() const { return shape_; }

    // Makes run-length rows come as indices into the file's table rather than as
    // 32-bit colours, where that shows every pixel alike: each index is the first of the
    // table's entries of its colour, and the pixels the data never reaches the first
    // black entry. A copy from such rows gives the bytes a copy from the colours gives,
    // by the cheap index-to-index way. Returns whether rows now come so: not for an
    // uncompressed file, nor for a table without black.
    bool decodeRunLengthToIndices();
    // The bits of one pixel of the rows read: the shape's, or once run-length rows come
    // as indices 4 for 4-bit data packed as a 4-bit row, else 8.
    unsigned rowBitCount() const { return indices_ ? decoder_->pixelBits() : shape_.bitCount; }

    // ByteSource::unchangedSinceOpened of the source read.
    bool sourceUnchanged() const { return source_->unchangedSinceOpened(); }

    // Bytes one row of columns [x0, x1) takes.
    std::size_t stripRowBytes(std::int64_t x0, std::int64_t x1) const;

    // Stored rows [first, first + count), row 0 being the first in the file, columns
    // [x0, x1) (x0 on a byte boundary): row k goes to out + k * outStride, taking
    // stripRowBytes(x0, x1) bytes. An uncompressed row holds the file's bytes from
    // column x0 on (past x1 up to the row's end included), zero where the data ends.
    void read(std::int64_t first, std::int32_t count, std::int64_t x0, std::int64_t x1, std::uint8_t* out,
              std::ptrdiff_t outStride);

private:
    void readUncompressed(std::int64_t first, std::int32_t count, std::int64_t x0, std::int64_t x1,
                          std::uint8_t* out, std::ptrdiff_t outStride);

    std::unique_ptr<ByteSource> source_;
    BmpLayout layout_;
    Bitmap shape_;
    // Only for run-length files: a join may hold thousands of readers open at once.
    std::unique_ptr<RunLengthDecoder> decoder_;
    bool indices_ = false;
};

}  // namespace tessera
