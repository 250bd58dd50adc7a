/*
 * Hands the raster code the system's memory advice as a callback.
 */
#include "files/fresh_memory.h"

#include "bitmap/raster_memory.h"

namespace tessera {

void installFreshMemoryAdvice()
{
    setFreshMemoryPreparation(adviseFreshMemory);
}

}  // namespace tessera
