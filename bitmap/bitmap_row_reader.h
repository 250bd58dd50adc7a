// Reading a BMP a few rows at a time, so that a join or a preview holds a strip of a
// picture rather than the whole of it. What it gives is exactly what LoadBitmapFile
// would hold in the same rows, and it fails where LoadBitmapFile fails.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "bitmap/bitmap.h"
#include "bitmap/byte_source.h"

namespace tessera {

class BitmapRowReader {
public:
    // Reads the headers and colour table of `source` (an opened file, as
    // LoadBitmapFile opens it). Raises what LoadBitmapFile raises for the same file,
    // before any pixel is read; allocates nothing that grows with the size the header claims.
    // `path` names the file in its failures (Exception::file()); empty for none.
    explicit BitmapRowReader(std::unique_ptr<ByteSource> source, const std::string& path = {});
    // The same for a BMP held in memory, as readBitmap reads it; `bytes` must outlive
    // the reader.
    explicit BitmapRowReader(std::span<const std::uint8_t> bytes);
    ~BitmapRowReader();
    BitmapRowReader(BitmapRowReader&&) noexcept;
    BitmapRowReader& operator=(BitmapRowReader&&) noexcept;

    // The bitmap LoadBitmapFile would make, without its raster: size, row order,
    // bit count, kind, compression, pixel format, colour table and masks. A 0-byte
    // file gives an empty bitmap (width and height 0). Its rowBytes is a whole row's.
    const Bitmap& shape() const;

    // Makes readRows give a run-length file's rows as an indexed strip (4-bit for RLE4
    // data, 8-bit for RLE8) with the file's colour table, rather than in shape()'s 32-bit format, where every pixel
    // shows the same colour either way: copied anywhere, the strip gives the same bytes
    // as the colours would, by the cheap index-to-index copy. Returns whether it does
    // (not for an uncompressed file, nor for a table without black).
    bool readRunLengthAsIndices();

    // Whether the file is still the one whose headers were read (ByteSource::
    // unchangedSinceOpened): a reader kept open a while is used only when it is.
    bool sourceUnchanged() const;

    // Columns are read in whole groups of this many pixels: every group starts on a
    // byte boundary in every depth.
    static constexpr std::int64_t kColumnAlignment = 32;

    // Fills `strip` with picture rows [firstRow, firstRow + count), counted from the
    // top, and columns [x0, x1) of them: strip becomes a top-down bitmap of
    // (x1 - x0) x count pixels in shape()'s format, its buffer reused. x0 must be a
    // multiple of kColumnAlignment; the rows and columns must lie inside the picture.
    // Rows the file holds no data for are zero, as in LoadBitmapFile.
    //
    // Any order of requests is right. The cheapest is the file's own: bottom-up files
    // from the bottom row up, top-down files from the top down. Run-length data is
    // decoded onward from the last row decoded, and from the start again when an
    // earlier row is asked for. EReadError when the file cannot be read.
    void readRows(std::int32_t firstRow, std::int32_t count, std::int64_t x0, std::int64_t x1, Bitmap& strip);
    // The same rows and columns, with the strip's rows in the file's order: a bottom-up
    // file gives a bottom-up strip (topDown false), its rows as they lie in the file, so
    // that none is moved after the read. For whoever reaches the rows through row().
    void readRowsInFileOrder(std::int32_t firstRow, std::int32_t count, std::int64_t x0, std::int64_t x1,
                             Bitmap& strip);

private:
    void read(std::int32_t firstRow, std::int32_t count, std::int64_t x0, std::int64_t x1, Bitmap& strip,
              bool fileOrder);

    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace tessera
