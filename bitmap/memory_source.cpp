/*
 * Serves positioned reads from a block of memory by copying, and shortens a read that would run
 * past its end.
 */
#include "bitmap/memory_source.h"

#include <algorithm>
#include <cstring>

namespace tessera {

std::size_t MemorySource::readAt(std::uint64_t offset, std::uint8_t* out, std::size_t count) const
{
    // Must precede the subtraction, which would otherwise wrap.
    if (offset >= bytes_.size())
        return 0;
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(count, bytes_.size() - offset));
    std::memcpy(out, bytes_.data() + offset, n);
    return n;
}

}  // namespace tessera
