// The error that error diffusion carries from one row of the picture to the next:
// three channels of 16-bit numbers for every column. A row that fits the memory given
// is held in memory; a wider one (a row of 2^30 pixels would take 6 GiB) lives in a
// scratch file, read and written a stretch at a time, so that the join's memory stays
// bounded whatever the picture's width.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "files/scratch_file.h"

namespace tessera {

class ErrorRow {
public:
    static constexpr std::size_t kBytesPerPixel = 3 * sizeof(std::int16_t);
    // Rows wider than this live in a file: 8 MiB is a row of 1.4 million pixels.
    static constexpr std::size_t kMemory = std::size_t{8} << 20;

    // Every column starts at zero. Raises EWriteError when the file cannot be made.
    ErrorRow(std::int64_t width, std::size_t memoryBytes);

    // Columns [x, x + count), three numbers each (red, green, blue). Raise EReadError
    // and EWriteError when the file fails.
    void load(std::int64_t x, std::size_t count, std::int16_t* out) const;
    void store(std::int64_t x, std::size_t count, const std::int16_t* in);

private:
    std::vector<std::int16_t> memory_;
    std::optional<ScratchFile> file_;
};

}  // namespace tessera
