// Large buffers about to be filled for the first time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "bitmap/raster_allocator.h"

namespace tessera {

// Asks the system to back [data, data + size) with memory now, in huge pages where it
// can: fresh memory costs a page fault per 4 KiB page on first touch, which for buffers
// of megabytes takes longer than filling them. Only advice; where the system declines,
// nothing changes but the speed.
void prepareFreshMemory(void* data, std::size_t size);

// `buffer` resized to `size`, its old contents dropped rather than moved when it must
// grow, and new memory prepared as above. Throws what the vector throws.
void resizeFresh(std::vector<std::uint8_t>& buffer, std::size_t size);
void resizeFresh(Raster& buffer, std::size_t size);

// The same for a raster about to be read into: EOutOfMemory, with `buffer` emptied,
// when there is no memory for it.
void resizeForReading(Raster& buffer, std::size_t size);

}  // namespace tessera
