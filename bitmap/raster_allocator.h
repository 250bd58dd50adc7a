// Where rasters live. A raster of a megabyte or so is touched for the first time
// right after it is made, and on virtual machines that fault their memory in page by
// page that first touch costs more than filling it. Large rasters therefore get
// memory of their own, aligned to the size of a huge page and asked for in huge
// pages, so that the first touch costs one fault per 2 MiB instead of one per 4 KiB.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

namespace tessera {

namespace raster_memory {

#if defined(__SANITIZE_ADDRESS__)
#define TESSERA_RASTERS_ON_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TESSERA_RASTERS_ON_HEAP 1
#endif
#endif

// Under AddressSanitizer every raster stays on the heap, where overruns are caught.
#ifdef TESSERA_RASTERS_ON_HEAP
inline constexpr bool kHugePages = false;
#else
inline constexpr bool kHugePages = true;
#endif

// At and above this many bytes a raster gets huge-page memory. Below it a huge page
// would more than quadruple the memory a raster holds.
inline constexpr std::size_t kHugeThreshold = kHugePages ? std::size_t{512} << 10 : static_cast<std::size_t>(-1);

// Both throw std::bad_alloc when the system has no memory to give.
void* allocateLarge(std::size_t bytes);
void releaseLarge(void* p, std::size_t bytes) noexcept;

}  // namespace raster_memory

template <class T>
struct RasterAllocator {
    using value_type = T;

    RasterAllocator() noexcept = default;
    template <class U>
    RasterAllocator(const RasterAllocator<U>&) noexcept
    {
    }

    T* allocate(std::size_t n)
    {
        if (n > static_cast<std::size_t>(-1) / sizeof(T))
            throw std::bad_array_new_length();
        const std::size_t bytes = n * sizeof(T);
        if (bytes >= raster_memory::kHugeThreshold)
            return static_cast<T*>(raster_memory::allocateLarge(bytes));
        return static_cast<T*>(::operator new(bytes));
    }

    void deallocate(T* p, std::size_t n) noexcept
    {
        const std::size_t bytes = n * sizeof(T);
        if (bytes >= raster_memory::kHugeThreshold)
            raster_memory::releaseLarge(p, bytes);
        else
            ::operator delete(p);
    }

    template <class U>
    friend bool operator==(const RasterAllocator&, const RasterAllocator<U>&) noexcept
    {
        return true;
    }
};

using Raster = std::vector<std::uint8_t, RasterAllocator<std::uint8_t>>;

}  // namespace tessera
