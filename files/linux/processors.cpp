#include "files/processors.h"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace tessera {

unsigned processorsToRunOn()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0)
        if (const int count = CPU_COUNT(&allowed); count > 0)
            return static_cast<unsigned>(count);
    // A system of more processors than the set can name: the count it tells.
    return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace tessera
