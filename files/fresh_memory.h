// The system's help with memory a raster is about to fill for the first time.
#pragma once

#include <cstddef>

namespace tessera {

// Asks the system to back [data, data + size) with memory now, in huge pages where it
// can (many systems give them only on request). Only advice: where the system
// declines, nothing changes but the speed.
void adviseFreshMemory(void* data, std::size_t size);

// Makes adviseFreshMemory the rasters' preparation. Called once, at start, by each program.
void installFreshMemoryAdvice();

}  // namespace tessera
