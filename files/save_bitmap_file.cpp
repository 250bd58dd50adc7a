#include "files/save_bitmap_file.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "bitmap/bmp_format.h"
#include "bitmap/bmp_writer.h"
#include "bitmap/errors.h"

namespace tessera {
namespace {

// Rows per write: about a mebibyte, and at least one row.
constexpr std::uint64_t kChunkBytes = 1u << 20;

}  // namespace

void SaveBitmapFile(const std::string& path, const Bitmap& bitmap, AtomicFile::Replace replace)
{
    if (bitmap.hasRaster() && bitmapFileSize(bitmap) > kMaxBmpBytes)
        fail(Reason::OutputTooLarge);
    if (bitmap.hasRaster() && !bitmap.holdsEveryRow())
        fail(Reason::RasterShortOfRows);
    AtomicFile file(path, replace);
    if (bitmap.hasRaster()) {
        const auto rowBytes = bitmapFileStride(bitmap);
        file.reserve(bitmapFileSize(bitmap));
        file.write(bitmapFileHeader(bitmap));
        const auto rowsPerChunk =
            static_cast<std::int32_t>(std::clamp<std::uint64_t>(kChunkBytes / rowBytes, 1, bitmap.height));
        std::vector<std::uint8_t> chunk(static_cast<std::size_t>(rowBytes) * static_cast<std::size_t>(rowsPerChunk));
        // File order is bottom row first: walk the picture upwards a chunk at a time.
        for (std::int32_t end = bitmap.height; end > 0;) {
            const auto count = std::min(rowsPerChunk, end);
            fileRows(bitmap, end - count, count, chunk.data());
            file.write({chunk.data(), static_cast<std::size_t>(rowBytes) * static_cast<std::size_t>(count)});
            end -= count;
        }
    }
    file.commit();
}

}  // namespace tessera
