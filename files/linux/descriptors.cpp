#include "files/linux/descriptors.h"

#include <cerrno>
#include <cstring>

#include <sys/types.h>
#include <unistd.h>

#include "bitmap/errors.h"

namespace tessera {
namespace {

// Moves bytes with pread or pwrite until `count` have moved or the call moves none;
// returns how many moved, or fails with `failure` and the system's reason on an error.
template <typename Byte, typename Call>
std::size_t transfer(int fd, Byte* buffer, std::size_t count, std::uint64_t offset, Call call, Reason failure)
{
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = call(fd, buffer + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            fail(failure, {}, std::strerror(errno));
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

}  // namespace

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::size_t readAt(int fd, void* out, std::size_t count, std::uint64_t offset)
{
    return transfer(fd, static_cast<char*>(out), count, offset, ::pread, Reason::ReadFailed);
}

void writeAt(int fd, const void* in, std::size_t count, std::uint64_t offset)
{
    if (transfer(fd, static_cast<const char*>(in), count, offset, ::pwrite, Reason::WriteFailed) < count)
        fail(Reason::WriteFailed, {}, std::strerror(ENOSPC));  // a call that takes no bytes and names no error
}

std::size_t readAt(SystemHandle file, void* out, std::size_t count, std::uint64_t offset)
{
    return readAt(descriptorOf(file), out, count, offset);
}

void writeAt(SystemHandle file, const void* in, std::size_t count, std::uint64_t offset)
{
    writeAt(descriptorOf(file), in, count, offset);
}

}  // namespace tessera
