/*
 * Grows large buffers so that their pages are backed before the first write. Space is reserved,
 * the system is advised about it, and only then is the size set. resizeForReading adds the
 * translation of allocation failures into this program's own exception.
 */
#include "bitmap/fresh_memory.h"

#include <new>
#include <stdexcept>

#include <sys/mman.h>
#include <unistd.h>

#include "bitmap/errors.h"

namespace tessera {

void prepareFreshMemory(void* data, std::size_t size)
{
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    // madvise needs a page-aligned start, so round up: with 4096-byte pages, address 5000 becomes
    // 8192.
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + page - 1) / page * page;
    const auto end = reinterpret_cast<std::uintptr_t>(data) + size;
    // A small block may hold no page boundary at all.
    if (end <= begin)
        return;
    (void)madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#ifdef MADV_POPULATE_WRITE
    // Faulting the pages in with one call costs about half of a fault per page.
    (void)madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#endif
}

namespace {

template <class Buffer>
void resizeFreshBuffer(Buffer& buffer, std::size_t size)
{
    if (size > buffer.capacity()) {
        // Emptied first, so that reserve has no elements to carry over.
        buffer = {};
        buffer.reserve(size);
        prepareFreshMemory(buffer.data(), size);
    }
    // Never reallocates, as the capacity is sufficient by now; without growth, old bytes up to
    // size remain.
    buffer.resize(size);
}

}  // namespace

void resizeFresh(std::vector<std::uint8_t>& buffer, std::size_t size)
{
    resizeFreshBuffer(buffer, size);
}

void resizeFresh(Raster& buffer, std::size_t size)
{
    resizeFreshBuffer(buffer, size);
}

void resizeForReading(Raster& buffer, std::size_t size)
{
    try {
        resizeFresh(buffer, size);
    } catch (const std::bad_alloc&) {
        buffer = {};
        fail(Reason::OutOfMemory);
    } catch (const std::length_error&) {
        // The vector throws length_error for a size beyond max_size(); callers see it as lack of
        // memory too.
        buffer = {};
        fail(Reason::OutOfMemory);
    }
}

}  // namespace tessera
