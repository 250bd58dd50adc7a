// What the Linux side does the same way in every unit: telling files apart, and
// moving bytes through a descriptor however many calls it takes.
#pragma once

#include <cstddef>
#include <cstdint>

#include <sys/stat.h>

#include "files/system_handle.h"

namespace tessera {

inline int descriptorOf(SystemHandle handle)
{
    return static_cast<int>(handle.value);
}

inline SystemHandle handleOf(int fd)
{
    return SystemHandle{fd < 0 ? SystemHandle::kNone : fd};
}

// Whether two looks at a path (or a descriptor) saw the same file.
bool sameFile(const struct stat& a, const struct stat& b);

// Reads up to `count` bytes at `offset`, retrying interrupted calls, until they are
// read or the file ends. Returns how many were read; EReadError when the system fails.
std::size_t readAt(int fd, void* out, std::size_t count, std::uint64_t offset);

// Writes all `count` bytes at `offset`, retrying interrupted calls. EWriteError when
// the system fails or stops taking bytes (a full disk, a file size limit).
void writeAt(int fd, const void* in, std::size_t count, std::uint64_t offset);

}  // namespace tessera
