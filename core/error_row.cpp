#include "core/error_row.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "bitmap/errors.h"

namespace tessera {
namespace {

std::string temporaryFolder()
{
    const char* dir = std::getenv("TMPDIR");
    return dir && *dir ? dir : "/tmp";
}

// A file with no name, so that nothing is left behind however the join ends: O_TMPFILE
// where the file system has it, otherwise a named file removed at once.
int openUnnamedFile()
{
    const std::string dir = temporaryFolder();
#ifdef O_TMPFILE
    const int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0)
        return fd;
#endif
    std::string name = dir + "/tessera-error-row-XXXXXX";
    const int named = ::mkostemp(name.data(), O_CLOEXEC);
    if (named >= 0)
        ::unlink(name.c_str());
    return named;
}

}  // namespace

ErrorRow::ErrorRow(std::int64_t width, std::size_t memoryBytes)
{
    const auto bytes = static_cast<std::uint64_t>(width) * kBytesPerPixel;
    if (bytes <= memoryBytes) {
        memory_.assign(static_cast<std::size_t>(width) * 3, 0);
        return;
    }
    fd_ = openUnnamedFile();
    // A file extended without writing reads as zeros, and takes no space until written.
    if (fd_ < 0 || ::ftruncate(fd_, static_cast<off_t>(bytes)) != 0) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
        fail(Reason::WriteFailed);
    }
}

ErrorRow::~ErrorRow()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void ErrorRow::load(std::int64_t x, std::size_t count, std::int16_t* out) const
{
    if (fd_ < 0) {
        std::memcpy(out, memory_.data() + static_cast<std::size_t>(x) * 3, count * kBytesPerPixel);
        return;
    }
    auto* to = reinterpret_cast<char*>(out);
    std::size_t left = count * kBytesPerPixel;
    auto at = static_cast<off_t>(static_cast<std::uint64_t>(x) * kBytesPerPixel);
    while (left > 0) {
        const ssize_t n = ::pread(fd_, to, left, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            fail(Reason::ReadFailed);
        to += n;
        at += n;
        left -= static_cast<std::size_t>(n);
    }
}

void ErrorRow::store(std::int64_t x, std::size_t count, const std::int16_t* in)
{
    if (fd_ < 0) {
        std::memcpy(memory_.data() + static_cast<std::size_t>(x) * 3, in, count * kBytesPerPixel);
        return;
    }
    const auto* from = reinterpret_cast<const char*>(in);
    std::size_t left = count * kBytesPerPixel;
    auto at = static_cast<off_t>(static_cast<std::uint64_t>(x) * kBytesPerPixel);
    while (left > 0) {
        const ssize_t n = ::pwrite(fd_, from, left, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            fail(Reason::WriteFailed);
        from += n;
        at += n;
        left -= static_cast<std::size_t>(n);
    }
}

}  // namespace tessera
