// One row of tiles of the output, held in the output's pixel format and reused
// for every row, so that a join needs memory for one band whatever the output's
// height. Its rows have the output's stride, so a band is the picture of one
// contiguous stretch of the output file.
#pragma once

#include <cstdint>
#include <vector>

#include "bitmap/bitmap.h"

namespace tessera {

class OutputBand {
public:
    // `formatted` is an empty bitmap whose pixel format is already set (or never
    // was). The band gets its own white raster of `width` x `height`; throws
    // EOutOfResources as the output bitmap does when that cannot be made.
    OutputBand(const Bitmap& formatted, std::int32_t width, std::int32_t height);

    Bitmap& bitmap() { return band_; }
    const Bitmap& bitmap() const { return band_; }

    // Makes picture columns [x0, x1) of every row white again, as they were when the
    // band was made. Clipped to the band; neighbouring pixels that share a byte with
    // them (1 and 4 bits per pixel) are kept.
    void whiten(std::int64_t x0, std::int64_t x1);

    // Whether the band's raster already holds exactly the bytes its rows take in the
    // file, so that it can be written as it stands: whole bytes per pixel, row ends
    // zero, rows bottom-up. The copy keeps bits without colour at zero, so only
    // pixels packed below a byte need the writer's care.
    bool holdsFileBytes() const { return holdsFileBytes_; }

private:
    Bitmap band_;
    std::vector<std::uint8_t> whiteRow_;
    bool holdsFileBytes_ = false;
};

}  // namespace tessera
