#include "bitmap/raster_allocator.h"

#include <sys/mman.h>

namespace tessera::raster_memory {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

std::size_t mappedSize(std::size_t bytes)
{
    return (bytes + kHugePage - 1) / kHugePage * kHugePage;
}

}  // namespace

void* allocateLarge(std::size_t bytes)
{
    const std::size_t size = mappedSize(bytes);
    if (size < bytes || size + kHugePage < size)
        throw std::bad_alloc();
    // Mapped one huge page larger than needed, then trimmed to an aligned stretch:
    // the kernel only backs aligned 2 MiB stretches with huge pages.
    void* mapped = mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const auto aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
    if (aligned > start)
        (void)munmap(mapped, aligned - start);
    const auto tail = start + size + kHugePage - (aligned + size);
    if (tail > 0)
        (void)munmap(reinterpret_cast<void*>(aligned + size), tail);
    // Only advice: where the system declines, nothing changes but the speed.
    (void)madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(aligned);
}

void releaseLarge(void* p, std::size_t bytes) noexcept
{
    (void)munmap(p, mappedSize(bytes));
}

}  // namespace tessera::raster_memory
