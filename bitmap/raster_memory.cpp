/*
 * Makes and resizes byte buffers, offering newly reserved memory to an installed hook before the
 * first write. Failed allocations leave through orFail as a Reason: OutOfMemory for buffers to
 * read into, OutputOutOfMemory for output rasters.
 */
#include "bitmap/raster_memory.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>

#include "bitmap/errors.h"

namespace tessera {

namespace {

std::atomic<FreshMemoryPreparation> preparation{nullptr};

void prepareFreshMemory(void* data, std::size_t size)
{
    if (const auto prepare = preparation.load(std::memory_order_relaxed); prepare && size > 0)
        prepare(data, size);
}

void resizeFresh(Raster& buffer, std::size_t size)
{
    // Emptied first so that reserve has no old bytes to move; the hook must run before resize,
    // whose zero-filling is the first touch. Within the capacity, old bytes stay and no hook runs.
    if (size > buffer.capacity()) {
        buffer = {};
        buffer.reserve(size);
        prepareFreshMemory(buffer.data(), size);
    }
    buffer.resize(size);
}

// Runs `step`, turning the ways the system says there is no memory into `reason`.
template <class Step>
auto orFail(Reason reason, Step step) -> decltype(step())
{
    try {
        return step();
    } catch (const std::bad_alloc&) {
        fail(reason);
    } catch (const std::length_error&) {
        fail(reason);
    }
}

}  // namespace

void setFreshMemoryPreparation(FreshMemoryPreparation prepare)
{
    preparation.store(prepare, std::memory_order_relaxed);
}

void resizeForReading(Raster& buffer, std::size_t size)
{
    try {
        orFail(Reason::OutOfMemory, [&] { resizeFresh(buffer, size); });
    } catch (...) {
        buffer = {};
        throw;
    }
}

Raster zeroRaster(std::size_t bytes)
{
    return orFail(Reason::OutputOutOfMemory, [&] { return Raster(bytes, 0); });
}

Raster repeatedRows(std::span<const std::uint8_t> row, std::size_t times)
{
    Raster raster = orFail(Reason::OutputOutOfMemory, [&] {
        Raster r;
        // Dividing keeps row.size() * times from wrapping round; the 1 avoids dividing by zero for
        // an empty row. orFail turns this length_error into OutputOutOfMemory.
        if (times > r.max_size() / std::max<std::size_t>(row.size(), 1))
            throw std::length_error("raster");
        r.reserve(row.size() * times);
        return r;
    });
    // Capacity is reserved but the size is still 0, so nothing has been written yet.
    prepareFreshMemory(raster.data(), row.size() * times);
    // Within the capacity reserved, nothing can fail.
    for (std::size_t k = 0; k < times; ++k)
        raster.insert(raster.end(), row.begin(), row.end());
    return raster;
}

}  // namespace tessera
