// A few rows of the output, or a column segment of them, held in the output's pixel
// format and reused for every strip, so that a join holds one strip whatever the
// output's size. Its rows are stored bottom-up as the file stores them.
#pragma once

#include <cstdint>
#include <vector>

#include "bitmap/bitmap.h"
#include "core/join_fill.h"

namespace tessera {

class OutputStrip {
public:
    // `formatted` is an empty bitmap whose pixel format is already set (or never
    // was). The strip gets its own raster of `width` x `capacity` rows, all of the
    // fill (an index only where the format has one); throws EOutOfResources as the
    // output bitmap does when that cannot be made.
    OutputStrip(const Bitmap& formatted, std::int32_t width, std::int32_t capacity, const JoinFill& fill = {});
    // A strip made of `pixels` as they are, where they are already in its layout
    // (holdsStripLayout): its raster taken over, nothing copied. Their rows' padding
    // is made zero, as the strip's own would be.
    OutputStrip(const Bitmap& formatted, Bitmap&& pixels, const JoinFill& fill = {});

    // Whether `pixels` are stored exactly as a strip of `formatted`, as wide and high as
    // they are, would store them: the same format, bottom-up, rows of the strip's stride.
    static bool holdsStripLayout(const Bitmap& formatted, const Bitmap& pixels);

    Bitmap& bitmap() { return strip_; }
    const Bitmap& bitmap() const { return strip_; }

    std::int32_t capacity() const { return capacity_; }

    // Makes the strip `rows` high (at most its capacity) for the next strip: its
    // picture rows are then the first `rows` rows of the raster, bottom-up.
    void useRows(std::int32_t rows);

    // Gives picture columns [x0, x1) of every row the fill again, as they were when
    // the strip was made. Clipped to the strip; neighbouring pixels that share a byte
    // with them (1 and 4 bits per pixel) are kept.
    void fill(std::int64_t x0, std::int64_t x1);

    // Whether the raster already holds exactly the bytes its rows take in the file, so
    // that it can be written as it stands: whole bytes per pixel, row ends zero. The
    // copy keeps bits without colour at zero, so only pixels packed below a byte need
    // the writer's care.
    bool holdsFileBytes() const { return holdsFileBytes_; }

private:
    Bitmap strip_;
    std::int32_t capacity_ = 0;
    std::vector<std::uint8_t> fillRow_;
    bool holdsFileBytes_ = false;
};

}  // namespace tessera
