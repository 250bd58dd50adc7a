#include "core/error_row.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <type_traits>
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

namespace {

// Moves `bytes` bytes between `buffer` and the file at `at` with pread or pwrite,
// however many calls that takes; `failure` when the file ends or fails.
template <typename Buffer, typename Call>
void transfer(int fd, Buffer* buffer, std::size_t bytes, std::uint64_t at, Call call, Reason failure)
{
    auto* p = reinterpret_cast<std::conditional_t<std::is_const_v<Buffer>, const char, char>*>(buffer);
    auto offset = static_cast<off_t>(at);
    while (bytes > 0) {
        const ssize_t n = call(fd, p, bytes, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            fail(failure);
        p += n;
        offset += n;
        bytes -= static_cast<std::size_t>(n);
    }
}

}  // namespace

void ErrorRow::load(std::int64_t x, std::size_t count, std::int16_t* out) const
{
    if (fd_ < 0)
        std::memcpy(out, memory_.data() + static_cast<std::size_t>(x) * 3, count * kBytesPerPixel);
    else
        transfer(fd_, out, count * kBytesPerPixel, static_cast<std::uint64_t>(x) * kBytesPerPixel, ::pread,
                 Reason::ReadFailed);
}

void ErrorRow::store(std::int64_t x, std::size_t count, const std::int16_t* in)
{
    if (fd_ < 0)
        std::memcpy(memory_.data() + static_cast<std::size_t>(x) * 3, in, count * kBytesPerPixel);
    else
        transfer(fd_, in, count * kBytesPerPixel, static_cast<std::uint64_t>(x) * kBytesPerPixel, ::pwrite,
                 Reason::WriteFailed);
}

}  // namespace tessera
