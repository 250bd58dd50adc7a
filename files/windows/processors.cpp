/*
 * Counts the bits set in the process's affinity mask (0b1011 gives 3), falling back to the
 * hardware count, whose possible 0 becomes 1.
 */
#include "files/processors.h"

#include <windows.h>

#include <bit>
#include <cstdint>
#include <algorithm>
#include <thread>

namespace tessera {

unsigned processorsToRunOn()
{
    DWORD_PTR process = 0, system = 0;
    if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) && process != 0)
        return static_cast<unsigned>(std::popcount(static_cast<std::uintptr_t>(process)));
    return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace tessera
