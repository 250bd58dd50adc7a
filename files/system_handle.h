// A file or folder the system holds open for this process, as the rim's interface
// passes it around: a descriptor on Linux, a HANDLE on Windows, both of which fit.
#pragma once

#include <cstdint>

namespace tessera {

struct SystemHandle {
    static constexpr std::intptr_t kNone = -1;

    std::intptr_t value = kNone;

    bool open() const { return value != kNone; }
};

}  // namespace tessera
