/*
 * Reads and writes at explicit offsets, and makes any failure name the folder instead of the file.
 */
#include "files/scratch_file.h"

#include <cstring>

#include "bitmap/errors.h"

namespace tessera {

void ScratchFile::read(std::uint64_t at, void* out, std::size_t bytes) const
{
    try {
        const std::size_t got = readAt(file_, out, bytes, at);
        // Asked for 100 bytes with 60 left, got is 60 and the last 40 become zeros.
        std::memset(static_cast<char*>(out) + got, 0, bytes - got);  // past the end of a file grown as written
    } catch (Exception& failure) {
        failure.setFile(folderPath_);
        throw;
    }
}

void ScratchFile::write(std::uint64_t at, const void* in, std::size_t bytes)
{
    try {
        writeAt(file_, in, bytes, at);
    } catch (Exception& failure) {
        // writeAt is given only the handle, so the folder is added here.
        failure.setFile(folderPath_);
        throw;
    }
}

}  // namespace tessera
