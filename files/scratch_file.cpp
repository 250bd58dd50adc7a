#include "files/scratch_file.h"

#include <cerrno>
#include <cstdlib>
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

// O_TMPFILE where the file system has it, otherwise a named file removed at once.
int openUnnamedFile()
{
    const std::string dir = temporaryFolder();
#ifdef O_TMPFILE
    const int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0)
        return fd;
#endif
    std::string name = dir + "/tessera-scratch-XXXXXX";
    const int named = ::mkostemp(name.data(), O_CLOEXEC);
    if (named >= 0)
        ::unlink(name.c_str());
    return named;
}

// Moves `bytes` bytes between `buffer` and the file at `at` with pread or pwrite,
// however many calls that takes; `failure` when the file ends or fails.
template <typename Byte, typename Call>
void transfer(int fd, Byte* buffer, std::size_t bytes, std::uint64_t at, Call call, Reason failure)
{
    auto offset = static_cast<off_t>(at);
    while (bytes > 0) {
        const ssize_t n = call(fd, buffer, bytes, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            fail(failure);
        buffer += n;
        offset += n;
        bytes -= static_cast<std::size_t>(n);
    }
}

}  // namespace

ScratchFile::ScratchFile(std::uint64_t size) : fd_(openUnnamedFile())
{
    // A file extended without writing reads as zeros, and takes no space until written.
    if (fd_ < 0 || ::ftruncate(fd_, static_cast<off_t>(size)) != 0) {
        if (fd_ >= 0)
            ::close(fd_);
        fail(Reason::WriteFailed);
    }
}

ScratchFile::~ScratchFile()
{
    ::close(fd_);
}

void ScratchFile::read(std::uint64_t at, void* out, std::size_t bytes) const
{
    transfer(fd_, static_cast<char*>(out), bytes, at, ::pread, Reason::ReadFailed);
}

void ScratchFile::write(std::uint64_t at, const void* in, std::size_t bytes)
{
    transfer(fd_, static_cast<const char*>(in), bytes, at, ::pwrite, Reason::WriteFailed);
}

}  // namespace tessera
