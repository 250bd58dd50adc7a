// A file or folder the system holds open for this process, as the rim's interface
// passes it around: a descriptor on Linux, a HANDLE on Windows, both of which fit.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tessera {

struct SystemHandle {
    static constexpr std::intptr_t kNone = -1;

    std::intptr_t value = kNone;

    bool open() const { return value != kNone; }
};

// Reads up to `count` bytes at `offset` until they are read or the file ends; returns
// how many were read. EReadError when the system fails. (Each side's own, for its kind
// of handle, in its descriptors unit.)
std::size_t readAt(SystemHandle file, void* out, std::size_t count, std::uint64_t offset);

// Writes all `count` bytes at `offset`. EWriteError when the system fails or stops
// taking bytes (a full disk, a file size limit).
void writeAt(SystemHandle file, const void* in, std::size_t count, std::uint64_t offset);

}  // namespace tessera
