/*
 * Refuses a bitmap it cannot write whole, then streams header and chunks in order into an
 * AtomicFile and commits it.
 */
#include "files/save_bitmap_file.h"

#include <cstdint>
#include <vector>

#include "bitmap/bmp_format.h"
#include "bitmap/bmp_writer.h"
#include "bitmap/errors.h"

namespace tessera {

void SaveBitmapFile(const std::string& path, const Bitmap& bitmap, AtomicFile::Replace replace)
{
    if (bitmap.hasRaster() && !fitsBmpFile(bitmap))
        fail(Reason::OutputTooLarge);
    if (bitmap.hasRaster() && !bitmap.holdsEveryRow())
        fail(Reason::RasterShortOfRows);
    // Made after both checks, so a refused bitmap never touches the folder.
    AtomicFile file(path, replace);
    if (bitmap.hasRaster()) {
        file.reserve(bitmapFileSize(bitmap));
        file.write(bitmapFileHeader(bitmap));
        std::vector<std::uint8_t> chunk;
        forEachFileChunk(bitmap, chunk, [&](std::int32_t, std::int32_t, std::span<const std::uint8_t> bytes) {
            file.write(bytes);
        });
    }
    // A failing write throws past this, so an incomplete file never gets the name.
    file.commit();
}

}  // namespace tessera
