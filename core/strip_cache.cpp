/*
 * Finds a kept strip of the same width and enough rows, or makes one; the reference returned holds
 * only until the next miss, which may move the vector's elements.
 */
#include "core/strip_cache.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace tessera {

OutputStrip& StripCache::forStrip(const Strip& strip)
{
    constexpr std::size_t kKept = 3;
    const auto fits = [&](const OutputStrip& s) {
        return s.bitmap().width == strip.width() && s.capacity() >= strip.rows();
    };
    const auto found = std::ranges::find_if(made_, fits);
    if (found != made_.end())
        return *found;
    // The front is the earliest made, not the least recently used, since a hit reorders nothing.
    if (made_.size() == kKept)
        made_.erase(made_.begin());
    return made_.emplace_back(formatted_, static_cast<std::int32_t>(strip.width()),
                              static_cast<std::int32_t>(plan_.stripRows(strip.band)), fill_);
}

}  // namespace tessera
