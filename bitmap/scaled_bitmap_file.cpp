#include "bitmap/scaled_bitmap_file.h"

#include <algorithm>
#include <utility>

#include "bitmap/area_average.h"
#include "bitmap/bitmap_row_reader.h"
#include "bitmap/output_bitmap.h"
#include "bitmap/pixel_copy.h"

namespace tessera {
namespace {

// A strip holds about this many pixels, whatever the picture's shape: a few rows of
// a wide picture, or a window of columns of a row wider than this.
constexpr std::int64_t kStripPixels = std::int64_t{1} << 18;
static_assert(kStripPixels % BitmapRowReader::kColumnAlignment == 0);

struct StripShape {
    std::int64_t columns;  // a window's width; windows start at multiples of it
    std::int32_t rows;
};

StripShape stripShape(const Bitmap& shape)
{
    // Run-length data is decoded from the start again whenever a row already passed
    // is asked for, as a second window of the same rows would be: it is read in whole
    // rows.
    const bool runLength = shape.kind == RasterKind::Device;
    const std::int64_t columns = runLength ? shape.width : std::min<std::int64_t>(shape.width, kStripPixels);
    const auto rows = static_cast<std::int32_t>(std::clamp<std::int64_t>(kStripPixels / columns, 1, shape.height));
    return {columns, rows};
}

// Whether rows as read already hold blue, green and red bytes, to be averaged as they
// are: 24- and 32-bit rows without masks (run-length files decode into the latter).
// Every other kind is converted into a 32-bit strip first.
bool readAsBgr(const Bitmap& shape)
{
    return shape.compression == BI_RGB && (shape.bitCount == 24 || shape.bitCount == 32);
}

Bitmap bgrxStrip(StripShape strip)
{
    Bitmap bgrx;
    setPixelFormat(bgrx, PixelFormat::Bit32);
    setWidth(bgrx, static_cast<std::int32_t>(strip.columns));
    setHeight(bgrx, strip.rows);
    return bgrx;
}

}  // namespace

void loadBitmapFileScaled(const std::string& path, std::int32_t width, std::int32_t height, Bitmap& target)
{
    BitmapRowReader reader(path);
    const Bitmap& shape = reader.shape();
    if (shape.width == 0 || shape.height == 0) {
        target = Bitmap{};
        return;
    }
    AreaAverage average(shape.width, shape.height, std::min(shape.width, width), std::min(shape.height, height));
    const StripShape strip = stripShape(shape);
    const bool direct = readAsBgr(shape);
    Bitmap bgrx = direct ? Bitmap{} : bgrxStrip(strip);
    Bitmap rows;
    // Strips in the file's own order, and rows within them too, so that the reader
    // reads onward and the average finishes its rows one after the other.
    for (std::int32_t done = 0; done < shape.height; done += strip.rows) {
        const std::int32_t count = std::min(strip.rows, shape.height - done);
        const std::int32_t first = shape.topDown ? done : shape.height - done - count;
        for (std::int64_t x0 = 0; x0 < shape.width; x0 += strip.columns) {
            const std::int64_t x1 = std::min<std::int64_t>(shape.width, x0 + strip.columns);
            reader.readRows(first, count, x0, x1, rows);
            if (!direct)
                copyPictureRows(bgrx, 0, 0, rows, 0, count);
            const Bitmap& pixels = direct ? rows : bgrx;
            const auto pixelBytes = static_cast<int>(pixels.bitCount / 8);
            for (std::int32_t i = 0; i < count; ++i) {
                const std::int32_t row = shape.topDown ? i : count - 1 - i;
                average.addPixels(first + row, x0, pixels.row(row), x1 - x0, pixelBytes);
            }
        }
    }
    target = std::move(average.picture());
}

}  // namespace tessera
