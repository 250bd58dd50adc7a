/*
 * Gives positioned reads over either an open file or a block of memory. The factories set the size
 * once, and readAt picks the side by fd_, where negative means memory. A source owns its
 * descriptor: moving hands it on, and the destructor closes it.
 */
#include "bitmap/byte_source.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "bitmap/errors.h"

namespace tessera {

ByteSource ByteSource::openFile(const std::string& path)
{
    ByteSource s;
    // O_NONBLOCK keeps the open from waiting on a pipe that has no writer, so the regular-file
    // check below gets to refuse it.
    s.fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (s.fd_ < 0)
        fail(Reason::FileCannotOpen, path);
    // A failure from here on still closes the descriptor, as s is destroyed on the way out.
    struct stat st {};
    // Only regular files are taken: a folder or a device is "cannot be opened".
    if (::fstat(s.fd_, &st) != 0 || !S_ISREG(st.st_mode))
        fail(Reason::FileCannotOpen, path);
    s.size_ = static_cast<std::uint64_t>(st.st_size);
    return s;
}

ByteSource ByteSource::ofMemory(std::span<const std::uint8_t> bytes)
{
    ByteSource s;
    s.memory_ = bytes;
    s.size_ = bytes.size();
    return s;
}

ByteSource::~ByteSource()
{
    if (fd_ >= 0)
        ::close(fd_);
}

// The -1 left in other keeps its destructor from closing the descriptor a second time.
ByteSource::ByteSource(ByteSource&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), memory_(other.memory_), size_(other.size_)
{
}

ByteSource& ByteSource::operator=(ByteSource&& other) noexcept
{
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        memory_ = other.memory_;
        size_ = other.size_;
    }
    return *this;
}

std::size_t ByteSource::readAt(std::uint64_t offset, std::uint8_t* out, std::size_t count) const
{
    if (fd_ < 0) {
        // Tested first, or the subtraction below would wrap. With 100 bytes held, 20 asked for at
        // 90 give 10.
        if (offset >= memory_.size())
            return 0;
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(count, memory_.size() - offset));
        std::memcpy(out, memory_.data() + offset, n);
        return n;
    }
    // pread may deliver less than asked, so reading goes on until count is met or a 0 marks the
    // end.
    std::size_t done = 0;
    while (done < count) {
        const auto n = ::pread(fd_, out + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail(Reason::ReadFailed);
        }
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

}  // namespace tessera
