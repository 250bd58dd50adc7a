/*
 * The constructor settles on a zeroed vector or a scratch file, and load and store follow that
 * choice without checking columns against the width.
 */
#include "palette/error_row.h"

#include <cstring>

namespace tessera {

ErrorRow::ErrorRow(std::int64_t width, std::size_t memoryBytes)
{
    // Sized in 64 bits, so the comparison comes before any narrowing to size_t.
    const auto bytes = static_cast<std::uint64_t>(width) * kBytesPerPixel;
    if (bytes <= memoryBytes)
        memory_.assign(static_cast<std::size_t>(width) * 3, 0);
    else
        file_.emplace(bytes);
}

void ErrorRow::load(std::int64_t x, std::size_t count, std::int16_t* out) const
{
    // The file counts bytes, the vector numbers: column 10 is byte 60 or element 30.
    if (file_)
        file_->read(static_cast<std::uint64_t>(x) * kBytesPerPixel, out, count * kBytesPerPixel);
    else
        std::memcpy(out, memory_.data() + static_cast<std::size_t>(x) * 3, count * kBytesPerPixel);
}

void ErrorRow::store(std::int64_t x, std::size_t count, const std::int16_t* in)
{
    if (file_)
        file_->write(static_cast<std::uint64_t>(x) * kBytesPerPixel, in, count * kBytesPerPixel);
    else
        std::memcpy(memory_.data() + static_cast<std::size_t>(x) * 3, in, count * kBytesPerPixel);
}

}  // namespace tessera
