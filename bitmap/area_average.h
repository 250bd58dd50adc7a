// Shrinking a picture by area averaging (a box filter): each pixel of the small
// picture is the mean of the part of the large one it covers, a source pixel that
// straddles two target pixels counting in each by the share it covers. Rows arrive
// one at a time, in pieces if need be, so a picture of any size is shrunk while only
// a strip of it is in memory.
#pragma once

#include <cstdint>
#include <vector>

#include "bitmap/bitmap.h"

namespace tessera {

class AreaAverage {
public:
    // Shrinks a sourceWidth x sourceHeight picture into width x height (each side
    // 1 to the source's), held as a 32-bit picture. A side as long as the source's is
    // taken pixel for pixel. Throws EOutOfResources when the picture cannot be made.
    AreaAverage(std::int32_t sourceWidth, std::int32_t sourceHeight, std::int32_t width, std::int32_t height);

    // Adds the `count` pixels from column x0 of source row y (counted from the top),
    // `pixelBytes` (3 or 4) bytes each, the first three blue, green and red. Every
    // source pixel is added once; the rows may come in any order, but in the file's
    // order (from the top or from the bottom, each row's pieces before the next row's)
    // at most two target rows are ever in the making.
    void addPixels(std::int32_t y, std::int64_t x0, const std::uint8_t* pixels, std::int64_t count,
                   int pixelBytes);

    // The shrunk picture: complete once every source pixel has been added.
    Bitmap& picture() { return picture_; }

private:
    // A target row still missing some of its source pixels: the weighted sums of
    // each pixel's blue, green and red, and how much of its area has come in.
    struct RowInMaking {
        std::int32_t row = -1;  // -1: free
        std::uint64_t area = 0;
        std::vector<std::uint64_t> sums;
    };

    template <int kPixelBytes>
    void sumColumns(std::int64_t x0, const std::uint8_t* pixels, std::int64_t count);
    void addToRow(std::int32_t row, std::uint64_t weight, std::int64_t count);
    RowInMaking& rowInMaking(std::int32_t row);
    void finish(RowInMaking& row);

    // Both sides measured in units that divide source and target pixels alike: a
    // source column is width_ units wide and a target column sourceWidth_ units.
    std::int64_t sourceWidth_;
    std::int64_t sourceHeight_;
    std::int64_t width_;
    std::int64_t height_;
    // The columns a piece of a source row touches, summed across.
    std::int64_t firstColumn_ = 0;
    std::int64_t endColumn_ = 0;
    std::vector<std::uint64_t> columnSums_;
    std::vector<RowInMaking> rows_;
    Bitmap picture_;
};

}  // namespace tessera
